#pragma once
// Touch input, fed once per frame by a front end (window, script, test) before the frame runs.

#include "platform/math.h"

#include <vector>

namespace zv {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

/// One finger on the screen, in screen pixels (origin bottom left, y up).
struct Touch {
    int fingerId = 0;
    TouchPhase phase = TouchPhase::Began;
    Vec2 position{0, 0};
    Vec2 deltaPosition{0, 0}; ///< movement since the last frame
};

class Input {
public:
    /// Fingers touching the screen this frame.
    int touchCount() const { return int(touches_.size()); }
    /// Touch `i` of this frame (0 is the first finger).
    const Touch& touch(int i) const { return touches_.at(size_t(i)); }

    /// Sets this frame's touches (front ends call this before stepping the frame).
    void setTouches(std::vector<Touch> touches) { touches_ = std::move(touches); }
    /// Sets a single touch for this frame.
    void setTouch(const Touch& t) {
        touches_.clear();
        touches_.push_back(t);
    }
    void clear() { touches_.clear(); }

private:
    std::vector<Touch> touches_;
};

} // namespace zv
