/*
 * Gives the ten beginner plane classes their common behaviour and turns a class number known only
 * at run time into the matching template instance. Two tables, both indexed by class number minus
 * one, hold the shot delays and the functions that add each class. Once started, a plane runs two
 * things side by side: a sequence that waits and fires once, and a timer that doubles the speed
 * its movement reads each frame.
 */
#include "enemies/beginner_enemy_planes.h"

#include "platform/log.h"
#include "platform/widgets.h"
#include "platform/world.h"

#include <array>
#include <limits>
#include <string>

namespace zv {

namespace {
constexpr std::array<float, 10> shotDelays{2.0f, 2.4f, 2.8f, 3.2f, 3.6f, 4.0f, 4.4f, 4.8f, 5.2f, 5.6f};

template <int N> BeginnerEnemyPlane& addClass(GameObject& object) {
    return object.add<BeginnerEnemyPlanes<N>>();
}
using Adder = BeginnerEnemyPlane& (*)(GameObject&);
// One function pointer per class, in class order, because a template argument cannot be chosen at
// run time: number 4 picks index 3, addClass<4>.
constexpr std::array<Adder, 10> adders{addClass<1>, addClass<2>, addClass<3>, addClass<4>, addClass<5>,
                                       addClass<6>, addClass<7>, addClass<8>, addClass<9>, addClass<10>};
} // namespace

// Class 4 reads index 3 and waits 3.2 s.
float BeginnerEnemyPlane::shotDelay() const { return shotDelays[size_t(classNumber() - 1)]; }

BeginnerEnemyPlane* BeginnerEnemyPlane::addTo(GameObject& object, int classNumber) {
    if (classNumber < 1 || classNumber > int(adders.size())) {
        object.world().log().error("'" + object.name() + "' asks for beginner plane class " +
                                   std::to_string(classNumber) +
                                   ", and the classes are 1 to 10: it gets none");
        return nullptr;
    }
    return &adders[size_t(classNumber - 1)](object);
}

void BeginnerEnemyPlane::start() {
    player = find("Player");
    startSequence(BeginnerEnemyAttackOnceOnly());
    startSpeedDoubling();
}

void BeginnerEnemyPlane::Move() { flyStraight(float(Speed)); }

int BeginnerEnemyPlane::IncreaseSpeed() {
    // Unbounded, but an int that doubled past its range would wrap: it stays at its largest step,
    // flying down or up.
    constexpr int most = std::numeric_limits<int>::max() / 2;
    constexpr int least = std::numeric_limits<int>::min() / 2;
    // From 1 the speed can reach 1073741824 (2^30), which is above `most`, so it stays there. The
    // lower bound is inclusive because -2^30 doubled still fits an int.
    if (least <= Speed && Speed <= most) Speed *= 2;
    return Speed;
}

void BeginnerEnemyPlane::AttackOnBeginnerEnemyPlanes(GameObject*, float damage) { takeDamage(damage); }

void BeginnerEnemyPlane::PlayerAttackOnBeginnerEnemyPlanes() { AttackOnBeginnerEnemyPlanes(&object(), 10); }

Sequence BeginnerEnemyPlane::BeginnerEnemyAttackOnceOnly() {
    co_await seconds(shotDelay());
    // The muzzle position is read after the wait, so the bullet leaves from where the plane is by
    // then, unrotated whatever the plane's heading.
    instantiate(*enemyBullet, attackPointMid->transform().position(), identityRotation());
}

void BeginnerEnemyPlane::fields(FieldVisitor& v) {
    Enemy::fields(v);
    v("beginnerEnemyPlaneBulletHealth", beginnerEnemyPlaneBulletHealth)("beginnerEnemyPlaneBullet",
                                                                        beginnerEnemyPlaneBullet);
    v("player", player)("Speed", Speed)("beginnerCoinsTemplate", beginnerCoinsTemplate)("blastTemplate",
                                                                                        blastTemplate);
}

Operations BeginnerEnemyPlane::operations() const {
    // The speed timer asks for "IncreaseSpeed" by name, so that entry has to stay in step with
    // startSpeedDoubling.
    static const Operation ops[] = {ZV_OP(BeginnerEnemyPlane, IncreaseSpeed),
                                    ZV_OP(BeginnerEnemyPlane, PlayerAttackOnBeginnerEnemyPlanes)};
    return ops;
}

} // namespace zv
