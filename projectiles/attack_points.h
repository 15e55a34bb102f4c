#pragma once
// Keeps its object turned toward the player, so whatever hangs on it faces the plane.

#include "platform/component.h"
#include "platform/instance.h"
#include "platform/math.h"

namespace zv {

/// Turns its object toward the object named "Player" every frame. Without a target (the plane is
/// hidden from game over until a continue) it keeps its rotation and looks again in later frames.
class AttackPoints final : public ComponentOf<AttackPoints> {
public:
    /// The first live one wins.
    static inline ClassInstance<AttackPoints> Instance;

    Ref<GameObject> player;             ///< the plane, found by name
    Quat rotation = identityRotation(); ///< the look rotation of the latest frame

    void awake() override;
    void start() override;
    void update() override;
    void fields(FieldVisitor& v) override;
};

} // namespace zv
