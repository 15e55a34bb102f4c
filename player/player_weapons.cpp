// The seven weapon levels: one table of muzzle patterns and timer names, one implementation.
#include "player/player.h"

#include "platform/object.h"
#include "platform/world.h"
#include "progress/tags.h"

#include <array>

namespace zv {

namespace {
/// One weapon level: the timers that run it and the muzzles it fires from, in cloning order.
struct WeaponLevel {
    std::string_view fireTimer;   ///< repeating fire operation, every 0.2 s
    std::string_view pickupTimer; ///< repeating upgrade-pickup drop; empty at the top level
    std::array<int, 7> muzzles;   ///< muzzle numbers 1..13; 0 marks an unused slot
};

const std::array<WeaponLevel, 8> weaponLevels{{
    {"", "", {}}, // levels count from 1
    {"PlayerBurst01", "InstantiateFire01", {1}},
    {"PlayerBurst02", "InstantiateFire02", {2, 3}},
    {"PlayerBurst03", "InstantiateFire03", {1, 2, 3}},
    {"PlayerBurst04", "InstantiateFire04", {2, 3, 11, 12}},
    {"PlayerBurst05", "InstantiateFire05", {1, 2, 3, 6, 7}},
    {"PlayerBurst06", "InstantiateFire06", {2, 3, 11, 12, 9, 10}},
    {"PlayerBurst07", "", {2, 3, 11, 12, 13, 9, 10}},
}};

constexpr int topLevel = 7;
constexpr float volleyPeriod = 0.2f; ///< seconds between volleys at every level
constexpr int volleyBurstSize = 1;   ///< volleys per fire call
constexpr float volleyRate = 100;    ///< rate handed to the volley sequence (volleys per minute)
constexpr int pickupDelayMin = 15;   ///< whole seconds, included
constexpr int pickupDelayEnd = 20;   ///< whole seconds, excluded
constexpr float pickupX = 1.5f;      ///< drops land at x in [-pickupX, pickupX]
constexpr float pickupY = 5.5f;
} // namespace

Ref<GameObject>& Player::muzzle(int number) {
    static Ref<GameObject> Player::*const muzzles[13] = {
        &Player::attackPoint01, &Player::attackPoint02, &Player::attackPoint03, &Player::attackPoint04,
        &Player::attackPoint05, &Player::attackPoint06, &Player::attackPoint07, &Player::attackPoint08,
        &Player::attackPoint09, &Player::attackPoint10, &Player::attackPoint11, &Player::attackPoint12,
        &Player::attackPoint13};
    return this->*muzzles[number - 1];
}

Ref<GameObject>& Player::remembered(int level) {
    static Ref<GameObject> Player::*const drops[6] = {&Player::GO1, &Player::GO2, &Player::GO3,
                                                      &Player::GO4, &Player::GO5, &Player::GO6};
    return this->*drops[level - 1];
}

void Player::playerBurst(int level) {
    if (gameOver) return;
    startSequence(fireBurst(level, fireBullets, volleyBurstSize, volleyRate));
}

Sequence Player::fireBurst(int level, Ref<GameObject> /*bulletTemplate*/, int burstSize, float rateOfFire) {
    const float bulletDelay = 60 / rateOfFire;
    for (int i = 0; i < burstSize; ++i) {
        for (int n : weaponLevels[size_t(level)].muzzles)
            if (n != 0) instantiate(*fireBullets, muzzle(n)->transform().position(), identityRotation());
        co_await seconds(bulletDelay);
    }
}

void Player::instantiateFire(int level) {
    if (gameOver) return;
    const float x = random().range(-pickupX, pickupX);
    remembered(level) = &instantiate(*fireTemplates.at(size_t(level)), {x, pickupY, 0});
}

void Player::startLevel(int level, float firstShot) {
    const WeaponLevel& w = weaponLevels[size_t(level)];
    invokeRepeating(w.fireTimer, firstShot, volleyPeriod);
    if (w.pickupTimer.empty()) return;
    const int first = random().range(pickupDelayMin, pickupDelayEnd);
    const int period = random().range(pickupDelayMin, pickupDelayEnd);
    invokeRepeating(w.pickupTimer, float(first), float(period));
}

bool Player::upgrade(GameObject& pickup) {
    // "Fire02".."Fire07": the tag alone picks the switch, whatever level runs now.
    const std::string& tag = pickup.tag();
    if (tag.size() != 6 || tag.compare(0, 5, tags::WeaponUpgradePrefix) != 0) return false;
    const int to = tag[5] - '0';
    if (to < 2 || to > topLevel) return false;
    destroy(pickup);
    cancelInvoke(weaponLevels[size_t(to - 1)].fireTimer);
    cancelInvoke(weaponLevels[size_t(to - 1)].pickupTimer);
    startLevel(to, volleyPeriod);
    return true;
}

void Player::CancelInvokes() {
    for (int level = 1; level <= topLevel; ++level) {
        cancelInvoke(weaponLevels[size_t(level)].fireTimer);
        if (!weaponLevels[size_t(level)].pickupTimer.empty())
            cancelInvoke(weaponLevels[size_t(level)].pickupTimer);
    }
    startLevel(1, volleyPeriod);
}

int Player::weaponLevel() const {
    for (int level = topLevel; level >= 1; --level)
        if (isInvoking(weaponLevels[size_t(level)].fireTimer)) return level;
    return 0;
}

} // namespace zv
