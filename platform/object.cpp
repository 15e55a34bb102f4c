#include "platform/object.h"

#include "platform/physics2d.h"
#include "platform/world.h"

#include <glm/gtc/matrix_transform.hpp>

namespace zv {

// ---------------------------------------------------------------- Transform

Vec3 Transform::position() const {
    if (!parent_) return localPosition_;
    const Transform& p = parent_->transform_;
    return p.position() + p.rotation() * (p.lossyScale() * localPosition_);
}

void Transform::setPosition(Vec3 world) {
    if (!parent_) {
        localPosition_ = world;
        return;
    }
    const Transform& p = parent_->transform_;
    Vec3 scale = p.lossyScale();
    Vec3 local = glm::inverse(p.rotation()) * (world - p.position());
    localPosition_ = Vec3{scale.x != 0 ? local.x / scale.x : 0, scale.y != 0 ? local.y / scale.y : 0,
                          scale.z != 0 ? local.z / scale.z : 0};
}

Quat Transform::rotation() const {
    if (!parent_) return localRotation_;
    return parent_->transform_.rotation() * localRotation_;
}

void Transform::setRotation(Quat q) {
    q = glm::normalize(q);
    localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->transform_.rotation()) * q) : q;
}

Vec3 Transform::lossyScale() const {
    if (!parent_) return localScale_;
    return parent_->transform_.lossyScale() * localScale_;
}

void Transform::translate(Vec3 delta, Space space) {
    if (!parent_) { // roots: the local frame is the world frame
        localPosition_ += space == Space::World ? delta : localRotation_ * delta;
        return;
    }
    if (space == Space::World)
        setPosition(position() + delta);
    else
        setPosition(position() + rotation() * delta);
}

void Transform::rotate(Vec3 degrees, Space space) {
    Quat turn = eulerDegrees(degrees);
    if (space == Space::Self)
        setLocalRotation(localRotation_ * turn);
    else
        setRotation(turn * rotation());
}

void Transform::setParent(GameObject* parent, bool keepWorldPose) {
    if (parent == parent_) return;
    Vec3 pos = position();
    Quat rot = rotation();
    if (parent_) std::erase(parent_->transform_.children_, object_);
    parent_ = parent;
    if (parent_) parent_->transform_.children_.push_back(object_);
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
    : world_(&world), name_(std::move(name)), template_(isTemplate) {
    transform_.object_ = this;
}

GameObject::~GameObject() = default;

void GameObject::attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->object_ = this;
    raw->world_ = world_;
    raw->id_ = Slots::issue(static_cast<Component*>(raw));
    components_.push_back(std::move(c));
    if (template_) return;
    world_->components_.push_back(raw);
    if (auto* col = dynamic_cast<Collider2D*>(raw)) world_->registerCollider(*col);
    if (auto* body = dynamic_cast<Rigidbody2D*>(raw)) world_->registerBody(*body);
    if (activeInHierarchy_ && !world_->building_) world_->wakeComponent(*raw);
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
    world_->activationChanged(*this, now);
    for (size_t i = 0; i < transform_.children_.size(); ++i)
        transform_.children_[i]->refreshActiveInHierarchy(activeInHierarchy_);
}

} // namespace zv
