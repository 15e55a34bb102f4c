// The desktop's mouse, keys and window focus as the game sees them: made-up SDL events go through
// the window's input exactly as the window's main loop hands them over.
#include "tests/app/window/window_fixture.h"

#include "app/front_ends.h"
#include "app/window/window_input.h"
#include "level/game_manager.h"
#include "player/player.h"

#include <cmath>
#include <string>
#include <vector>

using namespace zv;
using namespace zv::app;
using namespace zv::testing;

namespace {

SDL_Event mouseButton(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event mouseMotion(int x, int y, int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    e.motion.state = SDL_BUTTON_LMASK;
    return e;
}

SDL_Event key(Uint32 type, SDL_Keycode k, Uint16 mod = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = k;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event focusLost() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    return e;
}

/// The window's loop without a window: events in, one frame stepped with the touches they gave.
struct WindowFrames {
    explicit WindowFrames(Harness& h, ScreenLayout window) : h(h), window(window) {}
    void frame(const std::vector<SDL_Event>& events) {
        input.beginFrame(h.world(), window, size);
        for (const SDL_Event& e : events) input.handle(e, h.world());
        h.touches(input.endFrame(h.frameTime));
        h.step();
    }
    Harness& h;
    ScreenLayout window;
    Vec2 size{0, 0}; ///< the window's size (none: the layout's centred box)
    WindowInput input;
};

Vec3 planeAt(Harness& h) { return h.find("Player")->transform().position(); }

/// The middle of a widget in the window's pixels.
SDL_Point windowPoint(const ScreenLayout& window, Harness& h, const char* widget) {
    Rect r = h.find(widget)->get<Widget>()->canvasRect();
    Vec2 p = window.canvasToPixel({r.x + r.width / 2, r.y + r.height / 2});
    return SDL_Point{int(p.x), int(p.y)};
}

} // namespace

// A 720 x 1280 window is twice the harness's 360 x 640 device screen: the same finger path covers
// twice the window pixels. A drag of (40, -20) window pixels a frame is (20, 10) device pixels, y up.
TEST(WindowInput, MouseDragMovesTheAircraftExactlyAsTheSameTouchScript) {
    startSdl();
    Harness byMouse{scenes::registerAll, "Level"}, byScript{scenes::registerAll, "Level"};
    WindowFrames window(byMouse, ScreenLayout::fit(720, 1280));
    byMouse.step(30);
    byScript.step(30);

    int x = 360, y = 1000;
    window.frame({mouseButton(SDL_MOUSEBUTTONDOWN, x, y)});
    byScript.touch(TouchPhase::Began);
    byScript.step();
    for (int i = 0; i < 12; ++i) {
        x += 40;
        y -= 20;
        // the motion comes as two events within the frame: their movements add up
        window.frame({mouseMotion(x - 20, y + 10, 20, -10), mouseMotion(x, y, 20, -10)});
        byScript.drag({20, 10});
        byScript.step();
        ASSERT_EQ(planeAt(byMouse), planeAt(byScript)) << "frame " << i;
    }
    window.frame({}); // held still
    byScript.touch(TouchPhase::Stationary);
    byScript.step();
    window.frame({mouseButton(SDL_MOUSEBUTTONUP, x, y)});
    byScript.touch(TouchPhase::Ended);
    byScript.step();
    EXPECT_EQ(planeAt(byMouse), planeAt(byScript));
    EXPECT_NEAR(planeAt(byMouse).x, 0 + 12 * 20 * 0.005f, 1e-4f);
    EXPECT_NEAR(planeAt(byMouse).y, -3 + 12 * 10 * 0.005f, 1e-4f);
}

// With the game's phone screen the aircraft follows the mouse one to one: pressed on the plane and
// dragged across the window (to the steering box's corners and back), at any window size,
// letterboxed either way or filling the window, the plane ends under the pointer.
TEST(WindowInput, TheAircraftEndsUnderThePointerAfterADragAcrossTheWindowAtAnySize) {
    startSdl();
    struct Size {
        int width, height;
    };
    for (Size size : {Size{360, 640}, {1080, 1920}, {1000, 640}, {1920, 1080}, {500, 1300}, {333, 777}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + " window");
        Harness h{scenes::registerAll, "Level"};
        h.device().screen = deviceScreen;
        const ScreenLayout window = ScreenLayout::fit(size.width, size.height);
        WindowFrames frames(h, window);
        h.step(30);
        const Camera& camera = h.world().camera();
        auto pixelOf = [&](Vec2 world) { return window.worldToPixel(world, camera); };
        auto planePixel = [&] { return pixelOf({planeAt(h).x, planeAt(h).y}); };

        Vec2 start = planePixel();
        int x = int(std::lround(start.x)), y = int(std::lround(start.y));
        frames.frame({mouseButton(SDL_MOUSEBUTTONDOWN, x, y)});
        // Through the box's corners (world units), a few frames a leg, two motion events a frame.
        for (Vec2 corner : {Vec2{-1.9f, 3.3f}, {1.9f, 3.3f}, {1.9f, -3.4f}, {-1.9f, -3.4f}, {0.7f, 1.1f}}) {
            const Vec2 to = pixelOf(corner);
            const int fromX = x, fromY = y;
            for (int step = 1; step <= 8; ++step) {
                std::vector<SDL_Event> events;
                for (int half = 1; half <= 2; ++half) {
                    const float t = (float(step - 1) + float(half) / 2) / 8;
                    const int nx = int(std::lround(float(fromX) + (to.x - float(fromX)) * t));
                    const int ny = int(std::lround(float(fromY) + (to.y - float(fromY)) * t));
                    events.push_back(mouseMotion(nx, ny, nx - x, ny - y));
                    x = nx;
                    y = ny;
                }
                frames.frame(events);
            }
        }
        frames.frame({mouseButton(SDL_MOUSEBUTTONUP, x, y)});
        frames.frame({});
        const Vec2 end = planePixel();
        EXPECT_NEAR(end.x, float(x), 1.0f) << "the plane ends where the pointer is";
        EXPECT_NEAR(end.y, float(y), 1.0f);
    }
}

TEST(WindowInput, TouchPhasesFollowThePressDragAndRelease) {
    TouchMapper m;
    m.setScreen(ScreenLayout::fit(360, 640), {360, 640});
    auto one = [&] {
        auto t = m.frame(1.0 / 60);
        EXPECT_EQ(t.size(), 1u);
        return t.empty() ? Touch{} : t[0];
    };
    EXPECT_TRUE(m.frame(1.0 / 60).empty()) << "no finger, no touch";
    m.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 100, 600));
    Touch t = one();
    EXPECT_EQ(t.phase, TouchPhase::Began);
    EXPECT_EQ(t.position, Vec2(100, 40)) << "origin bottom left";
    EXPECT_EQ(one().phase, TouchPhase::Stationary);
    m.handle(mouseMotion(110, 590, 10, -10));
    t = one();
    EXPECT_EQ(t.phase, TouchPhase::Moved);
    EXPECT_EQ(t.deltaPosition, Vec2(10, 10));
    // pressed and released within one frame: began now, ended in the next frame
    m.handle(mouseButton(SDL_MOUSEBUTTONUP, 110, 590));
    EXPECT_EQ(one().phase, TouchPhase::Ended);
    EXPECT_TRUE(m.frame(1.0 / 60).empty());
    m.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 50, 50));
    m.handle(mouseButton(SDL_MOUSEBUTTONUP, 50, 50));
    EXPECT_EQ(one().phase, TouchPhase::Began);
    EXPECT_EQ(one().phase, TouchPhase::Ended);
    // a press in the letterbox bars is no touch
    m.setScreen(ScreenLayout::fit(1000, 640), {360, 640});
    m.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 10, 300));
    EXPECT_TRUE(m.frame(1.0 / 60).empty());
}

