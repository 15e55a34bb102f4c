// What the renderer does with the scene's pieces: scrolling textures, sprite tint and turn, the
// looks of a button.
#include "tests/app/window/window_fixture.h"

#include "online/backend_manager.h"
#include "services/backend_requests.h"

#include <string>
#include <vector>

using namespace zv;
using namespace zv::testing;

namespace {

// Draws small scenes offscreen at 360 x 640 and compares pixels between pictures. Drawn builds the
// scene, attaches the renderer and steps the world once; draw() then renders without stepping, so
// whatever differs between two pictures comes from what the test changed in between. The tests
// hold references to the scene's components and change them directly from one draw to the next.
struct Drawn {
    explicit Drawn(SceneBuilder build) : h(std::move(build)) {
        renderer = app::makeOffscreen(360, 640);
        h.world().setRenderer(renderer);
        h.step();
    }
    RgbImage draw() {
        renderer->render(h.world());
        return frameOf(*renderer);
    }
    const uint8_t* at(const RgbImage& img, int x, int y) {
        // Three bytes a pixel, row by row: (180, 320) in a 360-wide picture starts at byte (320 *
        // 360 + 180) * 3 = 346140. The pointer is valid only as long as img is.
        return &img.pixels[size_t(y * img.width + x) * 3];
    }
    Harness h;
    std::shared_ptr<app::OffscreenRenderer> renderer;
};

} // namespace

// The background mesh is 6 x 10 units: its 512-pixel square texture tiles at 384 x 384 screen
// pixels. An offset of a quarter texture slides the picture 96 pixels down the screen.
TEST(Render, AGrowingTextureOffsetSlidesTheBackgroundDown) {
    startSdl();
    Drawn d{[](World& w) {
        auto& m = w.create("Background").add<MeshRenderer>();
        m.material.texture = "map_2";
        m.size = {6, 10};
    }};
    RgbImage before = d.draw();
    // On a repeating texture 1.25 looks the same as 0.25, so this also checks that whole turns of
    // the texture drop out.
    d.h.find("Background")->get<MeshRenderer>()->material.mainTextureOffset.y = 1.25f;
    RgbImage after = d.draw();
    int same = 0, checked = 0;
    // Rows start at 150 so that y - 96 stays inside the picture. The grid has 50 x 27 = 1350
    // points, of which more than 1215 must match.
    for (int y = 150; y < 500; y += 7)
        for (int x = 10; x < 350; x += 13) {
            ++checked;
            const uint8_t *a = d.at(after, x, y), *b = d.at(before, x, y - 96);
            same += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 12;
        }
    EXPECT_GT(same, checked * 9 / 10);
    EXPECT_GT(changedPixels(before, after), 360 * 640 / 4) << "and it did move";
}

TEST(Render, SpritesTakeTheirTintAlphaAndTurn) {
    startSdl();
    Drawn d{[](World& w) {
        auto& s = w.create("Coin").add<SpriteRenderer>();
        s.sprite.name = "coin";
        s.size = {2, 2};
    }};
    auto& s = *d.h.find("Coin")->get<SpriteRenderer>();
    RgbImage plain = d.draw();
    const uint8_t* centre = d.at(plain, 180, 320);
    EXPECT_GT(centre[0], 150) << "a golden coin";
    s.color = {0, 0, 1, 1};
    RgbImage blue = d.draw();
    EXPECT_LT(d.at(blue, 180, 320)[0], 20) << "tinted blue: no red left";
    GameObject& coin = *d.h.find("Coin");
    coin.setActive(false);
    RgbImage none = d.draw();
    // The coin has to be active again here, or the next picture would be empty whatever its alpha.
    coin.setActive(true);
    s.color = {1, 1, 1, 0};
    EXPECT_EQ(changedPixels(d.draw(), none), 0) << "fully transparent draws nothing";
    // With the colour back to plain white, only the turn can make the picture differ from the
    // first one.
    s.color = {1, 1, 1, 1};
    coin.transform().setEulerAngles({0, 0, 90});
    EXPECT_GT(changedPixels(plain, d.draw()), 100) << "a quarter turn moves the star's points";
}

TEST(Render, ButtonsLookPressedWhileHeldAndGreyWhenDisabled) {
    startSdl();
    Drawn d{[](World& w) {
        auto& b = w.create("Play").add<Button>();
        b.size = {200, 60};
        b.color = {0.1f, 0.7f, 0.2f, 1};
    }};
    auto& b = *d.h.find("Play")->get<Button>();
    RgbImage up = d.draw();
    b.held = true;
    RgbImage held = d.draw();
    // Released first, so that the third picture shows the disabled look alone.
    b.held = false;
    b.interactable = false;
    RgbImage disabled = d.draw();
    const uint8_t *u = d.at(up, 120, 320), *h = d.at(held, 120, 320), *g = d.at(disabled, 120, 320);
    EXPECT_GT(u[1], u[0] + 60) << "green";
    EXPECT_LT(h[1], u[1] - 20) << "darker while held";
    EXPECT_LT(std::abs(g[1] - g[0]), 40) << "grey when it cannot be pressed";
}

// The longest name the service takes, in its widest letters, stays inside its cell on every row of
// the menu's and the level's top ten: it neither covers the score nor leaves the window.
TEST(Render, TheLongestNameStaysInItsCellOnEveryBoardRow) {
    for (const char* scene : {"Main Menu", "Level"}) {
        startSdl();
        Harness h{scenes::registerAll, scene};
        auto renderer = app::makeOffscreen(360, 640);
        h.world().setRenderer(renderer);
        h.stepSeconds(1);
        h.world().findIncludingInactive("LeaderboardWindow")->setActive(true);
        LeaderboardResult board;
        for (int i = 0; i < 10; ++i)
            board.Leaderboard.push_back({i, "p" + std::to_string(i), std::string(longestDisplayName, 'W'), 9000 - i});
        BackendManager::instance->OnLeaderboardGet(board);
        h.step();
        std::vector<Text*> names;
        for (Text* t : h.world().findIncludingInactive("LeaderboardWindow")->getAllInChildren<Text>())
            if (t->object().name() == "Name" && !t->text.empty()) names.push_back(t);
        ASSERT_EQ(names.size(), 10u) << scene;
        auto drawn = [&] {
            renderer->render(h.world());
            return frameOf(*renderer);
        };
        const RgbImage full = drawn();
        for (Text* t : names) t->text.clear();
        const RgbImage none = drawn();
        int inCells = 0;
        for (Text* t : names) {
            Rect cell = t->canvasRect(); // with the light text's dark outline around it
            cell = {cell.x - 2, cell.y - 2, cell.width + 4, cell.height + 4};
            const int inCell = changedPixels(full, none, cell);
            EXPECT_GT(inCell, 50) << scene << ": the name is drawn";
            inCells += inCell;
        }
        EXPECT_EQ(changedPixels(full, none), inCells) << scene << ": a name is drawn outside its cell";
    }
}
