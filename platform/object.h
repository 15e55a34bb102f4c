#pragma once
// Scene objects and their transforms.

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/math.h"

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

class World;
class GameObject;

/// Which axes a move or a turn is measured in.
enum class Space { World, Self };

/// Position, rotation and scale of an object relative to its parent, plus the hierarchy.
/// Children are kept in order. A root's world values are its local ones; an object under a parent
/// keeps its world values cached and works them out again only after it or a parent moved. A
/// flying root's position lives in its flight row (platform/flight.h), and is read and written there.
class Transform {
public:
    /// Position relative to the parent (the world for a root).
    Vec3 localPosition() const { return ownPosition(); }
    void setLocalPosition(Vec3 p) {
        setOwnPosition(p);
        poseChanged();
    }
    /// Position in world space.
    Vec3 position() const {
        // A plain root's is the one kept here; the others are fetched out of line, so that the
        // common case is one load of three floats.
        if (parent_ || inFlight_) [[unlikely]]
            return positionElsewhere();
        return localPosition_;
    }
    void setPosition(Vec3 p) {
        if (parent_ || inFlight_) return setPositionThroughParent(p);
        localPosition_ = p; // a root's world position is its local one
        poseChanged();
    }

    /// Rotation relative to the parent.
    Quat localRotation() const { return localRotation_; }
    void setLocalRotation(Quat q) {
        localRotation_ = glm::normalize(q);
        poseChanged();
    }
    /// Rotation in world space.
    Quat rotation() const { return parent_ ? worldPose().rotation : localRotation_; }
    void setRotation(Quat q);
    /// World rotation as Euler angles in degrees, each in [0, 360).
    Vec3 eulerAngles() const { return toEulerDegrees(rotation()); }
    void setEulerAngles(Vec3 degrees) { setRotation(eulerDegrees(degrees)); }
    /// Local rotation as Euler angles in degrees.
    Vec3 localEulerAngles() const { return toEulerDegrees(localRotation_); }
    void setLocalEulerAngles(Vec3 degrees) { setLocalRotation(eulerDegrees(degrees)); }

    /// Scale relative to the parent; drawing and collider sizes follow the world scale.
    Vec3 localScale() const { return localScale_; }
    void setLocalScale(Vec3 s) {
        localScale_ = s;
        poseChanged();
    }
    /// World scale, ignoring any shear that rotated parents may cause.
    Vec3 lossyScale() const { return parent_ ? worldPose().scale : localScale_; }

    /// The object's own up axis (+y), right axis (+x) in world space.
    Vec3 up() const { return rotation() * Vec3{0, 1, 0}; }
    Vec3 right() const { return rotation() * Vec3{1, 0, 0}; }

    /// Moves by `delta`, measured in world axes or in the object's own (rotated) axes.
    void translate(Vec3 delta, Space space = Space::Self) {
        if (parent_ || (space == Space::Self && !flatTurn(localRotation_, delta)))
            return turnedTranslate(delta, space);
        // A root moving in the plane, turned about z at most: plain 2D arithmetic.
        setOwnPosition(ownPosition() + (space == Space::World ? delta : turnedAboutZ(localRotation_, delta)));
        poseChanged();
    }
    /// The move in world axes that `translate(delta, Space::Self)` makes from the pose as it is now.
    Vec3 selfStep(Vec3 delta) const {
        if (parent_) return rotation() * delta;
        return flatTurn(localRotation_, delta) ? turnedAboutZ(localRotation_, delta) : localRotation_ * delta;
    }
    /// Turns by Euler angles in degrees about world axes or the object's own axes.
    void rotate(Vec3 eulerDegrees, Space space = Space::Self);

    /// The parent object, or nullptr for a root.
    GameObject* parent() const { return parent_; }
    /// Moves the object under `parent` (nullptr: to the root); keeps its world pose by default.
    void setParent(GameObject* parent, bool keepWorldPose = true);
    /// Children in order.
    const std::vector<GameObject*>& children() const { return children_; }
    size_t childCount() const { return children_.size(); }
    GameObject& child(size_t i) const { return *children_.at(i); }
    /// The descendant reached by a slash-separated path of names ("Panel/Restart"), or nullptr.
    GameObject* findChild(std::string_view path) const;

    GameObject& object() const { return *object_; }

