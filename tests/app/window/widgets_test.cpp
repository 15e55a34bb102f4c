// Sliders and input fields by mouse and keyboard, on a small scene of their own.
#include "tests/app/window/window_fixture.h"

#include "app/window/widget_tree.h"
#include "app/window/window_input.h"

#include <string>
#include <vector>

using namespace zv;
using namespace zv::app;
using namespace zv::testing;

namespace {

/// Records what the widgets hand to their bindings.
class Recorder final : public ComponentOf<Recorder> {
public:
    std::vector<float> values;
    std::vector<std::string> texts;
    void Volume(float v) { values.push_back(v); }
    void Name(std::string s) { texts.push_back(std::move(s)); }
    // The bindings in form() name these operations as the strings "Volume" and "Name", so renaming
    // a method here means changing those strings too. The table is static because it has to
    // outlive the call.
    Operations operations() const override {
        static const Operation ops[] = {ZV_OP(Recorder, Volume), ZV_OP(Recorder, Name)};
        return ops;
    }
};

// Offsets are measured from the centre of the 360 x 640 canvas, (180, 320). The slider's centre is
// therefore (180, 420), and the field's is (180, 220), covering x 80 to 280 and y 200 to 240. The
// pointer positions in the tests rely on these numbers.
void form(World& w) {
    auto& rec = w.create("Recorder").add<Recorder>();
    auto& slider = w.create("Volume").add<Slider>();
    slider.size = {200, 20};
    slider.offset = {0, 100};
    slider.onValueChanged.push_back(Binding{Ref<Component>(rec), "Volume", 0, true});
    auto& field = w.create("Name").add<InputField>();
    field.size = {200, 40};
    field.offset = {0, -100};
    field.characterLimit = 5;
    field.onEndEdit.push_back(Binding{Ref<Component>(rec), "Name", 0, true});
}

SDL_Event mouse(Uint32 type, Vec2 canvas, const ScreenLayout& l) {
    Vec2 p = l.canvasToPixel(canvas);
    SDL_Event e{};
    e.type = type;
    // SDL keeps motion and button data in different members of one union, so each event type has
    // to fill in its own coordinates.
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = int(p.x);
        e.motion.y = int(p.y);
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = int(p.x);
        e.button.y = int(p.y);
    }
    return e;
}

SDL_Event typed(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    return e;
}

SDL_Event key(SDL_Keycode k) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    return e;
}

/// The form in a harness, its input arriving through a window of `width` x `height` pixels.
struct FormWindow {
    // Events are handled only after beginFrame() has been given the world and the layout. The same
    // layout then converts canvas points to pixels in mouse().
    FormWindow(int width, int height) : layout(ScreenLayout::fit(width, height)) {
        in.beginFrame(h.world(), layout);
    }
    // The leading :: is needed because the member function hides the free function of the same
    // name.
    void mouse(Uint32 type, Vec2 canvas) { in.handle(::mouse(type, canvas, layout), h.world()); }
    void typed(const char* text) { in.handle(::typed(text), h.world()); }
    void key(SDL_Keycode k) { in.handle(::key(k), h.world()); }

    Harness h{form};
    ScreenLayout layout;
    WindowInput in;
    // Members are built in the order they are declared, so this lookup has to stay below `h`,
    // which creates the scene.
    Recorder& rec = *h.find("Recorder")->get<Recorder>();
};

} // namespace

TEST(WindowWidgets, SliderFollowsTheDragAndTheArrowKeys) {
    startSdl();
    FormWindow f{540, 960};
    auto& rec = f.rec;
    auto& slider = *f.h.find("Volume")->get<Slider>();
    // the slider spans x 80..280 on the canvas
    f.mouse(SDL_MOUSEBUTTONDOWN, {130, 420});
    // The press is 50 units into a track of 200, which gives 50 / 200 = 0.25.
    EXPECT_NEAR(slider.value(), 0.25f, 0.02f);
    // This point is off the slider in both directions, yet the slider keeps following because the
    // drag began on it.
    f.mouse(SDL_MOUSEMOTION, {500, 300});
    EXPECT_EQ(slider.value(), 1.0f) << "dragged past the end: held at the maximum";
    f.mouse(SDL_MOUSEBUTTONUP, {500, 300});
    ASSERT_FALSE(rec.values.empty());
    EXPECT_EQ(rec.values.back(), 1.0f);
    EXPECT_TRUE(f.in.endFrame(1.0 / 60).empty()) << "the drag was the slider's, not a finger's";
    f.key(SDLK_TAB);
    // The arrow key acts on the focused widget, so the focus is checked before the key is sent.
    // One press then takes a tenth off: 1.0 becomes 0.9.
    ASSERT_EQ(f.in.widgets().focus(), slider.id());
    f.key(SDLK_LEFT);
    EXPECT_NEAR(slider.value(), 0.9f, 1e-5f);
}

