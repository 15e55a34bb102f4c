// The backgrounds that show the selected map, and the two decorations.
#include "platform/prefs.h"
#include "progress/cam.h"
#include "progress/circle_rotation.h"
#include "tests/menus/menus_fixture.h"

#include <cmath>

using namespace zv;
using zv::testing::MenuRun;

namespace {
// Reads the texture off the renderer's material instead of the stored selection, so the tests
// compare what is drawn. The object must exist, because the result of find is used unchecked.
std::string backgroundMap(MenuRun& run) {
    return run.h.find("Background")->get<MeshRenderer>()->material.texture;
}
} // namespace

TEST(MenuBackground, FollowsASelectionInTheNextFrameWhileARunningLevelKeepsItsMap) {
    MenuRun run("Main Menu", [](Harness& h) {
        // With init already 1 the first-start grant is skipped, so the 600 coins are still there
        // for the purchase.
        h.store().setInt("init", 1);
        h.store().setInt("Coins", 600);
    });
    run.h.step();
    EXPECT_EQ(backgroundMap(run), "map_0");
    run.press("Maps");
    // A side panel comes up 0.15 s after its button, so 0.2 s is enough for the tiles to be on
    // show.
    run.h.stepSeconds(0.2);
    run.press("MapTile1/Buy");
    run.h.step();
    EXPECT_EQ(backgroundMap(run), "map_1") << "the menu shows a new map at once";

    run.press("ClosePanels");
    run.press("PlayGame");
    run.h.step(2);
    ASSERT_EQ(run.world().sceneName(), "Level");
    EXPECT_EQ(backgroundMap(run), "map_1") << "the level starts on the selected map";
    run.store().setInt("SelectedMapsSkin", 2); // a change during the run
    run.h.stepSeconds(1);
    EXPECT_EQ(backgroundMap(run), "map_1") << "a running level keeps its map";
    EXPECT_GT(run.h.find("Background")->get<MeshRenderer>()->material.mainTextureOffset.y, 0.02f)
        << "and scrolls it";
}

TEST(Decorations, TheCircleTurnsAFixedStepPerFrameEvenWhilePausedAndTheCameraStays) {
    Harness h{[](World& w) {
        w.create("Ring").add<CircleRotation>().speed = 2;
        GameObject& camera = w.create("Main Camera");
        camera.transform().setPosition({0.5f, 1, -10});
        camera.add<Cam>();
    }};
    // At time scale 0 a turn multiplied by scaled time would stay at zero, so the ring can pass
    // only by stepping per frame.
    h.world().setTimeScale(0);
    h.step(10);
    const float z = h.find("Ring")->transform().eulerAngles().z;
    // Turning clockwise lowers z: ten steps of 2 give 340 or -20, and either form comes out as 20
    // here.
    EXPECT_NEAR(std::fmod(360.0f - z, 360.0f), 20.0f, 0.01f) << "two degrees clockwise in each of ten frames";
    EXPECT_EQ(h.find("Main Camera")->transform().position(), (Vec3{0.5f, 1, -10}));
}
