#pragma once
// Component: a piece of behaviour attached to a scene object.
//
// Lifecycle, in the order the engine calls the hooks:
//   awake      once, when the component first belongs to an object that is active in the scene
//              (at once when added at run time or cloned; after the whole scene is built for scene
//              data; at its first activation for an object that starts inactive);
//   onEnable   after awake, and whenever its object becomes active in the hierarchy again;
//   start      once, in the first frame after awake in which its object is active, before that
//              frame's per-frame steps (a component created during a frame starts in the next one);
//   update     every frame while its object is active in the hierarchy and not being destroyed;
//   onTriggerEnter2D  when another collider starts to overlap one of its object's colliders;
//   onDisable  when its object stops being active in the hierarchy, and just before onDestroy when
//              an object that is active is removed;
//   onDestroy  when its object is removed (end of the frame of the destroy call, or scene change).
// Components on templates never run any hook: templates are data.
//
// Fields: a component lists every reference it holds and its tunable values once, in `fields`:
//     void fields(FieldVisitor& v) override { v("explosion", explosion)("speed", speed); }
// Cloning remaps the references through that list (platform/fields.h says what may be listed);
// a `Ref` left out is reported in the error log at the first clone of an object that holds it.

#include "platform/fields.h"
#include "platform/handle.h"
#include "platform/math.h"
#include "platform/operation.h"

#include <array>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zv {

class World;
class GameObject;
class Transform;
class Collider2D;
class Flight;
class Sequence;
struct Time;
class Random;
class Log;
class Preferences;
class Input;
class Device;

class Component;

/// Memory of objects and components: cache-line blocks from the engine's pool, made one after
/// another so a pass reads them in order.
namespace detail {
void* poolAllocate(std::size_t size);
void poolRelease(void* block, std::size_t size) noexcept;
} // namespace detail

// --- runs of the update list: the components of one kind that follow each other in it ---

struct UpdateEntry;
struct UpdateRuns;

/// A stretch of the update list in which every component is of one kind, in creation order. A
/// kind may update a whole run in one loop (see `ComponentOf`); facts that stay the same while
/// the run goes (is the run over, the frame time) can then be read once for the run.
class UpdateRun {
public:
    /// The number of components in the run.
    size_t size() const { return end_ - begin_; }
    /// The `i`-th component, due or not.
    Component& at(size_t i) const;
    /// The `i`-th component when its per-frame step is due now (started, active, not being
    /// destroyed), or nullptr. Ask right before updating it: an earlier update may change it.
    /// (Defined with `GameObject`, in platform/object.h.)
    inline Component* ready(size_t i) const;

private:
    friend void runUpdateList(const std::vector<UpdateEntry>& list, size_t count, size_t unchangedBefore,
                              UpdateRuns& runs);
    friend class World;
    friend class FlightTable;
    UpdateRun(const std::vector<UpdateEntry>& list, size_t begin, size_t end, bool rowsOnly)
        : list_(&list), begin_(begin), end_(end), rowsOnly_(rowsOnly) {}
    const std::vector<UpdateEntry>* list_;
    size_t begin_, end_;
    bool rowsOnly_; ///< every component of the run has a flight row
};

/// Updates every due component of a run; one per kind of component.
using UpdateRunner = void (*)(const UpdateRun& run);

/// Where a component stands in the world's update list: the component and its kind.
struct UpdateEntry {
    Component* component;
    const void* kind; ///< same pointer: same kind
    UpdateRunner runner;
    uint32_t flightRow = ~uint32_t(0); ///< a flying component's row (platform/flight_table.h), or none
};

/// A per-class address that names a component class (or a base it declares) cheaply.
template <class T> inline constexpr char componentKind = 0;
/// The kinds of a component that names none.
inline constexpr const void* noComponentKinds[] = {nullptr};

/// Components are aligned to a cache line and keep what every frame reads (the object, the
/// world, the lifecycle flags) in their first bytes, so a small component's own fields share
/// that line and a pass over many components reads one line each.
class alignas(64) Component {
public:
    Component() = default;
    /// Copies the data of a component; the copy belongs to no object until the engine adds it.
    Component(const Component&) {}
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    /// Memory comes from the engine's block pool.
    static void* operator new(std::size_t size, std::align_val_t) { return detail::poolAllocate(size); }
    static void operator delete(void* p, std::size_t size, std::align_val_t) noexcept {
        detail::poolRelease(p, size);
    }

    /// Identity of this component; handles to it are `Ref<T>`.
    Id id() const { return id_; }
    /// The object this component is attached to.
    GameObject& object() const { return *object_; }
    /// Shorthand for `object().transform()` (defined with `GameObject`, in platform/object.h).
    inline Transform& transform() const;
    /// The world the component lives in.
    World& world() const { return *world_; }