TEST(WindowInput, ArrowKeysDragLikeASteadyFinger) {
    TouchMapper m;
    m.setScreen(ScreenLayout::fit(360, 640), {360, 640});
    m.handle(key(SDL_KEYDOWN, SDLK_RIGHT));
    m.handle(key(SDL_KEYDOWN, SDLK_w));
    auto t = m.frame(0.5);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].phase, TouchPhase::Moved);
    EXPECT_NEAR(t[0].deltaPosition.x, m.keyDragSpeed * 0.5f / std::sqrt(2.0f), 1e-3f);
    EXPECT_NEAR(t[0].deltaPosition.y, m.keyDragSpeed * 0.5f / std::sqrt(2.0f), 1e-3f);
    m.handle(key(SDL_KEYUP, SDLK_RIGHT));
    m.handle(key(SDL_KEYUP, SDLK_w));
    EXPECT_TRUE(m.frame(0.5).empty());
    m.setKeysSteer(false);
    EXPECT_FALSE(m.handle(key(SDL_KEYDOWN, SDLK_LEFT))) << "keys move the focus instead";
    // the pad's left stick steers in proportion, inside a small dead zone
    SDL_Event axis{};
    axis.type = SDL_CONTROLLERAXISMOTION;
    axis.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
    axis.caxis.value = -16384;
    m.handle(axis);
    axis.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
    axis.caxis.value = 3000; // inside the dead zone
    m.handle(axis);
    t = m.frame(1.0);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_NEAR(t[0].deltaPosition.x, -m.keyDragSpeed * 0.5f, 1.0f);
    EXPECT_EQ(t[0].deltaPosition.y, 0.0f);
}

