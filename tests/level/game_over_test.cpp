// The end of a run, continue, the coin multiplier, restart, back to the menu, sharing and rating.
#include "level_fixture.h"

#include "platform/audio.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/png.h"
#include "scenes/game_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <vector>

using namespace zv;
using zv::testing::LevelRun;

namespace {
// A level whose run is already over when the constructor returns. The tests start in the frame of
// the end, before the results are up, so those that need the buttons call toGameOverPanel() first.
struct Ended : LevelRun {
    explicit Ended(HarnessOptions options = {}) : LevelRun(options) {
        h.step();
        endRun();
    }
    /// Brings up the game-over panel, answering a rating prompt with "Later" if one came.
    void toGameOverPanel() {
        // Long enough for the results, which take a quarter of a second, and too short for a
        // prompt, which waits two seconds more.
        h.stepSeconds(0.3);
        if (shown("RateBox")) {
            // A failed ASSERT_TRUE returns from this helper only; the test that called it goes on.
            ASSERT_TRUE(h.press("Later"));
        }
    }
};

/// Whether the log holds a debug line that reads exactly `text`.
bool debugLine(LevelRun& run, const std::string& text) {
    for (const Log::Line& line : run.h.log().lines())
        if (line.level == Log::Level::Debug && line.text == text) return true;
    return false;
}
} // namespace

// The end has two stages. Aircraft, pause button, music and sound change in the frame the lives
// run out; the results are absent after 0.2 s and present after 0.3 s. The time scale stays at 1,
// so the game is not frozen meanwhile.
TEST(GameOver, TheAircraftGoesAtOnceAndTheResultsComeAQuarterSecondLater) {
    Ended run;
    EXPECT_FALSE(run.aircraft().activeSelf());
    EXPECT_FALSE(run.shown("Paused"));
    EXPECT_TRUE(run.gm().gameMusic->isPaused());
    EXPECT_EQ(run.gm().playerDestroySound->playCount(), 1);
    EXPECT_EQ(run.world().timeScale(), 1.0f);
    run.h.stepSeconds(0.2);
    EXPECT_FALSE(run.shown("GameOverPanel") || run.shown("RateBox"));
    run.h.stepSeconds(0.1);
    EXPECT_TRUE(run.shown("GameOverPanel")) << "the results come first, every time";
    EXPECT_FALSE(run.shown("RateBox"));
}

// The results come at about 0.25 s and a prompt two seconds later, at about 2.25 s, so the looks
// at 2.1 s and 2.4 s lie on either side of it. One in four of 40 seeds would be 10 prompts; the
// bounds of 4 and 18 leave room for chance.
TEST(GameOver, AboutOneRunEndInFourAsksForARatingOverTheResultsAndEitherAnswerLeavesThem) {
    int prompts = 0;
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        HarnessOptions options;
        options.seed = seed;
        Ended run{options};
        run.h.stepSeconds(2.1);
        EXPECT_TRUE(run.shown("GameOverPanel"));
        EXPECT_FALSE(run.shown("RateBox")) << "the results stay in view for 2 s first";
        run.h.stepSeconds(0.3);
        if (!run.shown("RateBox")) continue;
        ++prompts;
        // The answers alternate, RateNow on odd prompts and Later on even ones. With the four
        // prompts demanded at the end, both are tried at least twice.
        const bool rate = prompts % 2 == 1;
        ASSERT_TRUE(run.h.press(rate ? "RateNow" : "Later"));
        EXPECT_FALSE(run.shown("RateBox"));
        EXPECT_TRUE(run.shown("GameOverPanel"));
        for (const char* b : {"Continue01GemButton", "DoubleCoins", "Restart", "MainMenuGameOverPanel"})
            EXPECT_NE(findButton(run.world(), b), nullptr) << b;
        if (rate) {
            // The size is asserted first because the next line indexes the list; it also shows
            // that one press opens one page.
            ASSERT_EQ(run.h.device().openedUrls.size(), 1u);
            EXPECT_EQ(run.h.device().openedUrls[0], scenes::GameSettings{}.storePageUrl);
        }
    }
    EXPECT_GE(prompts, 4);
    EXPECT_LE(prompts, 18);
}

