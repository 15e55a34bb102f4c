#pragma once
// A pooled ring bullet: flies in its given direction and returns itself to the pool after 2.5 s.

#include "platform/flight.h"
#include "platform/math.h"

namespace zv {

/// The component on each pooled bullet. No out-of-bounds rule: it leaves use through its timer.
/// It flies with a row of the world's flight table: its direction is turned by the bullet's
/// rotation when it is fired (`SetMoveDirection`, or taken from the pool again).
class Bullets1 final : public ComponentOf<Bullets1, Flight> {
public:
    /// Game seconds a bullet flies after each activation.
    static constexpr float lifetime = 2.5f;

    Vec2 moveDirection{0, 0}; ///< direction of travel in the bullet's own frame
    float moveSpeed = 3.5f;   ///< world units per second along moveDirection

    /// Starts the lifetime timer; a bullet taken again counts from its latest activation.
    void onEnable() override;
    /// Unless the run is over, flies one frame.
    void update() override;
    /// The same for a run of bullets, asking once whether the run is over: nothing else updates
    /// between two bullets of a run, so the answer stays the same.
    static void updateRun(const UpdateRun& run);
    /// `moveSpeed` along `moveDirection`, in the bullet's own axes, for a frame of `deltaTime`.
    Vec3 flightStep(float deltaTime) const override;
    /// Tells the pool that this bullet is gone, so it can put a fresh one in its place.
    void onDestroy() override;
    Operations operations() const override;
    void fields(FieldVisitor& v) override { v("moveDirection", moveDirection)("moveSpeed", moveSpeed); }

    /// Sets moveDirection: the bullet is fired that way.
    void SetMoveDirection(Vec2 dir) {
        moveDirection = dir;
        reaim();
    }
    /// Deactivates the bullet (back to its pool); it does not destroy it.
    void Destroy();

private:
    void fly(float deltaTime);

    bool lifetimeRunning_ = false; ///< a "Destroy" timer may still be due
    double lifetimeEnds_ = 0;      ///< game time at which the latest one is due
};

} // namespace zv
