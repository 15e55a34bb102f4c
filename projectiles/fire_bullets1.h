#pragma once
// The radial emitter: launches fans of pooled bullets over an arc.

#include "platform/component.h"
#include "platform/instance.h"
#include "platform/math.h"

namespace zv {

/// Fires two fans from the bullet pool. Angles are degrees clockwise from up: 0 up, 90 right,
/// 180 down, 270 left. A fan of `bulletsAmount` gaps has `bulletsAmount` + 1 bullets; an exhausted
/// pool shortens it silently.
class FireBullets1 final : public ComponentOf<FireBullets1> {
public:
    /// The first live one wins; the firing code reaches the emitter only through it.
    static inline ClassInstance<FireBullets1> Instance;

    int bulletsAmount = 10;          ///< fan 1: number of gaps
    float startAngle = 90;           ///< fan 1: angle of the first bullet
    float endAngle = 270;            ///< fan 1: angle of the last bullet
    Vec2 bulletMoveDirection{0, 0};  ///< read by no operation
    int bulletsAmount2 = 10;         ///< fan 2: number of gaps
    float startAngle2 = 90;          ///< fan 2: first angle
    float endAngle2 = 270;           ///< fan 2: last angle
    Vec2 bulletMoveDirection2{0, 0}; ///< read by no operation

    void awake() override;
    Operations operations() const override;
    void fields(FieldVisitor& v) override {
        v("bulletsAmount", bulletsAmount)("startAngle", startAngle)("endAngle", endAngle);
        v("bulletMoveDirection", bulletMoveDirection)("bulletsAmount2", bulletsAmount2)("startAngle2",
                                                                                        startAngle2);
        v("endAngle2", endAngle2)("bulletMoveDirection2", bulletMoveDirection2);
    }

    /// Launches fan 1 from pool 1.
    void Fire();
    /// Launches fan 2 from pool 2.
    void Fire02();

private:
    void launchFan(int amount, float from, float to, int pool);
};

} // namespace zv
