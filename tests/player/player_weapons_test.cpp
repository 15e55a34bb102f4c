// The seven weapon levels: volleys, muzzle order, upgrade pickups and the switch by tag.
#include "tests/level/level_fixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zv;
using zv::testing::LevelRun;

namespace {
/// Records every clone the world makes.
struct CloneLog final : WorldObserver {
    struct Entry {
        std::string name;
        Vec3 position;
        uint64_t frame;
    };
    World* world = nullptr;
    std::vector<Entry> clones;
    void cloned(const GameObject& templ, const GameObject& clone) override {
        // The frame number is kept so that clones of one frame can later be grouped into a volley.
        clones.push_back({templ.name(), clone.transform().position(), world->time().frameCount});
    }
    /// Bullet positions of the latest frame that fired, in cloning order.
    std::vector<Vec3> lastVolley() const {
        // The first pass leaves the frame of the last bullet logged, and the second collects the
        // bullets of that frame. Clones are logged in time order, so the last match is also the
        // latest. Without any bullet the result is empty.
        std::vector<Vec3> out;
        uint64_t frame = 0;
        for (const Entry& e : clones)
            if (e.name == "PlayerBullet") frame = e.frame;
        for (const Entry& e : clones)
            if (e.name == "PlayerBullet" && e.frame == frame) out.push_back(e.position);
        return out;
    }
};

// A level run with the clone log attached before its first frame, so nothing the aircraft clones
// is missed. Delays in the tests count from the end of this constructor, because the timers start
// in its single step.
struct Armed : LevelRun {
    CloneLog log;
    explicit Armed(HarnessOptions options = {}) : LevelRun(options) {
        log.world = &world();
        world().observer = &log;
        h.step(); // the aircraft starts its level-1 timers in the first frame
    }
    // The log is a member and dies before the LevelRun base does, so the world must let go of it
    // here or it would keep a dangling observer.
    ~Armed() { world().observer = nullptr; }
    Vec3 muzzle(int n) {
        char name[16];
        // Two digits with a leading zero: 1 gives "AttackPoint01" and 11 gives "AttackPoint11".
        std::snprintf(name, sizeof name, "AttackPoint%02d", n);
        return aircraft().transform().findChild(name)->transform().position();
    }
    /// Takes upgrades "Fire02" .. "Fire0<level>" in order.
    void raiseTo(int level) {
        // Each pickup stops only the level just below its own, so the order matters: skipping one
        // would leave an older level firing. For level 1 the loop does nothing.
        for (int to = 2; to <= level; ++to) hit("Fire0" + std::to_string(to));
    }
    bool running(std::string_view timer) { return player().isInvoking(timer); }
};
} // namespace

TEST(PlayerWeapons, LevelOneFiresFromMuzzleOneEveryFifthOfASecondAfterOneSecond) {
    Armed run;
    // The checks bracket the first shot at 1.0 s: none at 0.98 s, one at 1.02 s. A further second
    // reaches 2.02 s and adds the shots at 1.2, 1.4, 1.6, 1.8 and 2.0 s, which makes six.
    run.h.stepSeconds(0.98);
    EXPECT_EQ(run.h.clonesOf("PlayerBullet"), 0);
    run.h.stepSeconds(0.04);
    EXPECT_EQ(run.h.clonesOf("PlayerBullet"), 1);
    EXPECT_EQ(run.log.lastVolley(), std::vector<Vec3>{run.muzzle(1)});
    run.h.stepSeconds(1.0);
    EXPECT_EQ(run.h.clonesOf("PlayerBullet"), 6);
}

TEST(PlayerWeapons, EachLevelFiresItsPatternInOrder) {
    // Row level - 1 holds the muzzle numbers in firing order. The comparison below is ordered, so
    // level 7 must fire muzzle 13 between 12 and 9.
    const std::vector<std::vector<int>> patterns{{1},
                                                 {2, 3},
                                                 {1, 2, 3},
                                                 {2, 3, 11, 12},
                                                 {1, 2, 3, 6, 7},
                                                 {2, 3, 11, 12, 9, 10},
                                                 {2, 3, 11, 12, 13, 9, 10}};
    for (int level = 1; level <= 7; ++level) {
        Armed run;
        run.h.stepSeconds(1.1);
        run.raiseTo(level);
        // Bullets of the lower levels are already in the count, so only the difference belongs to
        // the level under test.
        const int before = run.h.clonesOf("PlayerBullet");
        run.h.stepSeconds(1.0);
        std::vector<Vec3> expected;
        for (int n : patterns[size_t(level - 1)]) expected.push_back(run.muzzle(n));
        EXPECT_EQ(run.log.lastVolley(), expected) << "level " << level;
        // Five volleys fit in one second at 0.2 s apart. Level 4 with its four muzzles must
        // therefore add 20 bullets.
        EXPECT_EQ(run.h.clonesOf("PlayerBullet") - before, 5 * int(expected.size())) << "level " << level;
    }
}

