#pragma once
// Two pools of ring bullets, cloned in one go before the first frame so firing a ring clones
// nothing. A pooled bullet is idle while its object is inactive; whoever takes one activates it.

#include "platform/component.h"
#include "platform/instance.h"

#include <vector>

namespace zv {

/// The level's bullet pool. A pooled bullet destroyed by what it hit is replaced by a fresh idle
/// clone, so each pool keeps its size and never hands out a dead entry.
class BulletPool final : public ComponentOf<BulletPool> {
public:
    /// The pool the firing code uses: the newest pool wins.
    static inline ClassInstance<BulletPool> SharedInstance;

    Ref<GameObject> objectToPool1;               ///< bullet template of pool 1
    std::vector<Ref<GameObject>> pooledObjects1; ///< clones of pool 1, in creation order
    int amountToPool1 = 0;                       ///< how many clones pool 1 holds
    Ref<GameObject> objectToPool2;               ///< bullet template of pool 2
    std::vector<Ref<GameObject>> pooledObjects2; ///< clones of pool 2
    int amountToPool2 = 0;                       ///< how many clones pool 2 holds

    void awake() override;
    /// Fills both pools.
    void start() override;
    void fields(FieldVisitor& v) override;

    /// The first idle object of pool 1 in creation order, or nullptr when all are in use.
    /// It does not reserve the object: activate it before asking again.
    GameObject* GetPooledObject1();
    /// The same on pool 2.
    GameObject* GetPooledObject2();

    /// Told by a pooled bullet whose object is being removed: a fresh idle clone of the same
    /// template takes its place in its pool. Does nothing once the pool itself is going.
    void replace(const GameObject& bullet);

private:
    GameObject* firstIdle(std::vector<Ref<GameObject>>& pool, const Ref<GameObject>& templ, int amount);
    void fill(std::vector<Ref<GameObject>>& pool, const Ref<GameObject>& templ, int amount);
    GameObject& freshIdleClone(const Ref<GameObject>& templ);
    bool replaceIn(std::vector<Ref<GameObject>>& pool, const Ref<GameObject>& templ,
                   const GameObject& bullet);
};

} // namespace zv
