/*
 * Runs the life of an enemy aircraft: moving, firing, taking hits and being destroyed. Each frame
 * moves it and then tests the play area, and trigger contacts either lower the health slider or
 * end in destruction. Both kinds of destruction go through leaveWreck, which asks the derived
 * class for its templates and spawn flags; the rewarded one then adds sound and score. The idle
 * flag, set when a route cannot be flown, stops the per-frame work but not the contacts.
 */
#include "enemies/enemy.h"

#include "enemies/explosion.h"

#include "level/game_manager.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/physics2d.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/time.h"
#include "platform/widgets.h"
#include "player/player.h"
#include "progress/tags.h"
#include "projectiles/fire_bullets1.h"
#include "spawning/spawn_manager.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {
// Squared distance under which an aircraft counts as being on its waypoint.
constexpr float onWaypoint = 9.9999994e-11f;

// Indexed by the numeric value of EnemySound, so both have to keep the same order. Pointers to
// members let the sound be looked up on whichever player exists at that moment.
Ref<AudioSource> Player::*const explosionSounds[] = {&Player::beginnerEnemySound, &Player::fighterSound,
                                                     &Player::helicopterSound, &Player::c130Sound};
} // namespace

// The removal is scheduled as soon as the explosion appears, so nothing else has to clean it up.
// With reduced flashing on, its sprite is only made fainter.
void Explosion::awake() {
    destroy(object(), lifetime);
    if (Player::Instance && Player::Instance->reducedFlashing)
        if (auto* sprite = object().get<SpriteRenderer>()) sprite->color.a = reducedAlpha;
}

void Enemy::Move() { flyStraight(speed); }

void Enemy::flyStraight(float straightSpeed) {
    transform().translate({0, straightSpeed * time().deltaTime, 0}, Space::Self);
}

// There is no upper limit, so an enemy above the screen is left to fly in. The comparisons are
// strict: at the default yRange, y = -5 stays.
void Enemy::EnemyDestroyOutOfBounds() {
    const Vec3 p = transform().position();
    if (p.y < -yRange) destroy(object());
    if (p.x < -xRange) destroy(object());
    if (p.x > xRange) destroy(object());
}

void Enemy::Fire() {
    // Without an emitter in the level this fires nothing.
    if (FireBullets1* emitter = FireBullets1::Instance.get()) {
        emitter->Fire();
        emitter->Fire02();
    }
}

Sequence Enemy::FireBurstFighterEnemy(Ref<GameObject>, int burstSize, float rateOfFire) {
    return fiveGunVolley(enemyBullet, burstSize, rateOfFire);
}

Sequence Enemy::FireBurstC130EnemyFrontBullets(Ref<GameObject>, int burstSize, float rateOfFire) {
    return fiveGunVolley(c130FrontBullet, burstSize, rateOfFire);
}

Sequence Enemy::fiveGunVolley(Ref<GameObject> bullet, int burstSize, float rateOfFire) {
    if (Player::runIsOver()) co_return;
    // The rate is in volleys per minute: 300 gives a delay of 0.2 s, so a burst of 3 fires at 0,
    // 0.2 and 0.4 s and the sequence ends at 0.6 s.
    const float delay = 60 / rateOfFire;
    for (int fired = 0; fired < burstSize; ++fired) {
        for (const Ref<GameObject>* muzzle :
             {&attackPointMid, &attackPoint01, &attackPoint02, &attackPoint03, &attackPoint04})
            instantiate(*bullet, (*muzzle)->transform().position(), identityRotation());
        co_await seconds(delay);
    }
}

void Enemy::update() {
    if (idle_ || Player::runIsOver()) return;
    Move();
    EnemyDestroyOutOfBounds();
}

void Enemy::onTriggerEnter2D(Collider2D& other) {
    GameObject& hit = other.object();
    if (hit.compareTag(tags::PlayerBullet)) {
        // The test comes before the damage, so the hit that empties the slider does not destroy.
        // With health 20 and 10 per hit, two bullets bring it to 0 and the third destroys.
        if (healthObject()->get<Slider>()->value() > 0) {
            takeDamage(conduct().damagePerHit);
            if (GameManager* manager = GameManager::Instance.get(); manager && manager->hitOnEnemySound)
                manager->hitOnEnemySound->play();
            destroy(hit);
        } else {
            destroyWithReward(); // the lethal bullet flies on
        }
    }
    if (hit.compareTag(tags::Player)) destroyWithReward();
}

