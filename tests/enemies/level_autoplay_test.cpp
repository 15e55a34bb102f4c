// The level with its real enemies, played by the autoplay bot through the finger alone.

#include "app/headless/autoplay.h"
#include "level/game_manager.h"
#include "player/player.h"
#include "scenes/scenes.h"
#include "testing/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace zv::test {
namespace {

/// Watches a level run: when each template was first cloned, which enemies went, and how.
struct RunWatch final : WorldObserver {
    World* world = nullptr;
    std::map<std::string, uint64_t> firstCloneFrame; ///< by template name
    std::map<std::string, int> enemiesGone;          ///< by tag, any way
    std::map<std::string, int> explosions;           ///< by template name
    std::vector<double> c130Arrivals;                ///< game seconds of the run, across restarts
    int c130sInPlay = 0, mostC130sAtOnce = 0;
    int levelLoads = 0;
    void sceneLoaded(const std::string& name) override { levelLoads += name == "Level"; }
    void cloned(const GameObject& templ, const GameObject&) override {
        firstCloneFrame.try_emplace(templ.name(), world->time().frameCount);
        if (templ.name().rfind("Explosion", 0) == 0) ++explosions[templ.name()];
        if (templ.name() == "C130Enemy") {
            c130Arrivals.push_back(double(world->time().frameCount) / 60);
            mostC130sAtOnce = std::max(mostC130sAtOnce, ++c130sInPlay);
        }
    }
    void destroyed(const GameObject& o) override {
        const std::string& tag = o.tag();
        if (tag == "BeginnerEnemyPlane" || tag == "FighterEnemy" || tag == "HelicopterEnemy" ||
            tag == "C130Enemy")
            ++enemiesGone[tag];
        if (tag == "C130Enemy") --c130sInPlay;
    }
    uint64_t firstFrameOf(std::string_view prefix) const {
        uint64_t best = 0;
        for (const auto& [name, frame] : firstCloneFrame)
            if (name.rfind(prefix, 0) == 0 && (best == 0 || frame < best)) best = frame;
        return best;
    }
};

/// The "Level" scene, opened directly, with the bot at the finger.
struct BotRun {
    Harness h{scenes::registerAll, "Level"};
    app::Autoplay bot;
    RunWatch watch;
    int scoreSeen = 0;
    int livesLost = 0;
    int lastLives = -1;
    BotRun() {
        watch.world = &h.world();
        h.world().observer = &watch;
    }
    ~BotRun() { h.world().observer = nullptr; }
    void play(double seconds) {
        const int frames = int(seconds * 60);
        for (int i = 0; i < frames; ++i) {
            bot.beforeFrame(h.world());
            h.world().step(h.frameTime);
            if (GameManager* m = GameManager::Instance.get()) scoreSeen = std::max(scoreSeen, m->score);
            if (Player* p = Player::Instance.get()) {
                if (lastLives > p->liveScoreValue) livesLost += lastLives - p->liveScoreValue;
                lastLives = p->liveScoreValue;
            }
        }
    }
};

TEST(LevelWithEnemies, FirstFormationHelicopterAndC130ArriveOnTheirFrames) {
    BotRun run;
    run.play(91);
    // The spawn manager starts in frame 1 (1/60 s): its timers fall due 3, 30 and 90 s later.
    EXPECT_EQ(run.watch.firstFrameOf("BeginnerFormation"), 181u);
    EXPECT_EQ(run.watch.firstFrameOf("HelicopterEnemy"), 1801u);
    EXPECT_EQ(run.watch.firstFrameOf("C130Enemy"), 5401u);
}

TEST(LevelWithEnemies, TheBotPlaysThreeMinutesShootingEnemiesDownWithoutAnErrorLine) {
    BotRun run;
    run.play(180);
    EXPECT_GT(run.watch.enemiesGone["BeginnerEnemyPlane"], 10);
    EXPECT_GT(run.watch.explosions["ExplosionSmall"], 5); // planes shot down or rammed, not just gone
    EXPECT_GE(run.watch.enemiesGone["HelicopterEnemy"], 1);
    EXPECT_GT(run.scoreSeen, 100);
    EXPECT_EQ(run.h.log().count(Log::Level::Error), 0u);
    for (const auto& line : run.h.log().lines())
        if (line.level == Log::Level::Error) ADD_FAILURE() << line.text;
}

// Once a helicopter has gone, every C-130 brings the next one a chain wait after it goes, through
// restarts and all: twenty minutes are never left to the small planes alone.
TEST(LevelWithEnemies, InTwentyMinutesOfPlayC130sKeepComingOneAtATime) {
    BotRun run;
    run.play(20 * 60);
    EXPECT_GE(run.watch.c130Arrivals.size(), 8u);
    for (int quarter = 0; quarter < 4; ++quarter) {
        const double from = quarter * 300.0, to = from + 300;
        EXPECT_TRUE(std::any_of(run.watch.c130Arrivals.begin(), run.watch.c130Arrivals.end(),
                                [&](double t) { return from <= t && t < to; }))
            << "no C-130 between " << from << " s and " << to << " s";
    }
    EXPECT_EQ(run.watch.mostC130sAtOnce, 1);
    EXPECT_GE(run.watch.enemiesGone["HelicopterEnemy"], 1);
}

} // namespace
} // namespace zv::test
