#pragma once
// Keeps its object turned toward the player, so whatever hangs on it faces the plane.
//
// The level is flat: everything lies at depth 0 and is seen along the z axis, so "turned toward"
// is a turn about z. The object's down axis (its -y, where a ring emitter's fans are centred: 180
// degrees, "below") is the one that points at the plane. An emitter that carries it therefore
// opens its fans toward the player wherever the plane flies, and an aim point hung below it sits
// between the object and the plane.

#include "platform/component.h"
#include "platform/instance.h"
#include "platform/math.h"

namespace zv {

/// Turns its object about z, every frame, so that its down axis points at the object named
/// "Player". Without a target (the plane is hidden from game over until a continue) it keeps its
/// rotation and looks again in later frames.
class AttackPoints final : public ComponentOf<AttackPoints> {
public:
    /// The first live one wins.
    static inline ClassInstance<AttackPoints> Instance;

    Ref<GameObject> player;             ///< the plane, found by name
    Quat rotation = identityRotation(); ///< the look rotation of the latest frame

    /// Becomes `Instance` unless a live one already is.
    void awake() override;
    /// Finds the plane by its name.
    void start() override;
    /// Turns toward the plane (or holds while there is none).
    void update() override;
    /// The plane it turns toward.
    void fields(FieldVisitor& v) override;
};

} // namespace zv