// The timer finds its target by name, so a kind that calls this has to list "IncreaseSpeed" in its
// operations.
void Enemy::startSpeedDoubling() { invokeRepeatingEveryFewMinutes(*this, "IncreaseSpeed"); }

void Enemy::takeDamage(float damage) {
    Slider& health = *healthObject()->get<Slider>();
    health.setValue(health.value() - damage);
}

// Shared by both kinds of destruction. The position is copied first, so explosion and coin appear
// at the same spot.
void Enemy::leaveWreck() {
    const Vec3 where = transform().position();
    instantiate(*explosionTemplate(), where, transform().rotation());
    if (SpawnManager* spawner = SpawnManager::Instance.get()) raiseSpawnFlags(*spawner);
    destroy(object()); // goes at the end of the frame: the position still reads true below
    instantiate(*coinsTemplate(), where, identityRotation());
}

void Enemy::destroyWithReward() {
    leaveWreck();
    const Conduct c = conduct();
    // Sound and score are each skipped when the player, the sound or the game manager is absent;
    // the wreck is left regardless.
    if (Player* player = Player::Instance.get())
        if (const Ref<AudioSource>& sound = player->*explosionSounds[int(c.sound)]) sound->play();
    if (GameManager* manager = GameManager::Instance.get()) manager->score += c.score;
}

void Enemy::destroyWithoutReward() { leaveWreck(); }

void Enemy::flyRoute(const std::vector<Ref<GameObject>>& positions, Ref<GameObject>& nextPos,
                     int& nextPosIndex, float routeSpeed) {
    // The whole route is checked again only when the current waypoint has gone, so a missing one
    // further on goes unnoticed until then.
    if (!nextPos.alive() && !routeIsFlyable(positions)) return; // a waypoint went under way
    const Vec3 here = transform().position();
    const Vec3 target = nextPos->transform().position();
    const Vec3 toTarget = target - here;
    // Compares squared lengths, which saves a square root. Returning here also keeps the division
    // by distance below away from zero.
    if (glm::dot(toTarget, toTarget) < onWaypoint) {
        nextPosIndex += 1;
        // The index wraps to close the route: with 4 waypoints, 3 is followed by 0.
        if (nextPosIndex >= int(positions.size())) nextPosIndex = 0;
        nextPos = positions[size_t(nextPosIndex)];
        return;
    }
    const float step = routeSpeed * time().deltaTime;
    const float distance = std::sqrt(glm::dot(toTarget, toTarget));
    // Landing exactly on the target prevents overshooting and lets the next frame's test pick the
    // following waypoint. Otherwise, at speed 1.5 and a 0.02 s frame, the step is 0.03; with 0.6
    // to go it covers 0.05 of the vector.
    transform().setPosition(distance <= step ? target : here + toTarget * (step / distance));
}

bool Enemy::routeIsFlyable(const std::vector<Ref<GameObject>>& positions) {
    const bool flyable =
        !positions.empty() &&
        std::all_of(positions.begin(), positions.end(), [](const Ref<GameObject>& w) { return w.alive(); });
    if (!flyable) {
        log().error("'" + object().name() + "' has " +
                    (positions.empty() ? "no waypoints" : "a missing waypoint") +
                    " on its route: it stays where it is and does not fire");
        // Nothing here clears the flag again, so the aircraft stays idle even if its route is
        // later repaired.
        idle_ = true;
        cancelInvoke(); // no more bursts or volleys, and no speed steps
    }
    return flyable;
}

// Derived kinds call this first and then add their own fields; `speed` here and their `Speed` are
// separate entries.
void Enemy::fields(FieldVisitor& v) {
    v("enemyBullet", enemyBullet)("attackPointMid", attackPointMid)("attackPointRight", attackPointRight);
    v("attackPointLeft", attackPointLeft)("attackPoint01", attackPoint01)("attackPoint02", attackPoint02);
    v("attackPoint03", attackPoint03)("attackPoint04", attackPoint04)("attackPoint05", attackPoint05);
    v("attackPoint06", attackPoint06)("attackPoint07", attackPoint07)("attackPoint08", attackPoint08);
    v("lookAtAP01", lookAtAP01)("attackTimer", attackTimer)("currentAttackTimer", currentAttackTimer);
    v("canAttack", canAttack)("speed", speed)("yRange", yRange)("xRange", xRange);
    v("c130FrontBullet", c130FrontBullet)("c130RightBullet", c130RightBullet)("c130LeftBullet",
                                                                              c130LeftBullet);
}

} // namespace zv
