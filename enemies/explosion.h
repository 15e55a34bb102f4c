#pragma once
// An explosion left where an enemy went: it removes itself after a short while.

#include "platform/component.h"

namespace zv {

class Explosion final : public ComponentOf<Explosion> {
public:
    float lifetime = 0.6f; ///< game seconds from its appearance to its removal

    /// Schedules the removal as soon as the explosion appears.
    void awake() override { destroy(object(), lifetime); }
};

} // namespace zv