TEST(GameOver, ARatingPromptIsNotShownOnceThePlayerMovedOn) {
    // The seeds that draw a prompt show none once the player went on.
    struct Case {
        const char* what;
        std::function<void(Ended&)> act;
    };
    // The first case is the control: it shows that these twelve seeds do bring up prompts, without
    // which the zeros of the other two cases would prove nothing.
    const Case cases[] = {
        {"nothing (some of these seeds ask)", [](Ended&) {}},
        {"a continue", [](Ended& r) { ASSERT_TRUE(r.h.press("Continue01GemButton")); }},
        {"the top ten open over the results", [](Ended& r) { r.gm().leaderboardPanel->setActive(true); }},
    };
    for (const Case& c : cases) {
        int prompts = 0;
        for (uint64_t seed = 1; seed <= 12; ++seed) {
            HarnessOptions options;
            options.seed = seed;
            Ended run{options};
            // The gem lets the continue case go through; without one the press would only show a
            // notice and leave the run over.
            run.gm().gemScore = 1;
            run.h.stepSeconds(0.5);
            // The action falls at 0.5 s, after the results and before a prompt could come; the
            // look at 3.0 s is well past that moment.
            c.act(run);
            run.h.stepSeconds(2.5);
            prompts += run.shown("RateBox");
        }
        // The control is recognised by its address, which works only because the loop takes c by
        // reference. A copy would have an address of its own and never match.
        if (&c == &cases[0])
            EXPECT_GT(prompts, 0) << "these seeds do draw prompts";
        else
            EXPECT_EQ(prompts, 0) << "after " << c.what;
    }
}

TEST(GameOverContinue, WithGemsResumesTheRunAtLevelOneWithThreeLivesAndFullHealth) {
    Ended run;
    run.gm().gemScore = 2;
    run.gm().score = 120;
    run.toGameOverPanel();
    ASSERT_TRUE(run.h.press("Continue01GemButton"));
    EXPECT_EQ(run.gm().gemScore, 1);
    EXPECT_FALSE(run.player().gameOver);
    EXPECT_TRUE(run.aircraft().activeSelf());
    EXPECT_FALSE(run.shown("GameOverPanel"));
    EXPECT_TRUE(run.shown("Paused"));
    EXPECT_FALSE(run.gm().gameMusic->isPaused());
    EXPECT_TRUE(run.player().isInvoking("PlayerBurst01"));
    run.h.step();
    EXPECT_EQ(run.player().liveScoreValue, 3);
    EXPECT_EQ(run.text("LiveScore"), "03");
    EXPECT_EQ(run.gm().score, 120);
    EXPECT_EQ(run.health(), 100) << "a continue comes back with full health";
    run.h.stepSeconds(2);
    run.hit("BeginnerEnemyPlanesBullet");
    EXPECT_EQ(run.player().liveScoreValue, 3) << "once the shield is down a bullet only costs health";
    EXPECT_EQ(run.health(), 98);
}

namespace {
/// A run ended with enemy shots of every kind frozen on and round the aircraft, at its panel.
struct EndedUnderFire : Ended {
    explicit EndedUnderFire(bool calm = false) {
        if (calm) player().reducedFlashing = true;
        const Vec3 at = aircraft().transform().position();
        const char* shotTags[] = {"BeginnerEnemyPlanesBullet", "FighterEnemysBullet",
                                  "HelicopterEnemysBullet", "c130EnemysBullet"};
        for (int i = 0; i < 8; ++i) {
            GameObject& shot = world().create("EnemyShot");
            shot.setTag(shotTags[i % 4]);
            shot.transform().setPosition({at.x + 0.1f * float(i % 3 - 1), at.y + 0.05f * float(i), 0});
            shot.add<BoxCollider2D>().setSize({0.2f, 0.2f});
            shots.push_back(shot);
        }
        gm().gemScore = 1;
        toGameOverPanel();
    }
    std::vector<Ref<GameObject>> shots;
    int shotsLeft() const {
        int n = 0;
        for (const Ref<GameObject>& s : shots) n += s.alive() && !s->isBeingDestroyed();
        return n;
    }
    float alpha() { return player().rend->color.a; }
    float flash() {
        GameObject* f = h.find("ContinueFlash");
        return f ? f->get<Image>()->color.a : 0;
    }
};
} // namespace

