#pragma once
// The widgets answer the mouse and the keyboard as a touch screen's would: buttons press on a
// release inside them, sliders follow a drag, input fields take typed text with a caret. Without a
// mouse, Tab, the arrow keys or the d-pad move a visible focus between the widgets and Enter or the
// pad's A button presses; Escape presses the visible pause or back button.
//
// A press that lands on a widget (or on a panel) is the widgets' alone: the window does not also
// hand it to the aircraft as a finger.

#include "app/window/screen_layout.h"
#include "app/window/widget_tree.h"
#include "platform/handle.h"
#include "platform/widgets.h"
#include "progress/player_settings.h"

#include <SDL.h>

#include <array>
#include <vector>

namespace zv {
class World;
}
namespace zv::replay {
class Recorder;
}

namespace zv::app {

class WidgetInput {
public:
    /// Told of the text typed into a field and of every slider move (presses it sees by itself).
    replay::Recorder* recorder = nullptr;

    /// Where the game screen lies in event (window) pixels.
    void setScreen(const ScreenLayout& windowLayout) { layout_ = windowLayout; }
    /// Lays out the world's widgets as they stand now; call before handing over events.
    void refresh(const World& world);
    /// Takes one event; returns whether the widgets used it (then nothing else should).
    bool handle(const SDL_Event& e, World& world);
    /// The window lost the focus: a running level pauses through its visible pause button.
    void focusLost(World& world);
    /// Whether arrow keys and the d-pad steer the aircraft now (a level is running with no panel
    /// up and no text being typed) rather than move the focus.
    bool keysSteer(const World& world) const;
    /// The widget with the keyboard focus, or an empty id.
    Id focus() const { return focus_.id(); }
    /// Presses the visible pause or back button; returns whether one was pressed.
    bool pressBack(World& world);
    /// The keys and pad button that pause (besides Escape, which always goes back), from the
    /// stored settings.
    void setBindings(const PlayerSettings& settings);

private:
    Widget* hit(Vec2 canvasPoint, bool interactiveOnly) const;
    std::vector<Widget*> focusables() const;
    void moveFocus(int dx, int dy, int step);
    void setFocus(Widget* w);
    void restoreFocus();
    void activate(World& world);
    void endEditing();
    void beginEditing(InputField& f);
    void slideTo(Slider& s, float canvasX) const;
    Rect rectOf(const Widget& w) const;
    bool takeBinding(const SDL_Event& e);
    /// A panel that came up since the last frame takes the focus while the keys are in use.
    void focusOpenedPanel();

    ScreenLayout layout_;
    std::vector<PlacedWidget> widgets_;
    Ref<Button> pressed_;
    Ref<Slider> dragging_;
    Ref<InputField> editing_;
    Ref<Widget> focus_;
    /// The widgets focused before the current one, newest last: when a panel closes under the
    /// focus, it goes back to where it was before it went into the panel (the panel's opener).
    std::array<Ref<Widget>, 8> earlierFocus_{};
    bool captured_ = false; ///< the mouse press went to a widget or a panel
    Id topPanel_;           ///< the topmost solid panel holding widgets, last frame
    bool keyboard_ = false; ///< the last press came from the keys or a pad, not the mouse
    std::array<SDL_Keycode, 2> pauseKeys_{SDLK_ESCAPE, SDLK_UNKNOWN};
    int pausePad_ = SDL_CONTROLLER_BUTTON_START;
};

} // namespace zv::app