    // --- hooks (see the lifecycle above) ---
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void onTriggerEnter2D(Collider2D& /*other*/) {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

    /// A copy of this component's data, for cloning; see `ComponentOf`.
    virtual std::unique_ptr<Component> clone() const = 0;
    /// How runs of this kind are updated, with the kind's identity; a null runner keeps the
    /// component off the update list. `ComponentOf` answers for its class; this fallback calls
    /// `update` on each.
    virtual UpdateRunner updateRunner(const void*& kind) const;
    /// Declares the component's fields: every `Ref` (and list of them) it holds, and its tunable
    /// values, once each. Cloning remaps the references through it. A component that derives from
    /// another component class declares its base's fields first: `Enemy::fields(v);`.
    virtual void fields(FieldVisitor& /*v*/) {}
    /// The operations timers and widget bindings may call by name.
    virtual Operations operations() const { return {}; }
    /// The operation of this component called `name`, or nullptr.
    const Operation* findOperation(std::string_view name) const;

    // --- engine services, all reached through the world ---
    const Time& time() const;
    Random& random() const;
    Log& log() const;
    Preferences& prefs() const;
    Input& input() const;
    Device& device() const;

    /// Clones `templ` at a position and rotation, optionally under `parent`.
    GameObject& instantiate(const GameObject& templ, Vec3 position, Quat rotation,
                            GameObject* parent = nullptr) const;
    /// Clones `templ` at a position with the template's own rotation.
    GameObject& instantiate(const GameObject& templ, Vec3 position) const;
    /// Clones `templ` at the template's own position and rotation.
    GameObject& instantiate(const GameObject& templ) const;
    /// Destroys `target` at the end of this frame, or `delay` game seconds from now.
    void destroy(GameObject& target, float delay = 0) const;
    /// The first active object of the scene called `name`, or nullptr.
    GameObject* find(std::string_view name) const;

    // --- timers: operations of this component, named as in `operations()` ---
    /// Calls operation `name` once, `delay` game seconds from now.
    void invoke(std::string_view name, float delay);
    /// Calls operation `name` after `firstDelay`, then every `period` game seconds.
    void invokeRepeating(std::string_view name, float firstDelay, float period);
    /// Stops every running timer of this component called `name`.
    void cancelInvoke(std::string_view name);
    /// Stops every running timer of this component.
    void cancelInvoke();
    /// Whether a timer called `name` runs on this component.
    bool isInvoking(std::string_view name) const;

    /// Starts a timed sequence owned by this component: its first step runs at once.
    void startSequence(Sequence sequence);

private:
    friend class World;
    friend class GameObject;
    friend class UpdateRun;
    friend class TimerTable; // a component's list of running timers
    friend class ShapeTable; // whether a collider is awoken
    template <class, class> friend class ComponentOf;
    /// This component as a collider, for the world to register it (`Collider2D` answers itself).
    virtual Collider2D* asCollider() { return nullptr; }
    /// This component as a flight, for the world to give it a row (`Flight` answers itself).
    virtual Flight* asFlight() { return nullptr; }
    /// The kinds this component is: its `ComponentOf` class first, then the bases it names,
    /// ended by nullptr (see `GameObject::get`).
    virtual const void* const* kinds() const { return noComponentKinds; }
    // The first cache line: what the per-frame passes read, then a small component's own fields.
    GameObject* object_ = nullptr;
    World* world_ = nullptr;
    bool awoken_ = false;
    bool started_ = false;
    bool queuedForStart_ = false;
    bool removed_ = false;
    Id id_;
    uint32_t timers_ = ~uint32_t(0); ///< its newest running timer's row in the world's table, or none
};

/// Base for concrete components: supplies `clone()` by copying `Self`, and the update of a run
/// of `Self`s in one loop without a virtual call each. Only a class that overrides `update` (or
/// inherits an override) joins the update list. A class that has facts to read once per run
/// declares `static void updateRun(const UpdateRun&)`, which is then used instead.
///     class Coins final : public ComponentOf<Coins> { ... };
///     class FighterEnemy final : public ComponentOf<FighterEnemy, Enemy> { ... };
template <class Self, class Base = Component> class ComponentOf : public Base {
public:
    /// The class whose kind objects of this class carry (see `GameObject::get`).
    using KindSelf = Self;
    /// `Self`, then `Base` and the kinds `Base` carries, as `componentKind` addresses.
    /// Ends with nullptr.
    static constexpr auto kindChain = [] {
        if constexpr (requires { Base::kindChain; }) {
            std::array<const void*, Base::kindChain.size() + 1> chain{&componentKind<Self>};
            for (size_t i = 0; i < Base::kindChain.size(); ++i) chain[i + 1] = Base::kindChain[i];
            return chain;
        } else if constexpr (std::is_same_v<Base, Component>) {
            return std::array<const void*, 2>{&componentKind<Self>, nullptr};
        } else {
            return std::array<const void*, 3>{&componentKind<Self>, &componentKind<Base>, nullptr};
        }
    }();

    std::unique_ptr<Component> clone() const override {
        return std::make_unique<Self>(static_cast<const Self&>(*this));
    }
    /// `Self`'s runs: none without an `update` of its own, else `Self::updateRun` or one loop.
    UpdateRunner updateRunner(const void*& kind) const override {
        kind = &componentKind<Self>;
        if constexpr (std::is_same_v<decltype(&Self::update), void (Component::*)()>)
            return nullptr; // the do-nothing step: not worth a visit
        else if constexpr (requires(const UpdateRun& run) { Self::updateRun(run); })
            return &Self::updateRun;
        else
            return &updateEach;
    }

private:
    const void* const* kinds() const override { return kindChain.data(); }
    static void updateEach(const UpdateRun& run) {
        for (size_t i = 0; i < run.size(); ++i)
            if (Component* c = run.ready(i)) static_cast<Self*>(c)->Self::update();
    }
};

} // namespace zv

// `updateEach` calls UpdateRun::ready inline, and that is defined with GameObject: whoever sees a
// component sees it too.
#include "platform/object.h"