TEST(PlayerWeapons, UpgradePickupsDropBetweenFifteenAndNineteenSecondsAtTheTop) {
    // The drop time and x are random, so several seeds are tried; a failure names the seed that
    // repeats it.
    for (uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
        HarnessOptions options;
        options.seed = seed;
        Armed run{options};
        run.h.stepSeconds(14.99);
        EXPECT_EQ(run.h.clonesOf("Fire02"), 0) << "seed " << seed;
        // 14.99 + 4.02 = 19.01 s, just past the latest drop time. Exactly one clone also shows
        // that the drop does not repeat within that span.
        run.h.stepSeconds(4.02);
        ASSERT_EQ(run.h.clonesOf("Fire02"), 1) << "seed " << seed;
        for (const auto& e : run.log.clones)
            if (e.name == "Fire02") {
                EXPECT_EQ(e.position.y, 5.5f);
                EXPECT_GE(e.position.x, -1.5f);
                EXPECT_LE(e.position.x, 1.5f);
            }
    }
}

TEST(PlayerWeapons, LevelSevenDropsNoMoreUpgrades) {
    Armed run;
    run.raiseTo(7);
    EXPECT_TRUE(run.running("PlayerBurst07"));
    for (int level = 1; level <= 6; ++level) {
        EXPECT_FALSE(run.running("PlayerBurst0" + std::to_string(level)));
        EXPECT_FALSE(run.running("InstantiateFire0" + std::to_string(level)));
    }
    run.h.stepSeconds(40);
    // The upgrades taken through raiseTo() do not count as clones, so any number above zero would
    // be a real drop. The 40 s are more than twice the longest wait for a first upgrade.
    for (int to = 2; to <= 7; ++to) EXPECT_EQ(run.h.clonesOf("Fire0" + std::to_string(to)), 0);
}

TEST(PlayerWeapons, TheSwitchFollowsTheTagAloneNotTheRunningLevel) {
    Armed run;
    run.hit("Fire05"); // from level 1: cancels level 4's timers (none run) and starts level 5
    EXPECT_TRUE(run.running("PlayerBurst01"));
    EXPECT_TRUE(run.running("PlayerBurst05"));
    EXPECT_TRUE(run.running("InstantiateFire05"));
    run.hit("Fire02"); // cancels level 1, leaves level 5 running
    EXPECT_FALSE(run.running("PlayerBurst01"));
    EXPECT_TRUE(run.running("PlayerBurst02"));
    EXPECT_TRUE(run.running("PlayerBurst05"));
}

TEST(PlayerWeapons, TheSameUpgradeTwiceDoublesTheVolleys) {
    Armed run;
    run.raiseTo(3);
    // The second pickup cancels level 2, which has already stopped, and starts level 3 once more
    // beside the running one.
    run.hit("Fire03");
    run.h.stepSeconds(1.0);
    const int before = run.h.clonesOf("PlayerBullet");
    run.h.stepSeconds(1.0);
    // Two sets of timers, five volleys each, three muzzles per volley: 30 bullets.
    EXPECT_EQ(run.h.clonesOf("PlayerBullet") - before, 2 * 5 * 3);
}

TEST(PlayerWeapons, ALostLifeFallsBackToLevelOneAFifthOfASecondLater) {
    Armed run;
    run.h.stepSeconds(1.1);
    run.raiseTo(6);
    run.h.stepSeconds(0.5);
    run.hit("C130Enemy");
    EXPECT_TRUE(run.running("PlayerBurst01"));
    EXPECT_FALSE(run.running("PlayerBurst06"));
    // Only clones after this index are looked at, so the volleys of level 6 cannot be mistaken for
    // the new ones.
    const size_t mark = run.log.clones.size();
    // Just over one 0.2 s interval, long enough for one volley and too short for two. It also
    // shows that level 1 does not wait its initial full second again.
    run.h.stepSeconds(0.21);
    std::vector<Vec3> fired;
    for (size_t i = mark; i < run.log.clones.size(); ++i)
        if (run.log.clones[i].name == "PlayerBullet") fired.push_back(run.log.clones[i].position);
    EXPECT_EQ(fired, std::vector<Vec3>{run.muzzle(1)});
}

TEST(PlayerWeapons, NothingIsFiredOrDroppedDuringGameOver) {
    Armed run;
    run.h.stepSeconds(1.1);
    run.endRun();
    // Counted after the run has ended, so shots fired on the way there do not matter.
    const int bullets = run.h.clonesOf("PlayerBullet");
    run.h.stepSeconds(30);
    EXPECT_EQ(run.h.clonesOf("PlayerBullet"), bullets);
    EXPECT_EQ(run.h.clonesOf("Fire02"), 0);
}
