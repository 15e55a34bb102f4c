#pragma once
// What the aircraft needs from the run it flies in: whether play is paused, a coin picked up, the
// hit sound its bullet look selects, and the end of the run. The level's game manager is the one
// host; the aircraft knows it only through this.

#include "platform/component.h"
#include "platform/instance.h"

namespace zv {

class RunHost : public Component {
public:
    /// The run the aircraft reports to: the first live host wins.
    static inline ClassInstance<RunHost> current;

    virtual bool runPaused() const = 0;            ///< the pause panel is up; steering ignores touches
    virtual void collectCoin() = 0;                ///< one more coin in this run
    virtual void FireSound() = 0;                  ///< enemies hit from now on sound like fire bullets
    virtual void ArrowSound() = 0;                 ///< ... like arrow bullets
    virtual void DiamondSound() = 0;               ///< ... like diamond bullets
    virtual void PlayerDestroyedandGameOver() = 0; ///< the lives check found no life left
};

} // namespace zv
