// The two pools of ring bullets.
#include "projectiles/bullet_pool.h"

#include "platform/object.h"

#include <algorithm>

namespace zv {

void BulletPool::awake() { SharedInstance.replace(*this); }

// Until this has run both pools are empty, and a request for a bullet gets nullptr.
void BulletPool::start() {
    fill(pooledObjects1, objectToPool1, amountToPool1);
    fill(pooledObjects2, objectToPool2, amountToPool2);
}

GameObject& BulletPool::freshIdleClone(const Ref<GameObject>& templ) {
    GameObject& clone = instantiate(*templ);
    // Inactive is what marks a clone as idle, so without this firstIdle would pass over it as in
    // use.
    clone.setActive(false);
    return clone;
}

void BulletPool::fill(std::vector<Ref<GameObject>>& pool, const Ref<GameObject>& templ, int amount) {
    pool.clear();
    // A negative amount is raised to 0 before the cast, which would otherwise turn it into a huge
    // size; the loop below then adds nothing.
    pool.reserve(size_t(std::max(amount, 0)));
    for (int i = 0; i < amount; ++i) pool.emplace_back(freshIdleClone(templ));
}

bool BulletPool::replaceIn(std::vector<Ref<GameObject>>& pool, const Ref<GameObject>& templ,
                           const GameObject& bullet) {
    for (Ref<GameObject>& entry : pool)
        if (entry.id() == bullet.id()) {
            // Writing into the same slot keeps the pool's size and the order in which firstIdle
            // searches it.
            entry = freshIdleClone(templ);
            return true;
        }
    return false;
}

void BulletPool::replace(const GameObject& bullet) {
    if (object().isBeingDestroyed()) return; // the scene is going: nothing to keep full
    // Pool 2 is searched only when pool 1 does not hold the bullet; a bullet found in neither
    // changes nothing.
    if (!replaceIn(pooledObjects1, objectToPool1, bullet)) replaceIn(pooledObjects2, objectToPool2, bullet);
}

GameObject* BulletPool::firstIdle(std::vector<Ref<GameObject>>& pool, const Ref<GameObject>& templ,
                                  int amount) {
    // Both limits count: with 20 entries and an amount of 12 only the first 12 are offered, while
    // an amount of 30 still stops at 20.
    const size_t n = std::min(pool.size(), size_t(std::max(amount, 0)));
    for (size_t i = 0; i < n; ++i) {
        GameObject* o = pool[i].get();
        if (!o || o->isBeingDestroyed()) {
            // Destroyed by what it hit: a fresh idle clone takes its place.
            pool[i] = freshIdleClone(templ);
            return pool[i].get();
        }
        if (!o->activeInHierarchy()) return o;
    }
    return nullptr;
}

GameObject* BulletPool::GetPooledObject1() { return firstIdle(pooledObjects1, objectToPool1, amountToPool1); }
GameObject* BulletPool::GetPooledObject2() { return firstIdle(pooledObjects2, objectToPool2, amountToPool2); }

void BulletPool::fields(FieldVisitor& v) {
    v("objectToPool1", objectToPool1)("pooledObjects1", pooledObjects1)("amountToPool1", amountToPool1);
    v("objectToPool2", objectToPool2)("pooledObjects2", pooledObjects2)("amountToPool2", amountToPool2);
}

} // namespace zv
