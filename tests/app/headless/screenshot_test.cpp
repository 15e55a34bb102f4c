// Screenshots from a script: the frame of the action is drawn by an off-screen renderer of the
// device's screen size and saved as PNG; other frames are not drawn.
#include "app/front_ends.h"
#include "app/headless/runner.h"
#include "level/game_manager.h"
#include "platform/png.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "scenes/game_settings.h"
#include "scenes/scenes.h"
#include "tests/app/headless/runner_support.h"

using namespace zv;
using namespace zv::test;

namespace {

/// Paints the whole picture one colour that encodes the frame it drew.
class FramePainter final : public Renderer {
public:
    static inline int made = 0, drawn = 0;
    int width, height;
    uint8_t frame = 0;
    FramePainter(int w, int h) : width(w), height(h) { ++made; }
    void render(const World& world) override {
        ++drawn;
        frame = uint8_t(world.time().frameCount);
    }
    bool readPixels(int, int, int w, int h, RgbImage& into) override {
        into.resize(w, h);
        for (size_t i = 0; i < into.pixels.size(); i += 3) into.pixels[i] = frame;
        return true;
    }
};

std::shared_ptr<Renderer> makePainter(int w, int h) { return std::make_shared<FramePainter>(w, h); }

/// The level with a button that shares the score, pressed by `share.jsonl` half a second in.
app::SceneSet levelWithAShareButton() {
    return app::SceneSet{[](World& w, const scenes::GameSettings& settings) {
                             w.registerScene("Level", 0, [settings](World& world) {
                                 scenes::level(world, settings);
                                 GameManager* manager = world.find("GameManager")->get<GameManager>();
                                 world.create("ShareNow").add<Button>().bind(*manager, "ShareScore");
                             });
                         },
                         "Level"};
}

class RunnerScreenshot : public RunnerTest {
protected:
    void TearDown() override {
        app::setOffscreenRendererFactory(previous_);
        RunnerTest::TearDown();
    }
    app::HeadlessResult run(const std::string& script) {
        app::HeadlessOptions o;
        o.seconds = 1;
        o.dataDir = path("data");
        o.scriptPath = write("script.jsonl", script);
        return app::runHeadless(o, app::SceneSet{[](World& w, const scenes::GameSettings&) {
                                                     w.registerScene("Empty", 0, [](World&) {});
                                                 },
                                                 "Empty"});
    }
    app::RendererFactory previous_ = app::offscreenRendererFactory();
};

} // namespace

TEST_F(RunnerScreenshot, DrawsOnlyTheActionsFrameAtScreenSize) {
    app::setOffscreenRendererFactory(&makePainter);
    FramePainter::made = FramePainter::drawn = 0;
    std::string shot = path("shot.png");
    auto result = run(R"({"at":0.5,"do":"screenshot","file":")" + shot + R"("})");
    ASSERT_EQ(result.status, 0) << result.error;
    EXPECT_EQ(FramePainter::made, 1);
    EXPECT_EQ(FramePainter::drawn, 1);
    RgbImage image;
    ASSERT_TRUE(readPng(shot, image));
    EXPECT_EQ(image.width, 1125);
    EXPECT_EQ(image.height, 2000);
    EXPECT_EQ(image.pixels[0], 30) << "the picture of frame 30";
}

// Headless, the score picture is drawn too: the frame the game reads is drawn then, at the phone
// screen's size, and no other frame is.
TEST_F(RunnerScreenshot, TheScorePictureIsDrawnForTheFrameItIsTakenIn) {
    app::setOffscreenRendererFactory(&makePainter);
    FramePainter::made = FramePainter::drawn = 0;
    app::HeadlessOptions o;
    o.seconds = 1;
    o.dataDir = path("data");
    o.scriptPath = write("share.jsonl", R"({"at":0.5,"do":"press","object":"ShareNow"})");
    auto result = app::runHeadless(o, levelWithAShareButton());
    ASSERT_EQ(result.status, 0) << result.error;
    EXPECT_EQ(FramePainter::made, 1);
    EXPECT_EQ(FramePainter::drawn, 1);
    RgbImage image;
    ASSERT_TRUE(readPng(path("data") + "/cache/Zelvora.png", image));
    EXPECT_EQ(image.width, 1125);
    EXPECT_EQ(image.height, 2000);
    EXPECT_EQ(image.pixels[0], 30) << "the picture of the frame of the press";
}

// Without --data-dir the picture is a cache file of the player's: $XDG_CACHE_HOME/zelvora, else
// ~/.cache/zelvora; never in the data folder.
TEST_F(RunnerScreenshot, TheScorePictureGoesToThePlayersCacheFolder) {
    app::setOffscreenRendererFactory(&makePainter);
    struct Case {
        const char* cacheHome; ///< XDG_CACHE_HOME under the test folder, or nullptr: unset
        const char* picture;   ///< under the test folder
    };
    for (const Case c :
         {Case{nullptr, "home/.cache/zelvora/Zelvora.png"}, Case{"xc", "xc/zelvora/Zelvora.png"}}) {
        std::vector<std::pair<std::string, std::string>> env;
        if (c.cacheHome) env.emplace_back("XDG_CACHE_HOME", path(c.cacheHome));
        UserEnvironment user(path("home"), env);
        app::HeadlessOptions o;
        o.seconds = 1;
        o.offline = true;
        o.scriptPath = write("share.jsonl", R"({"at":0.5,"do":"press","object":"ShareNow"})");
        auto result = app::runHeadless(o, levelWithAShareButton());
        ASSERT_EQ(result.status, 0) << result.error;
        EXPECT_TRUE(std::filesystem::exists(path(c.picture))) << c.picture;
        EXPECT_FALSE(std::filesystem::exists(path("home/.local/share/zelvora/cache"))) << c.picture;
    }
}

TEST_F(RunnerScreenshot, WithoutARendererTheScriptIsRefusedBeforeTheRun) {
    app::setOffscreenRendererFactory(nullptr);
    auto result = run("{\"at\":0,\"do\":\"quit\"}\n{\"at\":0.5,\"do\":\"screenshot\",\"file\":\"x.png\"}");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.error.find("script.jsonl:2: field \"do\""), std::string::npos) << result.error;
    EXPECT_FALSE(storeExists(path("data")));
}

TEST_F(RunnerScreenshot, AFolderThatIsNotThereIsRefusedBeforeTheRun) {
    app::setOffscreenRendererFactory(&makePainter);
    auto result = run(R"({"at":0.5,"do":"screenshot","file":")" + path("nowhere/shot.png") + R"("})");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.error.find("script.jsonl:1: field \"file\""), std::string::npos) << result.error;
}
