#include "platform/object.h"

#include "platform/physics2d.h"
#include "platform/world_parts.h"

#include <glm/gtc/matrix_transform.hpp>

namespace zv {

// ---------------------------------------------------------------- Transform

void Transform::invalidateChildren() {
    // A stale descendant's own descendants are stale already: nobody has read them since.
    for (GameObject* c : children_) {
        Transform& t = c->transform_;
        if (t.worldStale_) continue;
        t.worldStale_ = true;
        ++t.poseVersion_;
        if (t.hasChildren_) t.invalidateChildren();
    }
}

void Transform::flightPoseChanged() { WorldParts::flights(*object_->world_).moved(flightRow_, *this); }
Vec3 Transform::positionElsewhere() const { return parent_ ? worldPose().position : rowPosition(); }
Vec3 Transform::rowPosition() const { return WorldParts::flights(*object_->world_).position(flightRow_); }
void Transform::setRowPosition(Vec3 p) { WorldParts::flights(*object_->world_).setPosition(flightRow_, p); }
uint32_t Transform::rowPasses() const {
    return WorldParts::flights(*object_->world_).passesSince(flightRow_);
}

// Reading the parent's scale first refreshes any stale ancestors too. With a parent at (10, 0),
// scaled by 2 and turned 90 degrees about z, local (1, 0) is scaled to (2, 0), turned to (0, 2)
// and lands at (10, 2).
void Transform::refreshWorldPose() const {
    const Transform& p = parent_->transform_;
    const Vec3 scale = p.lossyScale();
    const Quat turn = p.rotation();
    world_.position = p.position() + turn * (scale * localPosition_);
    world_.rotation = turn * localRotation_;
    world_.scale = scale * localScale_;
    worldStale_ = false;
}

void Transform::setPositionThroughParent(Vec3 world) {
    if (!parent_) {
        setOwnPosition(world);
        poseChanged();
        return;
    }
    const Transform& p = parent_->transform_;
    Vec3 scale = p.lossyScale();
    Vec3 local = glm::inverse(p.rotation()) * (world - p.position());
    localPosition_ = Vec3{scale.x != 0 ? local.x / scale.x : 0, scale.y != 0 ? local.y / scale.y : 0,
                          scale.z != 0 ? local.z / scale.z : 0};
    poseChanged();
}

void Transform::setRotation(Quat q) {
    q = glm::normalize(q);
    localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->transform_.rotation()) * q) : q;
    poseChanged();
}

void Transform::turnedTranslate(Vec3 delta, Space space) {
    if (!parent_) { // roots: the local frame is the world frame
        setOwnPosition(ownPosition() + localRotation_ * delta);
        poseChanged();
        return;
    }
    if (space == Space::World)
        setPosition(position() + delta);
    else
        setPosition(position() + rotation() * delta);
}

void Transform::rotate(Vec3 degrees, Space space) {
    Quat turn = eulerDegrees(degrees);
    // Multiplying on the right turns about the object's own axes, on the left about the world's.
    if (space == Space::Self)
        setLocalRotation(localRotation_ * turn);
    else
        setRotation(turn * rotation());
}

void Transform::setParent(GameObject* parent, bool keepWorldPose) {
    if (parent == parent_) return;
    Vec3 pos = position();
    Quat rot = rotation();
    FlightTable* flights = inFlight_ ? &WorldParts::flights(*object_->world_) : nullptr;
    if (flights && !parent_) { // the position leaves the row for the transform
        localPosition_ = flights->position(flightRow_);
        poseVersion_ += flights->giveBack(flightRow_);
    }
    if (parent_) parent_->transform_.disown(object_);
    parent_ = parent;
    if (parent_) parent_->transform_.adopt(object_);
    if (flights && !parent_) flights->take(flightRow_, localPosition_); // a root again: the row keeps it
    poseChanged();
    if (keepWorldPose) {
        setPosition(pos);
        setRotation(rot);
    }
    object_->refreshActiveInHierarchy(parent_ ? parent_->activeInHierarchy() : !object_->isTemplate());
}

GameObject* Transform::findChild(std::string_view path) const {
    const Transform* at = this;
    GameObject* found = nullptr;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        found = nullptr;
        // The first child with a matching name wins and there is no backtracking into a later
        // namesake. An empty path gives nullptr, while "Panel/" gives Panel.
        for (GameObject* c : at->children_)
            if (c->name() == part) {
                found = c;
                break;
            }
        if (!found) return nullptr;
        at = &found->transform();
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return found;
}

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(World& world, std::string name, bool isTemplate)
    : template_(isTemplate), world_(&world), name_(std::move(name)) {
    transform_.object_ = this;
}

GameObject::~GameObject() = default;

void GameObject::attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->object_ = this;
    raw->world_ = world_;
    raw->id_ = Slots::issue(static_cast<Component*>(raw));
    components_.push_back(std::move(c));
    if (!template_) WorldParts::attached(*world_, *raw);
}

void GameObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    GameObject* p = transform_.parent_;
    refreshActiveInHierarchy(p ? p->activeInHierarchy_ : !template_);
}

void GameObject::refreshActiveInHierarchy(bool parentActive) {
    bool now = !template_ && !removed_ && activeSelf_ && parentActive;
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    WorldParts::activationChanged(*world_, *this, now);
    for (size_t i = 0; i < transform_.children_.size(); ++i)
        transform_.children_[i]->refreshActiveInHierarchy(activeInHierarchy_);
}

} // namespace zv
