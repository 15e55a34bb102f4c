#pragma once
// Handles: a slot index plus a version. A handle to something that has been destroyed answers
// "gone" instead of dangling, because the slot's version moved on when its target went.
//
// The slot table is process-wide, so a handle kept in a class-wide field across scenes (or across
// worlds in a test binary) can never come to point at a newer object that reuses its slot.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace zv {

class GameObject;
class Component;

/// Identity of an object or component: slot index plus the slot's version when it was issued.
struct Id {
    uint32_t index = 0;
    uint32_t version = 0; ///< 0 is never issued: a default Id is the empty handle
    friend bool operator==(Id, Id) = default;
    bool empty() const { return version == 0; }
    uint64_t packed() const { return (uint64_t(index) << 32) | version; }
};

/// The process-wide slot table behind every handle. Main thread only.
class Slots {
public:
    /// Issue a slot for `target`.
    static Id issue(void* target);
    /// Free a slot: every handle to it answers gone from now on.
    static void release(Id id);
    /// The target of a live handle, or nullptr.
    static void* resolve(Id id) {
        auto& t = table();
        if (id.index >= t.size()) return nullptr;
        const Slot& s = t[id.index];
        return s.version == id.version ? s.target : nullptr;
    }

private:
    struct Slot {
        void* target = nullptr;
        uint32_t version = 1;
    };
    static std::vector<Slot>& table() {
        static std::vector<Slot> t; // inline: every handle lookup goes through here
        return t;
    }
    static std::vector<uint32_t>& freeList();
};

class RefBase;

namespace detail {
/// While the engine copies a template's components it lists every reference copied with them
/// here, so that one the component does not declare in `fields()` is caught (see clone_map.h).
/// Null at all other times; main thread only.
inline thread_local std::vector<RefBase*>* copiedRefs = nullptr;
/// Adds `ref` to `copiedRefs`.
void noteCopiedRef(RefBase* ref) noexcept;
} // namespace detail

/// What every `Ref<T>` is: the identity it points at. Field walks see references through it.
class RefBase {
public:
    /// The identity pointed at (empty for an empty reference).
    Id id() const { return id_; }
    /// Rebinds to another identity (used when a clone's references are remapped).
    void rebind(Id id) { id_ = id; }

protected:
    RefBase() = default;
    explicit RefBase(Id id) : id_(id) {}
    RefBase(const RefBase& other) noexcept : id_(other.id_) {
        if (detail::copiedRefs) [[unlikely]]
            detail::noteCopiedRef(this);
    }
    RefBase& operator=(const RefBase&) = default;
    ~RefBase() = default;

    Id id_;
};

/// A reference to an object or a component that can tell whether its target is gone.
/// `T` is `GameObject` or a component class. Converting from a raw pointer takes its identity.
template <class T> class Ref : public RefBase {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : RefBase(target ? idOf(target) : Id{}) {}
    Ref(T& target) : RefBase(idOf(&target)) {}
    Ref(const Ref&) = default;
    Ref& operator=(const Ref&) = default;
    /// A reference to a derived class converts to one to its base.
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U> && !std::is_same_v<T, U>>>
    Ref(const Ref<U>& other) : RefBase(other) {}

    /// The target, or nullptr when it is gone or the reference is empty.
    T* get() const {
        void* p = Slots::resolve(id_);
        if constexpr (std::is_same_v<T, GameObject>)
            return static_cast<GameObject*>(p);
        else
            return static_cast<T*>(static_cast<Component*>(p));
    }
    /// True while the target exists (also during the frame in which it was destroyed).
    bool alive() const { return get() != nullptr; }
    explicit operator bool() const { return alive(); }
    /// The target. Using a gone reference is a fault in the scene data: it stops the program.
    T* operator->() const { return checked(); }
    T& operator*() const { return *checked(); }

    friend bool operator==(const Ref& a, const Ref& b) { return a.id_ == b.id_; }

private:
    static Id idOf(const T* target);
    T* checked() const;
};

namespace detail {
[[noreturn]] void goneReference(Id id);
}

template <class T> T* Ref<T>::checked() const {
    T* t = get();
    if (!t) detail::goneReference(id_);
    return t;
}

template <class T> Id Ref<T>::idOf(const T* target) { return target->id(); }

} // namespace zv