TEST(GameOverContinue, ClearsTheShotsOnScreenWithAFlashSoTheBoughtLifeIsNotLostAtOnce) {
    EndedUnderFire run;
    ASSERT_EQ(run.shotsLeft(), 8);
    ASSERT_TRUE(run.h.press("Continue01GemButton"));
    EXPECT_EQ(run.shotsLeft(), 0) << "every enemy shot goes with the press";
    run.h.step();
    EXPECT_GT(run.flash(), 0.5f) << "the screen flashes as they go";
    EXPECT_EQ(run.health(), 100);
    EXPECT_EQ(run.player().liveScoreValue, 3);
    run.h.stepSeconds(0.5);
    EXPECT_FALSE(run.shown("ContinueFlash")) << "the flash is over in half a second";
    EXPECT_EQ(run.health(), 100);
}

TEST(GameOverContinue, NothingHitsTheAircraftForTwoSecondsWhileItBlinks) {
    struct Case {
        const char* tag;
        float damageAfter; ///< what the same contact costs once the shield is down
    };
    const Case cases[] = {{"BeginnerEnemyPlanesBullet", 2}, {"FighterEnemysBullet", 20},
                          {"HelicopterEnemysBullet", 20},   {"c130EnemysBullet", 10},
                          {"BeginnerEnemyPlane", 2},        {"FighterEnemy", 20},
                          {"HelicopterEnemy", 20},          {"C130Enemy", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EndedUnderFire run;
        ASSERT_TRUE(run.h.press("Continue01GemButton"));
        run.h.stepSeconds(1.9);
        EXPECT_TRUE(run.player().isShielded);
        run.hit(c.tag);
        EXPECT_EQ(run.health(), 100) << "no damage inside the two seconds";
        EXPECT_EQ(run.player().liveScoreValue, 3) << "and no life, not even for ramming a C-130";
        run.h.stepSeconds(0.2);
        EXPECT_FALSE(run.player().isShielded);
        EXPECT_EQ(run.alpha(), 1.0f);
        run.hit(c.tag);
        if (c.damageAfter > 0)
            EXPECT_EQ(run.health(), 100 - c.damageAfter);
        else
            EXPECT_EQ(run.player().liveScoreValue, 2) << "the lost-life rules hold again";
    }
}

TEST(GameOverContinue, TheShieldBlinksAndUnderCalmEffectsHoldsOneSoftDimAndASofterFlash) {
    for (bool calm : {false, true}) {
        SCOPED_TRACE(calm ? "calm effects" : "usual effects");
        EndedUnderFire run(calm);
        ASSERT_TRUE(run.h.press("Continue01GemButton"));
        run.h.step();
        const float flash = run.flash();
        std::set<float> alphas;
        for (int frame = 0; frame < 115; ++frame) {
            alphas.insert(run.alpha());
            run.h.step();
        }
        if (calm) {
            EXPECT_EQ(alphas, (std::set<float>{0.55f})) << "one soft dim, no flicker";
            EXPECT_LT(flash, 0.3f);
        } else {
            EXPECT_EQ(alphas, (std::set<float>{0.2f, 1.0f})) << "dim and bright by turns";
            EXPECT_GT(flash, 0.5f);
        }
        run.h.stepSeconds(0.2);
        EXPECT_EQ(run.alpha(), 1.0f);
    }
}

TEST(GameOverContinue, TheShieldsBlinkKeepsItsBeatWhileTheLastLostLifesBlinkStillRuns) {
    LevelRun run;
    run.h.step();
    run.gm().gemScore = 1;
    run.player().liveScoreValue = 1;
    run.player().playerHealth->get<Slider>()->setValue(0);
    run.hit("FighterEnemysBullet"); // the last life goes, and its blink starts
    run.h.step();
    ASSERT_TRUE(run.player().gameOver);
    run.h.stepSeconds(0.65); // so that the lost life's blink, left alone, would beat opposite to the shield's
    if (run.shown("RateBox")) run.h.press("Later");
    ASSERT_TRUE(run.h.press("Continue01GemButton"));
    // Eight beats of 0.25 s, dim first; sampled in the middle of each.
    for (int beat = 0; beat < 8; ++beat) {
        run.h.stepSeconds(beat == 0 ? 0.125 : 0.25);
        EXPECT_EQ(run.player().rend->color.a, beat % 2 == 0 ? 0.2f : 1.0f) << "beat " << beat;
    }
    run.h.stepSeconds(0.15);
    EXPECT_FALSE(run.player().isShielded);
    run.h.stepSeconds(0.5); // the lost life's own blink, a little longer, has ended too
    EXPECT_FALSE(run.player().isRespawning);
    EXPECT_EQ(run.player().rend->color.a, 1.0f);
}

TEST(GameOverContinue, WithoutGemsTheButtonSaysSoAndPressedAnywayTheNoticeLeavesTheOtherButtonsFree) {
    Ended run;
    run.gm().gemScore = 1;
    run.toGameOverPanel();
    Button& offer = *findButton(run.world(), "Continue01GemButton");
    const Color priced = offer.color;
    EXPECT_EQ(run.text("GemText"), "GEMS: 1");
    EXPECT_EQ(findByPath(run.world(), "Continue01GemButton/Caption")->get<Text>()->text, "CONTINUE (1 GEM)");
    run.gm().gemScore = 0;
    run.h.step();
    EXPECT_EQ(run.text("GemText"), "GEMS: 0");
    EXPECT_EQ(findByPath(run.world(), "Continue01GemButton/Caption")->get<Text>()->text, "NO GEMS")
        << "said before it is pressed";
    EXPECT_LT(offer.color.g, priced.g - 0.2f) << "and greyed";
    EXPECT_NEAR(offer.color.r, offer.color.g, 0.05f);

    ASSERT_TRUE(run.h.press("Continue01GemButton"));
    EXPECT_EQ(run.gm().clickSound->playCount(), 1);
    ASSERT_TRUE(run.shown("NoGemsPanel"));
    EXPECT_EQ(run.h.find("NoGemsPanel")->getInChildren<Text>()->text,
              "Continuing costs 1 gem: you have none");
    const Rect notice = run.h.find("NoGemsPanel")->get<Widget>()->canvasRect();
    for (const char* other : {"Continue01GemButton", "DoubleCoins", "Restart", "MainMenuGameOverPanel",
                              "ShareScore", "LeaderButton", "UpdateScoreBackend", "ReplayLastRun"}) {
        const Rect r = findButton(run.world(), other)->canvasRect();
        const bool apart = r.x >= notice.x + notice.width || notice.x >= r.x + r.width ||
                           r.y >= notice.y + notice.height || notice.y >= r.y + r.height;
        EXPECT_TRUE(apart) << "the notice covers " << other;
    }
    EXPECT_TRUE(run.h.press("Restart")) << "RESTART works while the notice is up";
    run.h.stepSeconds(0.6);
    EXPECT_EQ(run.world().sceneName(), "Level");
    EXPECT_FALSE(run.player().gameOver) << "a fresh run";
}

TEST(GameOverContinue, WithoutGemsTheRunIsKept) {
    Ended run;
    run.gm().gemScore = 0;
    run.toGameOverPanel();
    ASSERT_TRUE(run.h.press("Continue01GemButton"));
    run.h.stepSeconds(2.1);
    EXPECT_FALSE(run.shown("NoGemsPanel"));
    EXPECT_EQ(run.world().sceneName(), "Level") << "the run is not dropped";
    EXPECT_TRUE(run.player().gameOver);
    EXPECT_TRUE(run.shown("GameOverPanel"));
}

TEST(GameOverMultiplier, CreditsTheRunsCoinsFourTimesAndTheMenuSaysWhatWasPaid) {
    LevelRun run;
    run.h.store().setInt("Coins", 100);
    run.h.store().setInt("init", 1); // the menu's first-run grant is long past: it leaves the coins alone
    run.h.store().setInt("AdsLimit", 4);
    run.h.device().clock = [] { return LocalDateTime{2025, 3, 7, 14, 5, 9}; };
    run.world().loadSceneNow("Level");
    run.h.step();
    run.gm().coins = 7;
    run.endRun();
    run.h.stepSeconds(0.3);
    EXPECT_EQ(run.gm().coinScoreForGameOver->get<Text>()->text, "7");
    EXPECT_EQ(run.gm().coinScoreForGameOverMultiply3->get<Text>()->text, "21");
    if (run.shown("RateBox")) run.h.press("Later");
    ASSERT_TRUE(run.h.press("DoubleCoins"));
    EXPECT_EQ(run.h.store().getInt("AdsLimit"), 5) << "the stored count plus this use";
    const std::string when = LocalDateTime{2025, 3, 7, 14, 5, 9}.toString();
    EXPECT_TRUE(debugLine(run, "Bool 4" + when)) << "the count runs straight into the date";
    run.h.step();
    EXPECT_EQ(run.h.store().getInt("Coins"), 128);
    run.h.stepSeconds(0.45);
    EXPECT_EQ(run.world().sceneName(), "Level");
    EXPECT_EQ(run.gm().clickSound->playCount(), 0);
    run.h.stepSeconds(0.1);
    EXPECT_EQ(run.world().sceneName(), "Main Menu") << "half a second after the press";
    run.h.step();
    ASSERT_TRUE(run.shown("CoinsGranted")) << "the menu says what was paid";
    EXPECT_EQ(run.text("CoinsGranted"), "+21 COINS");
    EXPECT_EQ(run.text("CoinsScoreDisplay"), "128") << "beside the balance it went into";
    run.h.stepSeconds(2);
    EXPECT_TRUE(run.shown("CoinsGranted"));
    run.h.stepSeconds(0.6);
    EXPECT_FALSE(run.shown("CoinsGranted")) << "for a moment only";
    run.h.reopenStore();
    EXPECT_EQ(run.h.store().getInt("Coins"), 128);
    run.world().loadSceneNow("Main Menu");
    run.h.step();
    EXPECT_FALSE(run.shown("CoinsGranted")) << "said once, not at every later menu";
}

// The presses come with no frame between them. Each is counted as a use, but the coins are
// multiplied once: 5 + 3 * 5 = 20, where three grants would give 5 + 9 * 5 = 50.
TEST(GameOverMultiplier, ThreeQuickPressesCountThreeUsesButGrantOnce) {
    Ended run;
    run.gm().coins = 5;
    run.toGameOverPanel();
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(run.h.press("DoubleCoins"));
        EXPECT_EQ(run.h.store().getInt("AdsLimit"), i);
    }
    run.h.step();
    EXPECT_EQ(run.h.store().getInt("Coins"), 5 * 4);
}