TEST(WindowInput, PressingThePauseButtonPausesAndDoesNotSteer) {
    startSdl();
    Harness h{scenes::registerAll, "Level"};
    ScreenLayout window = ScreenLayout::fit(360, 640);
    WindowFrames frames(h, window);
    h.step(10);
    Vec3 before = planeAt(h);
    SDL_Point p = windowPoint(window, h, "Paused");
    frames.frame({mouseButton(SDL_MOUSEBUTTONDOWN, p.x, p.y)});
    EXPECT_TRUE(h.find("Paused")->get<Button>()->held) << "drawn pressed while held";
    frames.frame({mouseMotion(p.x - 60, p.y + 200, -60, 200)});
    EXPECT_FALSE(h.find("Paused")->get<Button>()->held) << "dragged off: not pressed";
    frames.frame({mouseMotion(p.x, p.y, 60, -200), mouseButton(SDL_MOUSEBUTTONUP, p.x, p.y)});
    EXPECT_TRUE(GameManager::Instance->isPaused);
    EXPECT_EQ(h.world().timeScale(), 0.0f);
    EXPECT_EQ(planeAt(h), before) << "the press on the button moved no aircraft";
    frames.frame({key(SDL_KEYDOWN, SDLK_TAB)});
    EXPECT_EQ(frames.input.widgets().focus(), h.find("Resume")->get<Button>()->id())
        << "the panel that is up keeps the focus";
    // Escape presses the pause panel's resume button.
    frames.frame({key(SDL_KEYDOWN, SDLK_ESCAPE)});
    EXPECT_FALSE(GameManager::Instance->isPaused);
    EXPECT_EQ(h.world().timeScale(), 1.0f);
    // Escape during play presses the visible pause button.
    frames.frame({key(SDL_KEYDOWN, SDLK_ESCAPE)});
    EXPECT_TRUE(GameManager::Instance->isPaused);
}

TEST(WindowInput, LosingTheWindowFocusPausesTheLevelOnce) {
    startSdl();
    Harness h{scenes::registerAll, "Level"};
    WindowFrames frames(h, ScreenLayout::fit(360, 640));
    h.step(10);
    frames.frame({focusLost()});
    EXPECT_TRUE(GameManager::Instance->isPaused);
    int pauses = h.find("Sounds")->transform().findChild("pause")->get<AudioSource>()->playCount();
    frames.frame({focusLost()});
    EXPECT_EQ(h.find("Sounds")->transform().findChild("pause")->get<AudioSource>()->playCount(), pauses)
        << "already paused: not pressed again";
}

TEST(WindowInput, KeyboardAloneWorksTheGameOverPanel) {
    startSdl();
    Harness h{scenes::registerAll, "Level"};
    WindowFrames frames(h, ScreenLayout::fit(360, 640));
    h.step(10);
    Player::Instance->liveScoreValue = 0;
    h.stepSeconds(1);
    if (h.find("RateBox")) frames.frame({key(SDL_KEYDOWN, SDLK_ESCAPE)}); // "Later"
    h.step();
    ASSERT_NE(h.find("GameOverPanel"), nullptr);
    frames.frame({});
    EXPECT_FALSE(frames.input.widgets().keysSteer(h.world())) << "no aircraft: arrows move the focus";
    frames.frame({key(SDL_KEYDOWN, SDLK_TAB)});
    EXPECT_EQ(frames.input.widgets().focus(), h.find("Continue01GemButton")->get<Button>()->id())
        << "the first button in reading order";
    frames.frame({key(SDL_KEYDOWN, SDLK_DOWN)});
    EXPECT_EQ(frames.input.widgets().focus(), h.find("DoubleCoins")->get<Button>()->id());
    frames.frame({key(SDL_KEYDOWN, SDLK_DOWN)});
    EXPECT_EQ(frames.input.widgets().focus(), h.find("Restart")->get<Button>()->id()) << "the next row down";
    frames.frame({key(SDL_KEYDOWN, SDLK_RIGHT)});
    EXPECT_EQ(frames.input.widgets().focus(), h.find("MainMenuGameOverPanel")->get<Button>()->id());
    frames.frame({key(SDL_KEYDOWN, SDLK_LEFT)});
    ASSERT_EQ(frames.input.widgets().focus(), h.find("Restart")->get<Button>()->id());
    int loads = h.world().scenesLoaded();
    frames.frame({key(SDL_KEYDOWN, SDLK_RETURN)});
    h.stepSeconds(1);
    EXPECT_GT(h.world().scenesLoaded(), loads) << "Restart reloads the level";
    EXPECT_EQ(h.world().sceneName(), "Level");
}

namespace {

SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y, float dx = 0, float dy = 0) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.dx = dx;
    e.tfinger.dy = dy;
    return e;
}

