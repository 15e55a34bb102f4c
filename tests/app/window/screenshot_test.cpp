// Screenshots of the level taken headless: what must be on them is checked on the pixels.
#include "tests/app/window/window_fixture.h"

#include "app/window/screen_layout.h"
#include "platform/png.h"
#include "player/player.h"

#include <cstdio>
#include <filesystem>
#include <string>

using namespace zv;
using namespace zv::testing;

namespace {

// What `file` says about a path ("" when the tool is missing).
std::string fileTool(const std::string& path) {
    std::string out;
    // The shell's command -v exits with 0 only when it finds the tool; otherwise the empty string
    // is returned and the caller skips its check.
    if (std::system("command -v file >/dev/null 2>&1") != 0) return out;
    FILE* p = popen(("file -b '" + path + "'").c_str(), "r");
    if (!p) return out;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

// Writes the frame, reads it back and checks it is the same picture and a real PNG.
void expectPngRoundTrip(const RgbImage& frame, const std::string& path) {
    // A failed ASSERT leaves only this helper, and the test that called it goes on.
    ASSERT_TRUE(writePng(frame, path));
    RgbImage back;
    ASSERT_TRUE(readPng(path, back));
    EXPECT_EQ(back.width, 360);
    EXPECT_EQ(back.height, 640);
    EXPECT_EQ(back.pixels, frame.pixels);
    std::string kind = fileTool(path);
    if (!kind.empty()) {
        EXPECT_NE(kind.find("PNG image data, 360 x 640"), std::string::npos) << kind;
    }
}

// The box a sprite should cover on the 360 x 640 canvas, at 64 canvas units a world unit, hence 32
// for half a size. A 1 x 1 sprite centred at canvas (180, 512) gives {148, 480, 64, 64}. It uses a
// default layout and camera and ignores any turn, so it fits only a view that matches those. The
// object must have a SpriteRenderer.
Rect spriteCanvasRect(const GameObject& o) {
    auto* s = o.get<SpriteRenderer>();
    Vec3 p = o.transform().position();
    Vec2 c = app::ScreenLayout{}.worldToCanvas({p.x, p.y}, Camera{});
    return Rect{c.x - s->size.x * 32, c.y - s->size.y * 32, s->size.x * 64, s->size.y * 64};
}

} // namespace

TEST(LevelScreenshot, AtFiveSecondsShowsThePlaneInItsBoxTheScoreAndTheHud) {
    DrawnLevel level;
    level.harness->stepSeconds(5);
    GameObject* plane = level.harness->find("Player");
    ASSERT_NE(plane, nullptr);
    Vec3 p = plane->transform().position();
    EXPECT_LE(std::abs(p.x), 2.0f);
    EXPECT_LE(std::abs(p.y), 3.5f);

    // The plane is drawn where it is, and nowhere else.
    auto* sprite = plane->get<SpriteRenderer>();
    Rect box = spriteCanvasRect(*plane);
    // The colour is copied before anything is hidden, because hide overwrites the alpha and show
    // needs the old value to put back.
    Color c = sprite->color;
    auto hide = [&] { sprite->color.a = 0; };
    auto show = [&] { sprite->color = c; };
    int inBox = level.drawnBy(box, hide, show);
    // For a 64 x 64 box of 4096 pixels the bound is 614.
    EXPECT_GT(inBox, int(box.width * box.height * 0.15f)) << "the plane fills a good part of its box";
    // The same count over the whole picture can equal the count in the box only if no pixel
    // outside it changed.
    EXPECT_EQ(level.drawnBy({0, 0, 360, 640}, hide, show), inBox) << "nothing of it outside its box";

    // The score label shows the score, and its text is on the picture.
    GameObject* score = level.harness->find("ScoreDisplayAtLevel");
    ASSERT_NE(score, nullptr);
    EXPECT_FALSE(score->get<Text>()->text.empty());
    EXPECT_GT(level.drawnWidget(*score), 20);
    for (const char* hud : {"TimerText", "Paused", "PlayerHealth", "Heart"})
        EXPECT_GT(level.drawnWidget(*level.harness->find(hud)), 20) << hud;

    RgbImage frame = level.draw();
    expectPngRoundTrip(frame, level.harness->dataDir() + "/level-5s.png");
    // An extra copy for looking at, kept only when the variable is set; the result of this write
    // is not checked.
    if (const char* dir = std::getenv("ZELVORA_SCREENSHOT_DIR"))
        writePng(frame, std::string(dir) + "/level-5s.png");
}

TEST(LevelScreenshot, GameOverPanelShowsItsButtons) {
    DrawnLevel level;
    level.harness->stepSeconds(2);
    // Setting this to 0 ends the game, and the second of steps that follows gives the panel time
    // to come up.
    Player::Instance->liveScoreValue = 0;
    level.harness->stepSeconds(1);
    // The rate box does not have to appear. When it does, it is dismissed first, and the step
    // after it lets the game-over panel follow.
    if (level.harness->find("RateBox")) {
        ASSERT_TRUE(level.harness->press("Later"));
    }
    level.harness->step();
    GameObject* panel = level.harness->find("GameOverPanel");
    ASSERT_NE(panel, nullptr) << "the game-over panel is up";
    EXPECT_EQ(level.harness->find("Player"), nullptr);
    for (const char* b :
         {"Continue01GemButton", "DoubleCoins", "Restart", "MainMenuGameOverPanel", "ShareScore"}) {
        GameObject* button = level.harness->find(b);
        ASSERT_NE(button, nullptr) << b;
        Rect r = button->get<Widget>()->canvasRect();
        // A 100 x 50 button would need more than 2000 of its 5000 pixels to come from the button
        // itself.
        EXPECT_GT(level.drawnWidget(*button), int(r.width * r.height * 0.4f))
            << b << " is drawn over its area";
    }
    // The caption of a button is drawn on it.
    GameObject* caption = findByPath(level.harness->world(), "Restart/Caption");
    ASSERT_NE(caption, nullptr);
    EXPECT_GT(level.drawnWidget(*caption), 30);
    RgbImage frame = level.draw();
    expectPngRoundTrip(frame, level.harness->dataDir() + "/game-over.png");
    if (const char* dir = std::getenv("ZELVORA_SCREENSHOT_DIR"))
        writePng(frame, std::string(dir) + "/game-over.png");
}

TEST(LevelScreenshot, ReadPixelsScalesFromALargerPicture) {
    startSdl();
    Harness h{scenes::registerAll, "Level"};
    // Twice the harness's device screen each way, so that reading in device pixels has to scale.
    auto big = app::makeOffscreen(720, 1280);
    h.world().setRenderer(big);
    h.stepSeconds(1);
    RgbImage small;
    // The device screen is 360 x 640: that rectangle is the whole 720 x 1280 picture, halved.
    ASSERT_TRUE(big->readPixels(0, 0, 360, 640, small));
    EXPECT_EQ(small.width, 360);
    EXPECT_EQ(small.height, 640);
    const SDL_Surface* s = big->picture();
    // Each small pixel must equal the big one at twice its coordinates, (180, 320) against (360,
    // 640), with no blending of neighbours. The pitch is in bytes, so a quarter of it is the row
    // length in 32-bit pixels, which may be more than the width.
    for (auto [x, y] : {std::pair{180, 320}, {10, 30}, {300, 600}}) {
        Uint32 argb =
            static_cast<const Uint32*>(s->pixels)[size_t(2 * y) * size_t(s->pitch / 4) + size_t(2 * x)];
        const uint8_t* rgb = &small.pixels[size_t(y * 360 + x) * 3];
        // Red sits in bits 16 to 23, green in 8 to 15 and blue in the lowest eight, while the
        // small picture stores them as separate bytes in that order.
        EXPECT_EQ(rgb[0], (argb >> 16) & 0xff) << x << "," << y;
        EXPECT_EQ(rgb[1], (argb >> 8) & 0xff);
        EXPECT_EQ(rgb[2], argb & 0xff);
    }
    // The rectangle is measured in device pixels, so the picture's own size is already too large
    // and the call must return false.
    EXPECT_FALSE(big->readPixels(0, 0, 720, 1280, small)) << "beyond the device screen";
}
