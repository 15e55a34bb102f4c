// Scene replacement: when a load happens, what ends with the old scene, what survives, and which
// of two loads in one frame wins.
#include "fixtures.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zvtest;

namespace {

// Leaves a repeating timer and an endless sequence running, so a test can see whether both stop
// when the scene that owns them goes.
class Keeper final : public ComponentOf<Keeper> {
public:
    static inline int classWide = 0; ///< class-wide state crosses scenes
    int ticks = 0;
    void Tick() { ++classWide; }
    // The loop has no exit of its own; it ends when the world drops the suspended sequence
    // together with its component.
    Sequence forever() {
        for (;;) {
            co_await nextFrame();
            journal().push_back("old sequence");
        }
    }
    void start() override {
        invokeRepeating("Tick", 0.1f, 0.1f);
        startSequence(forever());
    }
    Operations operations() const override {
        static const Operation ops[] = {ZV_OP(Keeper, Tick)};
        return ops;
    }
};

// Names serve loadScene() and the numbers 0 to 2 serve loadSceneAsync(). The probes' labels tell
// in the journal which scene a line came from.
void threeScenes(World& w) {
    w.registerScene("Splash", 0, [](World& w) {
        w.create("Keeper").add<Keeper>();
        w.create("SplashThing").add<Probe>("old");
    });
    w.registerScene("Main Menu", 1, [](World& w) { w.create("Menu").add<Probe>("menu"); });
    w.registerScene("Level", 2, [](World& w) { w.create("LevelThing").add<Probe>("level"); });
}

} // namespace

TEST(Scenes, LoadHappensAtTheEndOfTheFrameAndEndsTheOldScene) {
    Harness h{threeScenes, "Splash"};
    h.step(12); // the keeper's timer has fired a few times
    // Static state also carries over from one test to the next, so the checks below compare with
    // snapshots and not with fixed counts.
    const int beforeLoad = Keeper::classWide;
    EXPECT_GT(beforeLoad, 0);
    h.store().setInt("Coins", 42);
    h.world().loadScene("Level");
    EXPECT_EQ(h.world().sceneName(), "Splash") << "nothing changes until the frame ends";
    // Clearing here leaves just the lines of the load frame to compare.
    journal().clear();
    h.step();
    EXPECT_EQ(h.world().sceneName(), "Level");
    EXPECT_EQ(h.world().sceneBuildIndex(), 2);
    EXPECT_EQ(h.find("SplashThing"), nullptr);
    ASSERT_NE(h.find("LevelThing"), nullptr);
    // The old scene ran its last frame in full, then went; the new one woke after it.
    EXPECT_EQ(journal(), (std::vector<std::string>{"old:update", "old sequence", "old:onDisable",
                                                   "old:onDestroy", "level:awake", "level:onEnable"}));
    journal().clear();
    // A second snapshot is needed because the old scene still runs its last frame in full, and the
    // keeper's timer may fire in it.
    const int atLoad = Keeper::classWide;
    h.step(60);
    EXPECT_EQ(Keeper::classWide, atLoad) << "the old scene's timers ended with it";
    EXPECT_TRUE(linesOf("old").empty()) << "and so did its sequences";
    EXPECT_GE(atLoad, beforeLoad) << "class-wide state survives";
    EXPECT_EQ(h.store().getInt("Coins"), 42) << "so does the store";
}

TEST(Scenes, BackgroundLoadByNumber) {
    Harness h{threeScenes, "Splash"};
    h.world().loadSceneAsync(1);
    h.step();
    EXPECT_EQ(h.world().sceneName(), "Main Menu");
    // The first scene counts too: Splash and Main Menu make 2.
    EXPECT_EQ(h.world().scenesLoaded(), 2);
}

TEST(Scenes, ANamedLoadWinsOverABackgroundLoadInTheSameFrameWhateverTheOrder) {
    // Each order gets a fresh harness, so the second round starts from Splash with no load
    // pending.
    for (bool namedFirst : {true, false}) {
        Harness h{threeScenes, "Splash"};
        if (namedFirst) {
            h.world().loadScene("Level");
            h.world().loadSceneAsync(1);
        } else {
            h.world().loadSceneAsync(1);
            h.world().loadScene("Level");
        }
        h.step();
        EXPECT_EQ(h.world().sceneName(), "Level") << (namedFirst ? "named first" : "named second");
        EXPECT_EQ(h.world().scenesLoaded(), 2) << "only one load happens";
        // A second frame would bring up Main Menu if the losing load had been put off.
        h.step();
        EXPECT_EQ(h.world().sceneName(), "Level") << "the losing load is dropped, not kept for later";
    }
}