/// The mouse event SDL makes up from a touch.
SDL_Event touchMouse(SDL_Event e) {
    if (e.type == SDL_MOUSEMOTION)
        e.motion.which = SDL_TOUCH_MOUSEID;
    else
        e.button.which = SDL_TOUCH_MOUSEID;
    return e;
}

} // namespace

// A phone's finger (SDL's finger events, fractions of the window) steers exactly as the mouse
// does, at a canvas of any size and letterboxing: the drag of the same window pixels moves the
// plane the same. A second finger never steers, the mouse events SDL makes up from the touch are
// not counted again, and a touch that starts in the letterbox bars does nothing.
TEST(WindowInput, AFingerSteersAsTheMouseAndOnlyTheFirstOne) {
    startSdl();
    struct Case {
        int width, height;
    };
    for (Case c : {Case{360, 640}, {1080, 1920}, {412, 915}, {1000, 640}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " canvas");
        const float w = float(c.width), h = float(c.height);
        const ScreenLayout layout = ScreenLayout::fit(c.width, c.height);
        Harness byFinger{scenes::registerAll, "Level"}, byMouse{scenes::registerAll, "Level"};
        byFinger.device().screen = byMouse.device().screen = deviceScreen;
        WindowFrames fingers(byFinger, layout), mouse(byMouse, layout);
        fingers.size = mouse.size = Vec2{w, h};
        byFinger.step(30);
        byMouse.step(30);
        const int x0 = layout.x + layout.width / 2, y0 = layout.y + layout.height * 3 / 4;
        fingers.frame({finger(SDL_FINGERDOWN, 7, float(x0) / w, float(y0) / h),
                       touchMouse(mouseButton(SDL_MOUSEBUTTONDOWN, x0, y0))});
        mouse.frame({mouseButton(SDL_MOUSEBUTTONDOWN, x0, y0)});
        int x = x0, y = y0;
        for (int i = 0; i < 10; ++i) {
            const int dx = 6, dy = -4;
            x += dx;
            y += dy;
            fingers.frame({finger(SDL_FINGERMOTION, 7, float(x) / w, float(y) / h, float(dx) / w, float(dy) / h),
                           touchMouse(mouseMotion(x, y, dx, dy)),
                           // a second finger down and dragged the other way changes nothing
                           finger(i == 0 ? SDL_FINGERDOWN : SDL_FINGERMOTION, 8, 0.2f, 0.3f, -0.05f, 0.05f)});
            mouse.frame({mouseMotion(x, y, dx, dy)});
            ASSERT_LT(glm::length(planeAt(byFinger) - planeAt(byMouse)), 1e-4f) << "frame " << i;
        }
        fingers.frame({finger(SDL_FINGERUP, 8, 0.2f, 0.3f), finger(SDL_FINGERUP, 7, float(x) / w, float(y) / h)});
        mouse.frame({mouseButton(SDL_MOUSEBUTTONUP, x, y)});
        const Vec3 moved = planeAt(byFinger);
        EXPECT_LT(glm::length(moved - planeAt(byMouse)), 1e-4f);
        // 60 window pixels right and 40 up, in world units: 10 units are the screen's height.
        const float unitsPerPixel = 10.0f / float(layout.height);
        EXPECT_NEAR(moved.x, 60 * unitsPerPixel, 1e-3f);
        EXPECT_NEAR(moved.y, -3 + 40 * unitsPerPixel, 1e-3f);

        // The second finger alone, lifted last, is no steering finger either: the next finger is.
        if (layout.x > 0) {
            fingers.frame({finger(SDL_FINGERDOWN, 9, 2 / w, 0.5f)}); // in the left bar
            fingers.frame({finger(SDL_FINGERMOTION, 9, 40 / w, 0.5f, 38 / w, 0)});
            EXPECT_EQ(planeAt(byFinger), moved) << "a touch in the letterbox does nothing";
        }
    }
}

// A finger's tap presses a button as a click does, and moves no aircraft.
TEST(WindowInput, AFingerTapPressesAButton) {
    startSdl();
    Harness h{scenes::registerAll, "Level"};
    const ScreenLayout window = ScreenLayout::fit(360, 640);
    WindowFrames frames(h, window);
    h.step(30);
    const Vec3 before = planeAt(h);
    const SDL_Point p = windowPoint(window, h, "Paused");
    const float fx = float(p.x) / 360, fy = float(p.y) / 640;
    frames.frame({finger(SDL_FINGERDOWN, 3, fx, fy), touchMouse(mouseButton(SDL_MOUSEBUTTONDOWN, p.x, p.y))});
    frames.frame({finger(SDL_FINGERUP, 3, fx, fy), touchMouse(mouseButton(SDL_MOUSEBUTTONUP, p.x, p.y))});
    EXPECT_TRUE(GameManager::Instance->isPaused);
    EXPECT_EQ(h.world().timeScale(), 0.0f);
    EXPECT_EQ(planeAt(h), before);
}
