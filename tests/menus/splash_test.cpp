// The splash and the loader: the splash's timing, the two loads it asks for, the spinning box and
// the loader's single instance.
#include "menus/level_loader.h"
#include "menus/splash_box_rotate.h"
#include "tests/menus/menus_fixture.h"

#include <cmath>

using namespace zv;
using zv::testing::MenuRun;

TEST(Splash, ShowsItsPanelFromTheFirstFrameAndMovesOnAfterFourAndAHalfSeconds) {
    MenuRun run("Splash");
    run.h.step();
    EXPECT_TRUE(run.active("SplashScreen"));
    EXPECT_FALSE(run.active("LoadingScreen"));
    // The splash starts in the first frame, so its wait ends 4.5 s after that frame.
    run.h.step(269);
    EXPECT_EQ(run.world().sceneName(), "Splash");
    EXPECT_FALSE(run.active("LoadingScreen"));
    run.h.step();
    EXPECT_EQ(run.world().sceneName(), "Main Menu");
    EXPECT_GE(run.world().time().time, 4.5 + 1.0 / 60 - 1e-6);
}

TEST(Splash, WaitsInGameTimeAndAsksForTheBackgroundLoadOfSceneOneAsWell) {
    // With no "Main Menu" to load, the background load of scene 1 is the one that takes effect.
    Harness h{[](World& w) {
                  w.registerScene("Splash", 0, [](World& w) { scenes::splash(w, {}); });
                  w.registerScene("Level", 1, scenes::levelWithoutEnemies);
              },
              "Splash"};
    h.step();
    h.world().setTimeScale(0);
    h.stepSeconds(10);
    EXPECT_EQ(h.world().sceneName(), "Splash") << "a still clock holds the splash";
    h.world().setTimeScale(1);
    h.stepSeconds(4.6);
    EXPECT_EQ(h.world().sceneName(), "Level");
    EXPECT_TRUE(h.log().contains("Main Menu", Log::Level::Error)) << "the named load was asked for too";
}

TEST(LevelLoader, ShowsTheLoadingPanelInTheFrameOfTheRequest) {
    MenuRun run;
    run.h.step();
    EXPECT_FALSE(run.active("LoadingScreen"));
    LevelLoader::Instance->LoadLevel(1);
    EXPECT_TRUE(run.active("LoadingScreen"));
    run.h.step();
    EXPECT_EQ(run.world().sceneName(), "Level");
}

TEST(LevelLoader, ASecondLoaderDoesNotTakeOverFromALiveOne) {
    Harness h{[](World& w) {
        w.create("First").add<LevelLoader>();
        w.create("Second").add<LevelLoader>();
    }};
    EXPECT_EQ(&LevelLoader::Instance->object(), h.world().findIncludingInactive("First"));
    h.world().destroy(*h.world().findIncludingInactive("First"));
    h.step();
    h.world().create("Third").add<LevelLoader>();
    EXPECT_EQ(&LevelLoader::Instance->object(), h.world().findIncludingInactive("Third"))
        << "once the first is gone the next one made takes over";
}

TEST(SplashBoxRotate, TurnsAtItsSpeedWhateverTheFrameRateAndNotWithoutTime) {
    struct Case {
        double frameTime;
        float timeScale;
        float turned; ///< degrees clockwise after one second
    };
    for (auto [frameTime, timeScale, turned] :
         {Case{1.0 / 60, 1, 100}, {1.0 / 30, 1, 100}, {1.0 / 60, 0, 0}}) {
        HarnessOptions o;
        o.frameTime = frameTime;
        Harness h{[](World& w) { w.create("Box").add<SplashBoxRotate>(); }, o};
        h.world().setTimeScale(timeScale);
        h.step(); // the time scale applies from the next frame
        const float before = h.find("Box")->transform().eulerAngles().z;
        h.stepSeconds(1.0);
        const float after = h.find("Box")->transform().eulerAngles().z;
        const float clockwise = std::fmod(before - after + 360.0f, 360.0f);
        EXPECT_NEAR(clockwise, turned, 0.01f) << "frame time " << frameTime << ", time scale " << timeScale;
    }
}
