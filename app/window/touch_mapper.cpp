/*
 * Collects SDL events between frames and turns them into at most one touch per frame. Mouse and
 * finger events both go through the same press, move and release steps, which only record the
 * position, the summed movement and pending flags; frame() then reads these and advances the touch
 * from began to ended. Keys, pad buttons and the stick are kept as held state, and frame() turns
 * them into a steady drag only while no finger is down.
 */
#include "app/window/touch_mapper.h"

#include "app/window/key_bindings.h"

#include <cmath>

namespace zv::app {
namespace {

constexpr float kStickDeadZone = 0.2f;

} // namespace

// Unbound slots hold SDLK_UNKNOWN, so they are skipped; otherwise a key event with that code would
// steer. If two directions share a key, the lower index wins.
int TouchMapper::keyDirection(SDL_Keycode k) const {
    for (int d = 0; d < 4; ++d)
        for (SDL_Keycode bound : steerKeys_[size_t(d)])
            if (bound != SDLK_UNKNOWN && bound == k) return d;
    return -1;
}

int TouchMapper::padDirection(Uint8 button) const {
    for (int d = 0; d < 4; ++d)
        if (steerPad_[size_t(d)] >= 0 && steerPad_[size_t(d)] == int(button)) return d;
    return -1;
}

void TouchMapper::setBindings(const PlayerSettings& settings) {
    // The directions' order here is the settings' order of the first four actions.
    for (int d = 0; d < 4; ++d) {
        for (int slot = 0; slot < 2; ++slot)
            steerKeys_[size_t(d)][size_t(slot)] = boundKey(settings.keys[size_t(d)][size_t(slot)]);
        steerPad_[size_t(d)] = boundPadButton(settings.pad[size_t(d)]);
    }
    // A key held across the change may no longer map to a direction, so its key-up would not clear
    // it and the steering would stick.
    for (int& k : keys_) k = 0;
}

void TouchMapper::setScreen(const ScreenLayout& windowLayout, Vec2 deviceScreen) {
    layout_ = windowLayout;
    device_ = deviceScreen;
    // Height alone sets the scale for both axes: a 1280 pixel high layout on a 640 high device
    // gives 0.5. A layout without height falls back to 1 instead of dividing by zero.
    scale_ = windowLayout.height > 0 ? deviceScreen.y / float(windowLayout.height) : 1;
}

void TouchMapper::setKeysSteer(bool steer) {
    // Repeating the current value must leave held keys alone; only a real change drops them.
    if (steer == keysSteer_) return;
    keysSteer_ = steer;
    for (int& k : keys_) k = 0;
}

// Window y grows downwards and device y upwards, so y is measured from the layout's bottom edge.
// With scale 0.5, x 100, y 0 and height 1280, window (300, 1080) becomes (100, 100).
Vec2 TouchMapper::toDevice(float wx, float wy) const {
    return {(wx - float(layout_.x)) * scale_, (float(layout_.y + layout_.height) - wy) * scale_};
}

bool TouchMapper::press(Vec2 w) {
    // finger_ stays set until frame() reports the end, so a press arriving before that is refused.
    if (!layout_.contains(w) || finger_) return false;
    finger_ = true;
    pressPending_ = true;
    delta_ = {0, 0};
    position_ = toDevice(w.x, w.y);
    return true;
}

bool TouchMapper::move(Vec2 w, Vec2 wd) {
    if (!finger_ || releasePending_) return false;
    delta_ += Vec2{wd.x * scale_, -wd.y * scale_};
    position_ = toDevice(w.x, w.y);
    return true;
}

bool TouchMapper::release() {
    if (!finger_ || releasePending_) return false;
    releasePending_ = true;
    return true;
}

bool TouchMapper::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID) return false;
        if (!press(Vec2{float(e.button.x), float(e.button.y)})) return false;
        // Set only after press() succeeds, so a refused press cannot change which device owns the
        // finger.
        touchFinger_ = false;
        return true;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || touchFinger_) return false;
        return move(Vec2{float(e.motion.x), float(e.motion.y)}, Vec2{float(e.motion.xrel), float(e.motion.yrel)});
    case SDL_MOUSEBUTTONUP:
        if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID || touchFinger_)
            return false;
        return release();
    case SDL_FINGERDOWN:
        if (!press(Vec2{e.tfinger.x * window_.x, e.tfinger.y * window_.y})) return false;
        touchFinger_ = true;
        fingerId_ = e.tfinger.fingerId;
        return true;
    case SDL_FINGERMOTION:
        if (!touchFinger_ || e.tfinger.fingerId != fingerId_) return false;
        return move(Vec2{e.tfinger.x * window_.x, e.tfinger.y * window_.y},
                    Vec2{e.tfinger.dx * window_.x, e.tfinger.dy * window_.y});
    case SDL_FINGERUP:
        if (!touchFinger_ || e.tfinger.fingerId != fingerId_) return false;
        return release();
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        int d = keyDirection(e.key.keysym.sym);
        if (d < 0 || !keysSteer_ || (e.key.keysym.mod & (KMOD_CTRL | KMOD_ALT))) return false;
        keys_[d] = e.type == SDL_KEYDOWN ? 1 : 0;
        return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        int d = padDirection(e.cbutton.button);
        if (d < 0 || !keysSteer_) return false;
        keys_[d] = e.type == SDL_CONTROLLERBUTTONDOWN ? 1 : 0;
        return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
        float v = float(e.caxis.value) / 32767.0f;
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
            stick_.x = v;
        else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
            stick_.y = -v;
        else
            return false;
        return true;
    }
    default:
        return false;
    }
}

void TouchMapper::cancel() {
    // The touch still ends through frame(), so whoever saw it begin also sees it end.
    if (finger_) releasePending_ = true;
}

std::vector<Touch> TouchMapper::frame(double seconds) {
    std::vector<Touch> out;
    if (finger_) {
        Touch t;
        t.position = position_;
        if (pressPending_) {
            // The press frame reports no movement; what moved meanwhile shows in the next frame.
            t.phase = TouchPhase::Began;
            // A release already waiting stays pending, so a tap within one frame gives Began now
            // and Ended in the next.
            pressPending_ = false;
        } else if (releasePending_) {
            t.phase = TouchPhase::Ended;
            t.deltaPosition = delta_;
            finger_ = releasePending_ = false;
            delta_ = {0, 0};
        } else {
            t.phase = delta_ == Vec2{0, 0} ? TouchPhase::Stationary : TouchPhase::Moved;
            t.deltaPosition = delta_;
            delta_ = {0, 0};
        }
        out.push_back(t);
        return out;
    }
    Vec2 dir{float(keys_[1] - keys_[0]), float(keys_[3] - keys_[2])};
    if (std::abs(stick_.x) > kStickDeadZone) dir.x += stick_.x;
    if (std::abs(stick_.y) > kStickDeadZone) dir.y += stick_.y;
    if (dir.x != 0 || dir.y != 0) {
        float len = std::sqrt(dir.x * dir.x + dir.y * dir.y);
        // Diagonals are cut to length 1, so (1, 1) becomes about (0.71, 0.71); a half-pushed stick
        // keeps its slower speed.
        if (len > 1) dir /= len;
        Touch t;
        t.phase = TouchPhase::Moved;
        t.position = device_ / 2.0f;
        // Scaling by frame time keeps the speed independent of frame rate: 600 per second over
        // 1/60 second is 10 pixels.
        t.deltaPosition = dir * keyDragSpeed * float(seconds);
        out.push_back(t);
    }
    return out;
}

} // namespace zv::app