TEST(GameOverMultiplier, AtTheLimitShowsTheLimitPanelForTwoSecondsAndGrantsNothing) {
    LevelRun run;
    run.h.store().setInt("AdsLimit", 5);
    // The level is loaded again after the store is filled, so the run begins with the limit
    // already reached.
    run.world().loadSceneNow("Level");
    run.h.step();
    run.gm().coins = 6;
    run.endRun();
    run.h.stepSeconds(0.3);
    ASSERT_TRUE(run.h.press("DoubleCoins"));
    ASSERT_TRUE(run.shown("AdsDailyLimitExceededPanel"));
    std::string says;
    // The texts are joined with a bar after each, so the comparison also fails if the panel gains
    // a second text.
    for (Text* t : run.h.find("AdsDailyLimitExceededPanel")->getAllInChildren<Text>()) says += t->text + "|";
    EXPECT_EQ(says, "Limit reached|") << "the counter never resets: no promise of tomorrow";
    // The panel is still there after 1.9 s and gone after 2.05 s, and the run stays in the level.
    run.h.stepSeconds(1.9);
    EXPECT_TRUE(run.shown("AdsDailyLimitExceededPanel"));
    run.h.stepSeconds(0.15);
    EXPECT_FALSE(run.shown("AdsDailyLimitExceededPanel"));
    EXPECT_EQ(run.h.store().getInt("AdsLimit"), 5);
    // The run's own 6 coins are still saved as usual; a grant would have made them 24.
    EXPECT_EQ(run.h.store().getInt("Coins"), 6);
    EXPECT_EQ(run.world().sceneName(), "Level");
}

