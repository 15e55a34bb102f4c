#pragma once
// The world's own tables, and `WorldParts`: the one door through which the engine's pieces (objects,
// components, transforms, flights, colliders, tweens) reach them and the world's private steps.
// The engine's own header: nothing outside platform/ sees it.

#include "platform/flight_table.h"
#include "platform/shape_table.h"
#include "platform/timer_table.h"
#include "platform/update_run.h"
#include "platform/world.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zv {

/// Tasks posted for the main thread: the world's own (`post`), and the answers from outside that
/// the device hands over. Answers run after the tasks, in the order they came: a task posted
/// from inside a frame (the ad network's pump) and an answer from a network thread then never
/// swap places, whenever the answer happens to come.
struct Mailbox {
    std::mutex mutex;
    std::vector<std::function<void()>> tasks, answers;
};

struct World::Impl {
    explicit Impl(World& world) : flights(world, shapes) {}
    TimerTable timers;
    ShapeTable shapes;
    FlightTable flights;
    UpdateRuns updateRuns; ///< the runs of `updaters_`
    std::vector<Rigidbody2D*> bodies;
    std::shared_ptr<Mailbox> mailbox = std::make_shared<Mailbox>();
    std::vector<std::function<void()>> runningPosted;
};

class WorldParts {
public:
    static FlightTable& flights(World& w) { return w.impl_->flights; }
    static ShapeTable& shapes(World& w) { return w.impl_->shapes; }
    static TimerTable& timers(World& w) { return w.impl_->timers; }
    /// A component was attached to an object of `w` (not a template's).
    static void attached(World& w, Component& c) { w.attached(c); }
    /// An object became active in the hierarchy, or stopped being so.
    static void activationChanged(World& w, GameObject& o, bool nowActive) {
        w.activationChanged(o, nowActive);
    }
    /// `o` and everything under it goes at the end of the frame.
    static void markDestroyed(World& w, GameObject& o) { w.markDestroyed(o); }
    static void startSequence(World& w, Component& owner, Sequence s) {
        w.startSequence(owner, std::move(s));
    }
    /// Tweens `target`'s world y (`axis` 1) or local x (0) to `to` over `duration`.
    static void addTween(World& w, GameObject& target, int axis, float to, float duration) {
        w.addTween(Ref<GameObject>(target), axis, to, duration);
    }
};

} // namespace zv
