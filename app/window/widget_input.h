#pragma once
// The widgets answer the mouse and the keyboard as a touch screen's would: buttons press on a
// release inside them, sliders follow a drag, input fields take typed text with a caret. Without a
// mouse, Tab, the arrow keys or the d-pad move a visible focus between the widgets and Enter or the
// pad's A button presses; Escape presses the visible pause or back button.
//
// A press that lands on a widget (or on a panel) is the widgets' alone: the window does not also
// hand it to the aircraft as a finger.
//
// Every control answers a finger in an area at least `minTouchSize` square, larger than its
// drawing where the drawing is small, and a slider in a tall band around its bar. Where two such
// areas meet, a small control on a larger one (a price tag on its tile) keeps its whole area, then
// a press on a drawing goes to what is drawn there, and otherwise to the area it lies deepest in.
// A solid panel covers the areas of what lies under it.
//
// Typing goes to the field being edited: SDL's text input on the desktop, or a text box of the
// platform's own placed over the field (a web page's input element, which brings up a phone's
// keyboard), which hands over the text as it changes and says when Enter was pressed.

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

    /// The smallest side of a control's touch area, in canvas units (a fingertip on a 360 x 640
    /// phone screen), and at least as many event pixels on a smaller screen.
    static constexpr float minTouchSize = 44;
    /// A slider answers in a band this tall about its bar (canvas units), and this far past its ends.
    static constexpr float sliderBandHeight = 48;
    static constexpr float sliderEndSlack = 10;
    /// The control a press at `windowPixel` would take, or nullptr (none, or a solid panel).
    Widget* controlAt(Vec2 windowPixel) const;
    /// Where a widget is drawn, in event pixels (left, top, width, height; y down).
    Rect pixelRect(const Widget& w) const;

    /// The field being edited, or nullptr.
    InputField* editing() const { return editing_.get(); }
    /// Edits `field` (the platform's text box went to it); false when it cannot take typing now.
    bool edit(InputField& field);
    /// The text of the field being edited, as the platform's text box now holds it (cut to the
    /// field's limit at a whole character).
    void replaceText(const std::string& text);
    /// Enter in the field being edited: the typing ends and the field's window takes it (its OK).
    void pressEnter();
    /// Ends the typing, as a press elsewhere would (the platform's text box closed).
    void stopEditing() { endEditing(); }

private:
    /// The control (or, with `interactiveOnly` false, the solid panel) a press at `canvasPoint` takes.
    Widget* hit(Vec2 canvasPoint, bool interactiveOnly) const;
    /// Where `w` answers a finger: its drawing `drawn`, grown to the touch size about its middle.
    Rect touchRect(const Widget& w, const Rect& drawn) const;
    void enterIn(InputField& f);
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