TEST(GameOverLeaving, RestartAndMenuTakeHalfASecondWithTheClickAtTheLoad) {
    struct Case {
        const char* button;
        const char* scene;
    };
    for (auto [button, scene] : {Case{"Restart", "Level"}, {"MainMenuGameOverPanel", "Main Menu"}}) {
        Ended run;
        run.toGameOverPanel();
        // The number of loads is compared because the name alone cannot show a restart: the scene
        // is called "Level" before and after it.
        const int loads = run.world().scenesLoaded();
        // This sound belongs to the level being left, so it is read only before the load and not
        // after it.
        AudioSource& click = *run.gm().clickSound;
        const int clicks = click.playCount();
        ASSERT_TRUE(run.h.press(button));
        run.h.stepSeconds(0.45);
        EXPECT_EQ(run.world().scenesLoaded(), loads) << button;
        EXPECT_EQ(click.playCount(), clicks) << button;
        run.h.stepSeconds(0.1);
        EXPECT_EQ(run.world().scenesLoaded(), loads + 1) << button;
        EXPECT_EQ(run.world().sceneName(), scene) << button;
        EXPECT_EQ(run.world().timeScale(), 1.0f);
    }
}

TEST(GameOverLeaving, ARestartedRunStartsFresh) {
    Ended run;
    run.gm().score = 300;
    run.gm().coins = 3;
    run.toGameOverPanel();
    ASSERT_TRUE(run.h.press("Restart"));
    run.h.stepSeconds(0.6);
    // gm() and player() look up Instance at each call, so from here on they reach the new level's
    // objects, not those of the run that ended.
    EXPECT_EQ(run.gm().score, 0);
    EXPECT_EQ(run.gm().coins, 0);
    EXPECT_FALSE(run.player().gameOver);
    EXPECT_EQ(run.player().liveScoreValue, 3);
    EXPECT_EQ(run.h.store().getInt("Coins"), 3) << "the last run's coins stayed saved";
}

