#pragma once
// The class-wide reference of a single-instance component, with the two rules the game uses:
// `claim` keeps the first live instance (a newer one takes over only when the old one is gone);
// `replace` always takes the newest.

#include "platform/handle.h"

namespace zv {

template <class T> class ClassInstance {
public:
    /// Becomes `self` only if empty or if the current instance has been destroyed.
    void claim(T& self) {
        if (!ref_.alive()) ref_ = Ref<T>(self);
    }
    /// Becomes `self` unconditionally.
    void replace(T& self) { ref_ = Ref<T>(self); }
    void reset() { ref_ = {}; }

    /// The live instance, or nullptr.
    T* get() const { return ref_.get(); }
    T* operator->() const { return ref_.operator->(); }
    T& operator*() const { return *ref_; }
    explicit operator bool() const { return ref_.alive(); }
    const Ref<T>& ref() const { return ref_; }

private:
    Ref<T> ref_;
};

} // namespace zv