// Between two loads by name the later call replaces the earlier one, unlike a named and a
// background load, where the order does not matter.
TEST(Scenes, TheLastNamedLoadOfAFrameWins) {
    Harness h{threeScenes, "Splash"};
    h.world().loadScene("Main Menu");
    h.world().loadScene("Level");
    h.step();
    EXPECT_EQ(h.world().sceneName(), "Level");
}

TEST(Scenes, UnknownScenesAreLoggedAndIgnored) {
    Harness h{threeScenes, "Splash"};
    h.world().loadScene("Nowhere");
    // Just 0 to 2 are registered. Both kinds of load must put what was asked for in the log and
    // leave the current scene running.
    h.world().loadSceneAsync(9);
    h.step();
    EXPECT_EQ(h.world().sceneName(), "Splash");
    EXPECT_TRUE(h.log().contains("Nowhere", Log::Level::Error));
    EXPECT_TRUE(h.log().contains("9", Log::Level::Error));
}

TEST(Scenes, ReloadingTheSameSceneBuildsItAfresh) {
    Harness h{threeScenes, "Level"};
    // The reference is taken to the old object itself. Both builds use the same name, so finding
    // "LevelThing" again would not prove that it is a new one.
    Ref<GameObject> first = h.find("LevelThing");
    h.world().loadScene("Level");
    h.step();
    EXPECT_FALSE(first.alive());
    ASSERT_NE(h.find("LevelThing"), nullptr);
    EXPECT_EQ(h.world().sceneObjects().size(), 1u);
}

TEST(Scenes, ObjectsMadeWhileTheOldSceneGoesGoWithIt) {
    class Litter final : public ComponentOf<Litter> {
    public:
        // This hook runs while the old scene is being taken down, when a new object could easily
        // slip into the next scene.
        void onDestroy() override { world().create("Litter"); }
    };
    Harness h{[](World& w) {
                  w.registerScene("A", 0, [](World& w) { w.create("Litterbug").add<Litter>(); });
                  w.registerScene("B", 1, [](World& w) { w.create("Clean"); });
              },
              "A"};
    h.world().loadScene("B");
    h.step();
    EXPECT_EQ(h.world().findIncludingInactive("Litter"), nullptr);
    // The one object is "Clean"; a leftover would make it 2.
    EXPECT_EQ(h.world().sceneObjects().size(), 1u);
}

namespace {
/// Makes another of itself whenever it is destroyed, and runs a timer from its first moment.
class Breeder final : public ComponentOf<Breeder> {
public:
    int ticks = 0;
    void awake() override { invokeRepeating("Tick", 0.1f, 0.1f); }
    void onDestroy() override { world().create("Breeder").add<Breeder>(); }
    void Tick() { ++ticks; }
    Operations operations() const override {
        static const Operation ops[] = {ZV_OP(Breeder, Tick)};
        return ops;
    }
};
} // namespace

TEST(Scenes, AnObjectThatOutlivesTheOldSceneLosesItsTimersCleanly) {
    // A hook that makes objects forever is cut off after a few rounds, so the last one made
    // outlives its scene. Its timers ended with the old scene; asking about them, cancelling them
    // and starting new ones must all work.
    Harness h{[](World& w) {
                  w.registerScene("Old", 0, [](World& m) { m.create("Breeder").add<Breeder>(); });
                  w.registerScene("New", 1, [](World& m) { m.create("Plain"); });
              },
              "Old"};
    // Three frames are 0.05 s, so the 0.1 s timer is still waiting when the scene is replaced.
    h.step(3);
    h.world().loadScene("New");
    h.step();
    GameObject* survivor = h.world().findIncludingInactive("Breeder");
    ASSERT_NE(survivor, nullptr);
    Breeder& b = *survivor->get<Breeder>();
    EXPECT_FALSE(b.isInvoking("Tick"));
    b.cancelInvoke("Tick");
    const int before = b.ticks;
    // Half a second is room for several periods of 0.1 s, so a timer that had survived would show
    // in the count.
    h.stepSeconds(0.5);
    EXPECT_EQ(b.ticks, before) << "no timer of the old scene fires";
    b.invoke("Tick", 0.1f);
    EXPECT_TRUE(b.isInvoking("Tick"));
    // 0.2 s passes the due time with room to spare, yet the count rises by one, since invoke()
    // does not repeat.
    h.stepSeconds(0.2);
    EXPECT_EQ(b.ticks, before + 1);
}