    /// Counts the changes of this object's world pose (its own moves and its parents'); a cache of
    /// anything worked out from the pose is still good while this stays the same. A flying root's
    /// counts every pass of the flights as well (platform/flight_table.h).
    uint32_t poseVersion() const { return inFlight_ && !parent_ ? poseVersion_ + rowPasses() : poseVersion_; }

private:
    friend class GameObject;
    friend class World;
    friend class Collider2D;  // the shape table's plain roots read the local pose as it lies
    friend class FlightTable; // a flying object's row and position
    friend class ShapeTable;  // the pose a shape is worked out from
    struct Pose {
        Vec3 position{0, 0, 0};
        Quat rotation = identityRotation();
        Vec3 scale{1, 1, 1};
    };
    /// `q * v` for a rotation about z alone and a move in the plane: the same sums as the general
    /// quaternion product with its zero terms left out, so the result is the same to the last bit.
    static Vec3 turnedAboutZ(Quat q, Vec3 v) {
        const float uvx = 0.0f - v.y * q.z, uvy = q.z * v.x;
        const float uuvx = 0.0f - uvy * q.z, uuvy = q.z * uvx;
        return Vec3{v.x + (uvx * q.w + uuvx) * 2.0f, v.y + (uvy * q.w + uuvy) * 2.0f, v.z};
    }
    static bool flatTurn(Quat q, Vec3 v) { return q.x == 0 && q.y == 0 && v.z == 0 && !std::signbit(v.z); }
    void turnedTranslate(Vec3 delta, Space space);
    /// `setPosition` of an object under a parent, or of a flying one.
    void setPositionThroughParent(Vec3 p);
    /// The local pose changed: the cached world pose of this object and its descendants is stale.
    void poseChanged() {
        ++poseVersion_;
        worldStale_ = true;
        if (hasChildren_) invalidateChildren();
        if (inFlight_) flightPoseChanged();
    }
    /// A move made through the transform of a flying object: its row takes the transform's place
    /// in the hierarchy.
    void flightPoseChanged();
    /// The position relative to the parent, where it lives: a flying root's in its row.
    Vec3 ownPosition() const {
        if (inFlight_ && !parent_) [[unlikely]]
            return rowPosition();
        return localPosition_;
    }
    void setOwnPosition(Vec3 p) {
        if (inFlight_ && !parent_)
            setRowPosition(p);
        else
            localPosition_ = p;
    }
    Vec3 rowPosition() const;
    /// `position` of an object under a parent or of a flying root.
    Vec3 positionElsewhere() const;
    void setRowPosition(Vec3 p);
    uint32_t rowPasses() const;
    /// Adds `child` at the end of the children (its own parent link is the caller's).
    void adopt(GameObject* child) {
        children_.push_back(child);
        hasChildren_ = true;
        if (inFlight_) flightPoseChanged(); // its children follow its transform: the row moves it there
    }
    /// Takes `child` out of the children.
    void disown(GameObject* child) {
        std::erase(children_, child);
        hasChildren_ = !children_.empty();
        if (inFlight_) flightPoseChanged();
    }
    void invalidateChildren();
    /// The world pose of an object under a parent, worked out again if stale.
    const Pose& worldPose() const {
        if (worldStale_) refreshWorldPose();
        return world_;
    }
    void refreshWorldPose() const;

    // What a frame reads and writes first (63 bytes: one cache line with the object's flags).
    GameObject* parent_ = nullptr;
    Vec3 localPosition_{0, 0, 0}; ///< not a flying root's: that one is in its row (`ownPosition`)
    Quat localRotation_ = identityRotation();
    Vec3 localScale_{1, 1, 1};
    uint32_t poseVersion_ = 0;
    // World pose of an object under a parent (a root reads its local values instead).
    mutable bool worldStale_ = true;
    bool hasChildren_ = false; ///< `children_` is not empty; read on every move
    bool inFlight_ = false;    ///< the world keeps a flight row for the object (platform/flight.h)
    GameObject* object_ = nullptr;
    uint32_t flightRow_ = 0; ///< that row, while `inFlight_`
    std::vector<GameObject*> children_;
    mutable Pose world_;
};

/// An object of the scene (or a template kept outside it): name, tag, active flag, transform and
/// components. Objects are made by the world (`World::create`, `World::createTemplate`, cloning).
/// An object is aligned to a cache line whose first one holds its flags and its local pose.
class alignas(64) GameObject {
public:
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    /// Memory comes from the engine's block pool.
    static void* operator new(std::size_t size, std::align_val_t) { return detail::poolAllocate(size); }
    static void operator delete(void* p, std::size_t size, std::align_val_t) noexcept {
        detail::poolRelease(p, size);
    }