// The end of a run freezes what is already in flight instead of removing it. The test follows a
// shot and a coin through two seconds of that, then continues and sees the coin removed and the
// shot climb on.
TEST(GameOverPickups, PickupsAndBulletsStandStillUntilAContinue) {
    LevelRun run;
    run.h.step();
    // Time for the weapon to fire at least once, so that there is a bullet to follow.
    run.h.stepSeconds(1.1);
    GameObject* bullet = run.h.find("PlayerBullet");
    ASSERT_NE(bullet, nullptr);
    Ref<GameObject> shot = bullet;
    run.endRun();
    // A coin already below the bottom edge is not removed while the run is over.
    GameObject& coin = run.world().create("Coin");
    coin.add<Coins>();
    // The coin starts below the edge where pickups are removed, so only the end of the run keeps
    // it alive.
    coin.transform().setPosition({0, -6, 0});
    // The handle can be asked whether the coin still exists; the plain reference must not be used
    // once the coin is removed.
    Ref<GameObject> low = coin;
    const Vec3 shotAt = shot->transform().position();
    run.h.stepSeconds(2);
    EXPECT_TRUE(low.alive());
    EXPECT_EQ(coin.transform().position().y, -6.0f);
    EXPECT_EQ(shot->transform().position(), shotAt);
    run.h.stepSeconds(0.1);
    if (run.shown("RateBox")) run.h.press("Later");
    run.gm().gemScore = 1;
    ASSERT_TRUE(run.h.press("Continue01GemButton"));
    run.h.step();
    run.h.step();
    EXPECT_FALSE(low.alive());
    EXPECT_GT(shot->transform().position().y, shotAt.y);
}

TEST(ShareScore, ShowsTheScoreAndDateAndWritesNoPictureWithoutARenderer) {
    Ended run;
    run.gm().score = 5;
    run.h.device().clock = [] { return LocalDateTime{2025, 3, 7, 13, 0, 0}; };
    run.toGameOverPanel();
    ASSERT_TRUE(run.h.press("ShareScore"));
    EXPECT_TRUE(run.shown("ScoreSharePanel"));
    // The share panel pads the score like the label in play, and the date puts the month first
    // without leading zeros.
    EXPECT_EQ(run.gm().scoreDisplayAtSharePanel->text, "05");
    EXPECT_EQ(run.gm().dateText->text, "3/7/2025");
    // The panel is up for one frame even when no picture can be taken, and then goes without
    // leaving a file.
    run.h.step();
    EXPECT_FALSE(run.shown("ScoreSharePanel"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(run.h.device().cacheDir()) / "Zelvora.png"));
}

