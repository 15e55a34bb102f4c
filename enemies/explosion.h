#pragma once
// What an enemy leaves where it went: an explosion that removes itself after a short while, and
// the group holding its coins, which goes once the coins are gone.

#include "platform/component.h"
#include "platform/object.h"

namespace zv {

/// An explosion: drawn where an enemy went, gone `lifetime` seconds later.
class Explosion final : public ComponentOf<Explosion> {
public:
    float lifetime = 0.6f; ///< game seconds from its appearance to its removal

    float reducedAlpha = 0.4f; ///< its sprite's alpha when the player asked for reduced flashing

    /// Schedules the removal as soon as the explosion appears; softens it for reduced flashing.
    void awake() override;
    void fields(FieldVisitor& v) override { v("lifetime", lifetime)("reducedAlpha", reducedAlpha); }
};

} // namespace zv

namespace zv {

/// A group of pickups an enemy leaves behind (its coins): the group object goes once its last
/// piece has been collected or has fallen away.
class PickupGroup final : public ComponentOf<PickupGroup> {
public:
    /// Removes the empty group; run every frame.
    void update() override {
        if (transform().childCount() == 0) destroy(object());
    }
};

} // namespace zv
