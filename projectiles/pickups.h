#pragma once
// Falling pickups: coins, weapon upgrades, extra lives and bullet looks. They only fall and leave
// below the play area; what collecting one does is the player's contact handler's business, by tag.
//
//   class          speed  tags its templates carry                          out-of-bounds operation
//   Coins          1.5    "Coin"                                             EnemyDestroyOutOfBounds
//   FirePowerup    1      "Fire02" .. "Fire07"                               EnemyDestroyOutOfBounds
//   LivePowerup    1      "Live"                                             DestroyOutOfBounds
//   BulletTypes    1      "FireBullets", "ArrowBullets", "DiamondBullets"    EnemyDestroyOutOfBounds

#include "platform/component.h"

namespace zv {

/// What every pickup does: fall along its own down axis, leave below -yRange, stand still while
/// the run is over.
class Pickup : public Component {
public:
    float speed = 1;  ///< falling speed, world units per second
    float yRange = 5; ///< removed once its world y is below -yRange

    /// Falls for one frame.
    void Move();
    /// Unless the run is over: Move, then the out-of-bounds rule.
    void update() override;
    void fields(FieldVisitor& v) override { v("speed", speed)("yRange", yRange); }

protected:
    void removeBelowPlayArea();
};

/// A coin, left by destroyed enemies and spawned on a timer.
class Coins final : public ComponentOf<Coins, Pickup> {
public:
    Coins() { speed = 1.5f; }
    /// Removes the coin below the play area.
    void EnemyDestroyOutOfBounds() { removeBelowPlayArea(); }
};

/// A weapon-upgrade pickup, dropped by the player's pickup timers.
class FirePowerup final : public ComponentOf<FirePowerup, Pickup> {
public:
    /// Removes the pickup below the play area.
    void EnemyDestroyOutOfBounds() { removeBelowPlayArea(); }
};

/// An extra life.
class LivePowerup final : public ComponentOf<LivePowerup, Pickup> {
public:
    /// Removes the pickup below the play area.
    void DestroyOutOfBounds() { removeBelowPlayArea(); }
};

/// A bullet-look pickup.
class BulletTypes final : public ComponentOf<BulletTypes, Pickup> {
public:
    /// Removes the pickup below the play area.
    void EnemyDestroyOutOfBounds() { removeBelowPlayArea(); }
};

} // namespace zv