namespace {
/// Paints the screen one colour when the share panel is up, another otherwise.
class PanelProbe final : public Renderer {
public:
    int frames = 0, framesWithPanel = 0;
    // Set by the last drawn frame and used by readPixels, so the colour tells what was on the
    // screen when it was drawn, not what the world holds at the moment of reading.
    bool panelNow = false;
    void render(const World& world) override {
        ++frames;
        panelNow = world.find("ScoreSharePanel") != nullptr;
        framesWithPanel += panelNow;
    }
    bool readFails = false;
    bool readPixels(int, int, int w, int h, RgbImage& into) override {
        if (readFails) return false;
        into.resize(w, h);
        // Only the first of each pixel's three bytes is set, which is enough: the tests look at
        // pixels[0], 200 with the panel and 10 without.
        for (size_t i = 0; i < into.pixels.size(); i += 3) into.pixels[i] = panelNow ? 200 : 10;
        return true;
    }
};
} // namespace

TEST(ShareScore, ThePictureShowsTheSharePanelForOneDrawnFrameAndReplacesTheLastOne) {
    Ended run;
    auto probe = std::make_shared<PanelProbe>();
    run.world().setRenderer(probe);
    run.toGameOverPanel();
    const auto file = std::filesystem::path(run.h.device().cacheDir()) / "Zelvora.png";
    // The second round shares again over the first picture, which must be replaced without
    // complaint.
    for (int time = 0; time < 2; ++time) {
        const int before = probe->framesWithPanel;
        ASSERT_TRUE(run.h.press("ShareScore"));
        run.h.step(3);
        // Counting the drawn frames shows that the panel is up for just the one that is
        // photographed.
        EXPECT_EQ(probe->framesWithPanel - before, 1);
        RgbImage picture;
        ASSERT_TRUE(readPng(file.string(), picture));
        EXPECT_EQ(picture.width, 360);
        EXPECT_EQ(picture.height, 640);
        EXPECT_EQ(picture.pixels[0], 200) << "the picture was taken with the panel up";
        ASSERT_TRUE(run.shown("ShareNotice"));
        EXPECT_EQ(run.gm().shareNoticeText->text, "Saved to " + file.string()) << "says where it went";
    }
    run.h.stepSeconds(4.1);
    EXPECT_FALSE(run.shown("ShareNotice"));
    // A default directory iterator marks the end, so this counts the entries of the folder: one
    // picture after two shares, with no copies or leftovers beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

// A picture that cannot be taken or kept is one error line; the panel still goes and the run is
// left as it was.
TEST(ShareScore, APictureThatCannotBeReadOrWrittenIsOneErrorLine) {
    struct Case {
        const char* what;
        bool readFails;
        bool fileBlocked; ///< a folder stands where the picture would go
    };
    for (Case c : {Case{"unreadable screen", true, false}, {"unwritable file", false, true}}) {
        SCOPED_TRACE(c.what);
        Ended run;
        auto probe = std::make_shared<PanelProbe>();
        probe->readFails = c.readFails;
        run.world().setRenderer(probe);
        const auto file = std::filesystem::path(run.h.device().cacheDir()) / "Zelvora.png";
        // A folder with the picture's name makes opening that path for writing fail.
        if (c.fileBlocked) std::filesystem::create_directories(file);
        run.toGameOverPanel();
        // Only the difference counts, so errors logged before the press do not matter.
        const size_t errorsBefore = run.h.log().count(Log::Level::Error);
        ASSERT_TRUE(run.h.press("ShareScore"));
        run.h.step(3);
        EXPECT_EQ(run.h.log().count(Log::Level::Error), errorsBefore + 1);
        // Asks for a regular file and not for mere existence, because in the blocked case the
        // folder is still there under that name.
        EXPECT_FALSE(std::filesystem::is_regular_file(file));
        EXPECT_FALSE(run.shown("ScoreSharePanel"));
        EXPECT_TRUE(run.shown("GameOverPanel"));
        ASSERT_TRUE(run.shown("ShareNotice"));
        // rfind with position 0 can match only at the start, so this checks how the notice begins
        // and leaves the rest of its wording free.
        EXPECT_EQ(run.gm().shareNoticeText->text.rfind("The picture could not be", 0), 0u)
            << run.gm().shareNoticeText->text;
    }
}