    Id id() const { return id_; }
    World& world() const { return *world_; }

    /// The name; objects are found by it (`World::find`).
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    /// The tag: an exact, case-sensitive string that contact handlers compare.
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    bool compareTag(std::string_view tag) const { return tag_ == tag; }

    /// The object's own active flag.
    bool activeSelf() const { return activeSelf_; }
    /// Active and every parent active, and part of the scene (templates are never active here).
    bool activeInHierarchy() const { return activeInHierarchy_; }
    /// Sets the own flag; components get onEnable / onDisable as the hierarchy's state changes.
    void setActive(bool active);

    /// A template lives outside the scene and is only cloned.
    bool isTemplate() const { return template_; }
    /// Destroy was called on this object (or a parent); it goes at the end of the frame.
    bool isBeingDestroyed() const { return beingDestroyed_; }

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    /// Attaches a new component of type `T`, built from `args`.
    template <class T, class... Args> T& add(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        attach(std::move(owned));
        return ref;
    }
    /// The first attached component of type `T` (or derived from it), or nullptr.
    template <class T> T* get() const {
        for (auto& c : components_)
            if (auto* t = as<T>(c.get())) return t;
        return nullptr;
    }
    /// The first component of type `T` on this object or a descendant, depth first in order.
    template <class T> T* getInChildren() const {
        if (auto* t = get<T>()) return t;
        for (GameObject* c : transform_.children_)
            if (auto* t = c->getInChildren<T>()) return t;
        return nullptr;
    }
    /// Every component of type `T` on this object and its descendants, in hierarchy order.
    template <class T> std::vector<T*> getAllInChildren() const {
        std::vector<T*> out;
        collect<T>(out);
        return out;
    }
    /// The attached components in the order they were added.
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

private:
    friend class World;
    friend class Transform;
    friend class Component;
    friend class UpdateRun;
    friend class ShapeTable; // whether an object's colliders take part
    GameObject(World& world, std::string name, bool isTemplate);
    void attach(std::unique_ptr<Component> c);
    void refreshActiveInHierarchy(bool parentActive);
    /// `c` as a `T`, the same answer `dynamic_cast` gives: the kinds `c` carries answer first,
    /// and they answer "no" too for a class that carries its own kind (a `ComponentOf` class).
    template <class T> static T* as(Component* c) {
        for (const void* const* kind = c->kinds(); *kind; ++kind)
            if (*kind == &componentKind<T>) return static_cast<T*>(c);
        if constexpr (requires { typename T::KindSelf; })
            if constexpr (std::is_same_v<typename T::KindSelf, T>) return nullptr;
        return dynamic_cast<T*>(c);
    }
    template <class T> void collect(std::vector<T*>& out) const {
        for (auto& c : components_)
            if (auto* t = as<T>(c.get())) out.push_back(t);
        for (GameObject* c : transform_.children_) c->collect<T>(out);
    }

    // The first cache line: the flags every pass checks and the hot part of the transform.
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool template_ = false;
    bool beingDestroyed_ = false;
    bool removed_ = false;
    Transform transform_;
    Id id_;
    World* world_;
    std::vector<std::unique_ptr<Component>> components_;
    std::string name_;
    std::string tag_ = "Untagged";
};

inline Transform& Component::transform() const { return object_->transform_; }

inline Component* UpdateRun::ready(size_t i) const {
    // A long run walks from one component and object to the next: ask for the blocks a few
    // turns ahead, the component first, then (once it has arrived) its object. Only hints:
    // what decides a turn is read on that turn.
    constexpr size_t lookAhead = 32;
    const std::vector<UpdateEntry>& list = *list_;
    const size_t at = begin_ + i;
    if (at + 2 * lookAhead < list.size()) __builtin_prefetch(list[at + 2 * lookAhead].component);
    if (at + lookAhead < list.size()) __builtin_prefetch(list[at + lookAhead].component->object_);
    Component* c = list[at].component;
    const GameObject& o = *c->object_;
    return c->started_ && o.activeInHierarchy_ && !o.beingDestroyed_ ? c : nullptr;
}

} // namespace zv