TEST(WindowWidgets, InputFieldTakesTextUpToItsLimitAndEndsOnEnterOrAClickElsewhere) {
    startSdl();
    FormWindow f{360, 640};
    auto& rec = f.rec;
    auto& field = *f.h.find("Name")->get<InputField>();
    f.mouse(SDL_MOUSEBUTTONDOWN, {180, 220});
    f.mouse(SDL_MOUSEBUTTONUP, {180, 220});
    EXPECT_TRUE(field.focused) << "shows the caret";
    f.typed("Ac");
    // This character is two bytes in UTF-8. A backspace that removed a single byte would leave
    // half a character behind.
    f.typed("é");
    f.key(SDLK_BACKSPACE);
    EXPECT_EQ(field.text, "Ac") << "backspace takes a whole character";
    // SDL reports a letter key as a key-down apart from the text it produces. Only the text event
    // may add to the field, or each letter would appear twice.
    f.key(SDLK_a);
    EXPECT_EQ(field.text, "Ac") << "typing keys are text, they neither steer nor move the focus";
    f.typed("ebc");
    f.typed("x");
    EXPECT_EQ(field.text, "Acebc") << "five characters at most";
    f.key(SDLK_RETURN);
    EXPECT_FALSE(field.focused);
    // One entry after several text events shows that the binding runs when the edit ends, not at
    // each change.
    ASSERT_EQ(rec.texts.size(), 1u);
    EXPECT_EQ(rec.texts[0], "Acebc");
    // editing again and clicking elsewhere ends the edit too
    f.mouse(SDL_MOUSEBUTTONDOWN, {180, 220});
    f.typed("!");
    // The point (20, 20) lies on neither widget. The press alone must end the edit, as no
    // button-up follows.
    f.mouse(SDL_MOUSEBUTTONDOWN, {20, 20});
    EXPECT_EQ(rec.texts.size(), 2u);
}

TEST(WindowWidgets, TheNameFieldStopsAtTheLongestNameTheServiceTakes) {
    startSdl();
    Harness h{scenes::registerAll, "Main Menu"};
    GameObject* window = h.world().findIncludingInactive("NameWindow");
    ASSERT_NE(window, nullptr);
    window->setActive(true);
    auto& field = *h.world().findIncludingInactive("NameInput")->get<InputField>();
    WindowInput in;
    const ScreenLayout layout = ScreenLayout::fit(360, 640);
    in.beginFrame(h.world(), layout);
    ASSERT_TRUE(in.widgets().edit(field));
    for (int i = 0; i < 46; ++i) in.handle(typed("W"), h.world());
    EXPECT_EQ(field.text, std::string(32, 'W')) << "46 typed, 32 kept";
    in.widgets().replaceText(std::string(40, 'W') + "!");
    EXPECT_EQ(field.text, std::string(32, 'W')) << "a phone's text box too";
    field.submit(std::string(31, 'W') + "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(field.text, std::string(31, 'W') + "\xC3\xA9") << "32 characters, not bytes";
}

TEST(WindowWidgets, AnInputFieldsTextStaysInItsBox) {
    startSdl();
    Harness h{form};
    auto renderer = app::makeOffscreen(360, 640);
    h.world().setRenderer(renderer);
    auto& field = *h.find("Name")->get<InputField>();
    field.characterLimit = 64;
    h.step();
    const Rect box = field.canvasRect();
    auto drawnWith = [&](const std::string& text) {
        field.text = text;
        renderer->render(h.world());
        return frameOf(*renderer);
    };
    for (bool focused : {false, true}) {
        field.focused = focused;
        const RgbImage empty = drawnWith(""), full = drawnWith(std::string(46, 'W'));
        EXPECT_GT(changedPixels(empty, full, box), 200) << "the text is drawn";
        EXPECT_EQ(changedPixels(empty, full), changedPixels(empty, full, box))
            << "nothing drawn outside the field (focused " << focused << ")";
    }
}

TEST(WindowWidgets, AGaugeUnderAnAircraftFollowsIt) {
    startSdl();
    Harness h{[](World& w) {
        GameObject& plane = w.create("Plane");
        plane.add<SpriteRenderer>().sprite.name = "enemy_fighter";
        plane.transform().setPosition({1, 2, 0});
        auto& bar = w.create("Health", &plane).add<Slider>();
        bar.size = {40, 6};
        bar.offset = {0, 30};
        bar.showHandle = false;
    }};
    std::vector<PlacedWidget> placed;
    collectWidgets(h.world(), placed);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_TRUE(placed[0].followsObject);
    // world (1, 2) is canvas (180 + 64, 320 + 128); the bar's centre sits 30 above that
    EXPECT_NEAR(placed[0].rect.x + 20, 244, 1e-3f);
    EXPECT_NEAR(placed[0].rect.y + 3, 478, 1e-3f);
    h.find("Plane")->transform().setPosition({-1, 0, 0});
    // The vector is reused, so collectWidgets() has to replace the earlier entry; otherwise
    // placed[0] would still give 244. The new centre is 180 - 64 = 116 across and 320 + 30 = 350
    // up.
    collectWidgets(h.world(), placed);
    EXPECT_NEAR(placed[0].rect.x + 20, 116, 1e-3f);
    // a press there is no widget's: gauges under aircraft take no input
    WindowInput in;
    ScreenLayout l = ScreenLayout::fit(360, 640);
    in.beginFrame(h.world(), l);
    SDL_Event e = mouse(SDL_MOUSEBUTTONDOWN, {116, 350}, l);
    in.handle(e, h.world());
    EXPECT_EQ(in.endFrame(1.0 / 60).size(), 1u) << "the press is a finger";
}
