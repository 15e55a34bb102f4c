#pragma once
// Timed sequences: C++20 coroutines that a component starts and the engine resumes.
//
//     Sequence GameManager::GameisOver() {
//         playerDestroySound->play();
//         co_await seconds(0.25f);      // game time: stands still while the time scale is 0
//         gameOverPanel->setActive(true);
//     }
//     ...  startSequence(GameisOver());
//
// Rules:
// - Starting a sequence runs its first step at once, up to its first wait.
// - A sequence belongs to the component that started it and ends when that component's object is
//   destroyed (or its scene is unloaded). It is never destroyed while it runs: destruction happens
//   at the end of the frame, between steps.
// - Take parameters by value. A reference parameter may dangle after the first wait.
// - Waits: `seconds(t)` (game time), `nextFrame()`, `endOfFrame()` (after this frame's drawing),
//   `until(condition)` (tested once per frame, in the sequence phase). A resumed sequence is not
//   examined a second time in the same phase.

#include "platform/compat.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace zv {

/// What a suspended sequence waits for.
struct Wait {
    enum class Kind { None, Seconds, NextFrame, EndOfFrame, Until };
    Kind kind = Kind::None;
    double due = 0;                  ///< Seconds: game time at which it resumes
    uint64_t afterFrame = 0;         ///< NextFrame: resumes in a frame later than this one
    std::function<bool()> condition; ///< Until
};

class Sequence {
public:
    struct promise_type {
        Wait wait;
        Sequence get_return_object() {
            return Sequence{coro::coroutine_handle<promise_type>::from_promise(*this)};
        }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
        // Coroutine frames come from a small free list, so starting sequences does not hit the heap
        // in steady play.
        static void* operator new(std::size_t size);
        static void operator delete(void* p, std::size_t size);
    };
    using Handle = coro::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(Handle h) : handle_(h) {}
    Sequence(Sequence&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    ~Sequence() { reset(); }

    /// Hands the coroutine over (to the engine's scheduler).
    Handle release() { return std::exchange(handle_, {}); }

private:
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

namespace detail {
struct WaitAwaiter {
    Wait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) { h.promise().wait = std::move(wait); }
    void await_resume() const noexcept {}
};
double gameTimeNow();
uint64_t frameNow();
} // namespace detail

/// Waits `s` seconds of game time (stands still while the time scale is 0).
inline detail::WaitAwaiter seconds(float s) {
    Wait w;
    w.kind = Wait::Kind::Seconds;
    w.due = detail::gameTimeNow() + double(s);
    return {std::move(w)};
}
/// Waits until the next frame's sequence phase.
inline detail::WaitAwaiter nextFrame() {
    Wait w;
    w.kind = Wait::Kind::NextFrame;
    w.afterFrame = detail::frameNow();
    return {std::move(w)};
}
/// Waits until this frame has been drawn.
inline detail::WaitAwaiter endOfFrame() {
    Wait w;
    w.kind = Wait::Kind::EndOfFrame;
    return {std::move(w)};
}
/// Waits until `condition` holds; it is tested once per frame.
inline detail::WaitAwaiter until(std::function<bool()> condition) {
    Wait w;
    w.kind = Wait::Kind::Until;
    w.condition = std::move(condition);
    return {std::move(w)};
}

} // namespace zv
