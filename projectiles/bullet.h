#pragma once
// The bullet family: every straight or aimed shot, the player's and the enemies'. A bullet of this
// family is never reused: it is destroyed when it leaves the play area or by what it hits. The
// pooled ring bullets are `Bullets1` (bullets1.h), not part of this family.
//
// What differs between the classes:
//
//   class                     moves                               removed when   stands still in game over
//   PlayerBullet              y += 6 dt (fixed, `speed` unused)   y > yRange     yes
//   PlayerBulletMainMenu      y += 6 dt                           y > yRange     no (the menu has no player)
//   FighterEnemyBullet        y -= speed dt                       y < -yRange    yes
//   c130FrontBullet           y -= speed dt                       y < -yRange    yes
//   c130LeftBullet            x -= speed dt, y -= speed dt        y < -yRange    yes
//   c130RightBullet           x += speed dt, y -= speed dt        y < -yRange    yes
//   HelicopterEnemyBullet     startRotation * dt * Speed, own axes y < -yRange    yes
//   BeginnerEnemyPlaneBullet  its rigid body, aimed at start      y < -yRange    yes (the body drifts on)

#include "platform/flight.h"
#include "platform/math.h"

namespace zv {

class Rigidbody2D;

/// Base of the family: the shared tunables and the default movement and out-of-bounds rules. The
/// straight shots (the falling ones and the player's) fly with a row of the world's flight table;
/// the others move themselves in `update`.
class Bullet : public Flight {
public:
    float speed = 5;           ///< world units per second along the axis of travel
    float deactivateTimer = 2; ///< kept with the tunables; read by no operation
    float yRange = 5;          ///< half height of the play area

    /// Advances one frame. The base version moves up by `speed`.
    virtual void Move();
    /// Destroys the bullet once it has left the play area. The base rule: below -yRange.
    virtual void BulletDestroyOutOfBounds();
    /// Destroys the bullet's object (it does not deactivate it); for bindings only.
    void DeactivateObject();

    /// Unless the run is over: Move, then BulletDestroyOutOfBounds.
    void update() override;
    /// Only the straight shots fly with a row.
    bool flies() const override { return false; }
    /// The base `Move` of one frame.
    Vec3 flightStep(float deltaTime) const override { return {0, speed * deltaTime, 0}; }
    /// The base out-of-bounds rule: the flight stays above -yRange.
    Vec2 flightBand() const override;
    Operations operations() const override;
    void fields(FieldVisitor& v) override {
        v("speed", speed)("deactivateTimer", deactivateTimer)("yRange", yRange);
    }

protected:
    /// Moves the bullet by `delta` in world axes.
    void shift(Vec3 delta);
};

/// Enemy shot falling at `speed`, sideways by `Sideways` * `speed` (-1 left, 0 straight, 1 right).
template <class Self, int Sideways> class FallingBullet : public ComponentOf<Self, Bullet> {
public:
    void Move() override;
    bool flies() const override { return true; }
    /// `Move` of one frame.
    Vec3 flightStep(float deltaTime) const override;
    /// `update` for a run of one kind of falling shot, asking once whether the run is over.
    static void updateRun(const UpdateRun& run);
};

/// The fighter's shot: straight down.
class FighterEnemyBullet final : public FallingBullet<FighterEnemyBullet, 0> {};
/// The C-130's front shot: straight down.
class c130FrontBullet final : public FallingBullet<c130FrontBullet, 0> {};
/// Down and to the left at 45 degrees (speed * sqrt 2 along the diagonal).
class c130LeftBullet final : public FallingBullet<c130LeftBullet, -1> {};
/// Down and to the right at 45 degrees.
class c130RightBullet final : public FallingBullet<c130RightBullet, 1> {};

extern template class FallingBullet<FighterEnemyBullet, 0>;
extern template class FallingBullet<c130FrontBullet, 0>;
extern template class FallingBullet<c130LeftBullet, -1>;
extern template class FallingBullet<c130RightBullet, 1>;

/// The player's shot: rises at a fixed 6 units per second, leaves through the top.
class PlayerBullet : public ComponentOf<PlayerBullet, Bullet> {
public:
    /// The fixed rising speed; `speed` is not used.
    static constexpr float riseSpeed = 6;
    void Move() override;
    void BulletDestroyOutOfBounds() override;
    bool flies() const override { return true; }
    Vec3 flightStep(float deltaTime) const override { return {0, riseSpeed * deltaTime, 0}; }
    /// Leaves through the top: the flight stays below yRange.
    Vec2 flightBand() const override;
    /// `update` for a run of the player's shots, asking once whether the run is over.
    static void updateRun(const UpdateRun& run);
};

/// The main menu's demonstration shot: as `PlayerBullet`, but it never waits for a player.
class PlayerBulletMainMenu final : public ComponentOf<PlayerBulletMainMenu, PlayerBullet> {
public:
    void update() override;
    bool flies() const override { return false; }
    /// Each by its own `update`: it does not wait for the run.
    static void updateRun(const UpdateRun& run) { Flight::fly(run); }
};

/// The helicopter's shot: flies along `startRotation` in its own axes, so its rotation turns it.
class HelicopterEnemyBullet final : public ComponentOf<HelicopterEnemyBullet, Bullet> {
public:
    Vec3 startRotation{0, 0, 0}; ///< direction of travel in the bullet's own frame (template data)
    float Speed = 0.5f;          ///< multiplier applied to startRotation
    void Move() override;
    void fields(FieldVisitor& v) override {
        Bullet::fields(v);
        v("startRotation", startRotation)("Speed", Speed);
    }
};

/// The beginner plane's shot: launched once toward where the player was, then carried by its
/// rigid body. Fired while no object named "Player" is active, it is removed at once.
class BeginnerEnemyPlaneBullet final : public ComponentOf<BeginnerEnemyPlaneBullet, Bullet> {
public:
    Ref<GameObject> player; ///< the player's object, found by name at start
    Ref<Rigidbody2D> rb;    ///< the bullet's own body, taken at start
    float force = 3;        ///< launch speed, world units per second

    void start() override;
    /// Unless the run is over, only the bottom-edge rule: the body does the moving.
    void update() override;
    void fields(FieldVisitor& v) override;
};

} // namespace zv
