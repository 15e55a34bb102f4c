// What a player sees of the level: enemies coming in at the top of the screen are seen under the
// score bar, not hidden by it, and a panel opened over another hides it.
#include "player/player.h"
#include "tests/app/window/window_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace zv;
using namespace zv::testing;

namespace {

/// How much an enemy drawn at `where` changes the picture: the summed colour difference over its
/// box between the level drawn with and without it.
long enemyContrast(DrawnLevel& level, Vec3 where, const char* sprite, Vec2 size) {
    GameObject& enemy = level.harness->world().create("Incoming");
    enemy.transform().setPosition(where);
    auto& r = enemy.add<SpriteRenderer>();
    r.sprite.name = sprite;
    r.size = size;
    r.sortingOrder = 6;
    const RgbImage with = level.draw();
    enemy.setActive(false);
    const RgbImage without = level.draw();
    level.harness->world().destroy(enemy);
    level.harness->step();
    // Its box on the 360 x 640 picture: 64 pixels a world unit, the view centred on 0, rows down.
    const int x0 = int(180 + (where.x - size.x / 2) * 64), x1 = int(180 + (where.x + size.x / 2) * 64);
    const int y0 = int(320 - (where.y + size.y / 2) * 64), y1 = int(320 - (where.y - size.y / 2) * 64);
    long sum = 0;
    for (int y = std::max(0, y0); y < std::min(with.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(with.width, x1); ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t i = size_t(y * with.width + x) * 3 + size_t(c);
                sum += std::abs(int(with.pixels[i]) - int(without.pixels[i]));
            }
    return sum;
}

} // namespace

// Enemies come in at the middle of the top edge, right under the timer. Drawn there, wholly under
// the bar, an aircraft stands out from the sea nearly as much as in the open field below it.
TEST(LevelView, AnEnemyComingInUnderTheScoreBarIsSeen) {
    struct Case {
        const char* sprite;
        Vec2 size;
    };
    for (Case c : {Case{"enemy_beginner", {0.6f, 0.6f}}, {"enemy_fighter", {1, 1}}}) {
        SCOPED_TRACE(c.sprite);
        DrawnLevel level;
        level.harness->step();
        const long open = enemyContrast(level, {0, 1, 0}, c.sprite, c.size);
        const long underBar = enemyContrast(level, {0, 5 - c.size.y / 2, 0}, c.sprite, c.size); // all of it
        ASSERT_GT(open, 1000) << "the enemy is drawn at all";
        // The outlined m:ss timer covers a little of it: three quarters of its contrast stays.
        EXPECT_GT(double(underBar), 0.75 * double(open))
            << "under the bar " << underBar << ", in the open " << open;
    }
}

// The top ten opens over the game-over panel: nothing of that panel shows through it.
TEST(LevelView, TheTopTenHidesTheGameOverPanelUnderIt) {
    DrawnLevel level;
    Harness& h = *level.harness;
    h.stepSeconds(1);
    Player::Instance->liveScoreValue = 0;
    h.stepSeconds(1);
    if (h.find("RateBox")) {
        ASSERT_TRUE(h.press("Later"));
    }
    h.step();
    GameObject* gameOver = h.find("GameOverPanel");
    ASSERT_NE(gameOver, nullptr);
    // Opened straight away: how it comes up (after a network probe) is the online code's.
    GameObject* board = h.world().findIncludingInactive("LeaderboardWindow");
    ASSERT_NE(board, nullptr);
    board->setActive(true);
    // Inside its rounded corners: the game-over panel may stand out past its edges, but not show through.
    Rect r = board->get<Widget>()->canvasRect();
    r = {r.x + 20, r.y + 20, r.width - 40, r.height - 40};
    EXPECT_EQ(level.drawnBy(
                  r, [&] { gameOver->setActive(false); }, [&] { gameOver->setActive(true); }),
              0);
}

/// The pixels of `img` inside `r` (canvas units, y up, on a 360 x 640 picture) within a small
/// distance of `c`.
int pixelsOfColour(const RgbImage& img, const Rect& r, Color c) {
    const int want[3] = {int(c.r * 255), int(c.g * 255), int(c.b * 255)};
    int n = 0;
    for (int y = std::max(0, int(640 - r.y - r.height)); y < std::min(img.height, int(640 - r.y)); ++y)
        for (int x = std::max(0, int(r.x)); x < std::min(img.width, int(r.x + r.width)); ++x) {
            const uint8_t* p = &img.pixels[size_t(y * img.width + x) * 3];
            if (std::abs(p[0] - want[0]) + std::abs(p[1] - want[1]) + std::abs(p[2] - want[2]) < 60) ++n;
        }
    return n;
}

// The HUD is drawn over the play field: with an aircraft right behind the score, the timer, the
// coins, the lives or the health bar, each still shows in its own colour, as over the bare sea.
TEST(LevelView, TheHudIsDrawnOverAnAircraftBehindIt) {
    DrawnLevel level;
    Harness& h = *level.harness;
    h.step();
    for (const char* name : {"ScoreLabel", "ScoreDisplayAtLevel", "TimerText", "CoinLabel", "CoinScoreForLevelOnly",
                             "CoinTotalLabel", "CoinScore", "LiveScore", "PlayerHealth"}) {
        SCOPED_TRACE(name);
        GameObject* hud = h.world().findIncludingInactive(name);
        ASSERT_NE(hud, nullptr);
        const Widget& piece = *hud->get<Widget>();
        const Color own = dynamic_cast<const Text*>(&piece) ? static_cast<const Text&>(piece).color
                                                             : static_cast<const Slider&>(piece).fillColor;
        const Rect r = piece.canvasRect();
        const int bare = pixelsOfColour(level.draw(), r, own);
        GameObject& enemy = h.world().create("Incoming");
        // 64 pixels a world unit, the view centred on 0
        enemy.transform().setPosition({(r.x + r.width / 2 - 180) / 64, (r.y + r.height / 2 - 320) / 64, 0});
        auto& sprite = enemy.add<SpriteRenderer>();
        sprite.sprite.name = "enemy_fighter";
        sprite.size = {1.5f, 1.5f};
        sprite.sortingOrder = 6;
        const int behind = pixelsOfColour(level.draw(), r, own);
        h.world().destroy(enemy);
        h.step();
        EXPECT_GT(bare, 20) << "it shows in its own colour over the sea";
        EXPECT_GE(double(behind), 0.9 * double(bare)) << "and over the aircraft: " << behind << " of " << bare;
    }
}
