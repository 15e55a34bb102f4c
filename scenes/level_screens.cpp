// The level's play screen and panels on the 360 x 640 canvas. Every button is named after the
// game manager operation it calls, so scripts and tests press it by that name.
#include "level/game_manager.h"
#include "online/backend_manager.h"
#include "platform/object.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "player/player.h"
#include "scenes/ads_scene.h"
#include "scenes/level_parts.h"
#include "scenes/menu_widgets.h"
#include "scenes/online_windows.h"

namespace zv::scenes {

namespace {
using namespace ui;

// The top bar's labels: enemies come in at the top of the screen, right under them. The HUD is
// drawn over the play field, so its letters are solid (with their dark rim they read over a bright
// aircraft); the bar behind them stays a faint tint, so the aircraft is seen round them.
constexpr Color barWhite{1, 1, 1, 1};
constexpr Color barGold{1.0f, 0.82f, 0.25f, 1};
constexpr Color barTimer{1, 1, 1, 1};

/// A button named after `operation`, bound to it on the game manager, with a caption.
Button& button(World& world, GameObject& parent, GameManager& manager, const std::string& operation,
               const std::string& caption, Place at, Color color = buttonBlue) {
    // The operation string is passed twice, as the object's name and as the bound operation, which
    // is what keeps the two equal. The trailing 20 is the caption size for every button made here.
    return ui::button(world, parent, operation, manager, operation, caption, at, color, 20);
}

constexpr Color emptyRed{1.0f, 0.45f, 0.4f, 0.95f};

void addPlayScreen(World& world, GameObject& canvas, GameManager& manager, Player& player) {
    // Top bar: score left, timer centre, the run's coins and the coin total right; lives, hearts
    // and the health bar below it. The bar is only a faint tint over the play field, so enemies
    // coming in behind it are seen from the first row.
    Panel& bar = widget<Panel>(world, canvas, "TopBar", {{0.5f, 1}, {0, -32}, {360, 64}});
    bar.color = {0, 0, 0, 0.12f};
    bar.cornerRadius = 0;
    GameObject& top = bar.object();
    label(world, top, "ScoreLabel", "SCORE", {{0, 0.5f}, {50, 14}, {90, 20}}, 14, barGold);
    manager.scoreDisplayAtLevel =
        label(world, top, "ScoreDisplayAtLevel", "00", {{0, 0.5f}, {50, -8}, {90, 28}}, 24, barWhite)
            .object();
    manager.timerText =
        label(world, top, "TimerText", "0:00", {{0.5f, 0.5f}, {0, 0}, {70, 36}}, 30, barTimer).object();
    label(world, top, "CoinLabel", "COINS", {{1, 0.5f}, {-105, 14}, {76, 20}}, 14, barGold);
    manager.coinScoreForLevelOnly =
        label(world, top, "CoinScoreForLevelOnly", "00", {{1, 0.5f}, {-105, -8}, {76, 28}}, 24, barWhite)
            .object();
    label(world, top, "CoinTotalLabel", "TOTAL", {{1, 0.5f}, {-36, 14}, {62, 20}}, 14, barGold);
    manager.coinScore =
        label(world, top, "CoinScore", "00", {{1, 0.5f}, {-36, -8}, {62, 20}}, 16, barGold).object();

    Button& pause = widget<Button>(world, canvas, "Paused", {{1, 1}, {-24, -88}, {40, 40}});
    pause.icon.name = "icon_pause";
    pause.color = buttonGrey;
    pause.bind(manager, "Paused");
    manager.pauseButton = pause.object();

    // Lives, hearts and health are one group: the bar is the strength of the heart in play, and
    // when it is empty it says what that means.
    player.liveScore = label(world, canvas, "LiveScore", "03", {{0, 1}, {24, -88}, {40, 28}}, 22).object();
    Ref<GameObject>* hearts[3] = {&player.heart, &player.heart1, &player.heart2};
    const char* heartNames[3] = {"Heart", "Heart1", "Heart2"};
    for (int i = 0; i < 3; ++i) {
        Image& h =
            widget<Image>(world, canvas, heartNames[i], {{0, 1}, {60.0f + 26 * float(i), -88}, {22, 22}});
        h.sprite.name = "heart";
        *hearts[i] = h.object();
    }

    Slider& health = widget<Slider>(world, canvas, "PlayerHealth", {{0, 1}, {66, -109}, {104, 10}});
    health.minValue = 0;
    health.maxValue = 100;
    health.setValueWithoutNotify(100);
    health.interactable = false;
    health.showHandle = false;
    health.fillColor = {0.9f, 0.25f, 0.2f, 1};
    player.playerHealth = health.object();
    Text& empty = label(world, canvas, "HealthEmptyMark", "NEXT HIT COSTS A LIFE",
                        {{0, 1}, {190, -109}, {140, 14}}, 10, emptyRed);
    empty.bold = true;
    empty.object().setActive(false);
    player.healthEmptyMark = empty.object();
}

void addPausePanel(World& world, GameObject& canvas, GameManager& manager) {
    GameObject& p = panel(world, canvas, "PausePanel", {{0.5f, 0.5f}, {0, 0}, {280, 260}}).object();
    label(world, p, "Title", "PAUSED", {{0.5f, 1}, {0, -40}, {240, 40}}, 34, gold);
    button(world, p, manager, "Resume", "RESUME", {{0.5f, 0.5f}, {0, 10}, {200, 50}}, buttonGreen);
    // The pause and game over panels each have their own main menu operation, which also keeps the
    // two button names distinct on the canvas.
    button(world, p, manager, "MainMenuPausePanel", "MAIN MENU", {{0.5f, 0.5f}, {0, -60}, {200, 50}});
    manager.pausePanel = p;
    // Switching off the panel's root hides the title and buttons with it, so the manager needs
    // only this one reference to show them all.
    p.setActive(false);
}

/// The game-over panel lies between the lives row and the bottom edge, clear of every HUD line.
constexpr Place gameOverPlace{{0.5f, 0.5f}, {0, -44}, {320, 480}};

void addGameOverPanel(World& world, GameObject& canvas, GameManager& manager) {
    GameObject& p = panel(world, canvas, "GameOverPanel", gameOverPlace).object();
    label(world, p, "Title", "GAME OVER", {{0.5f, 1}, {0, -30}, {280, 40}}, 32, gold);
    label(world, p, "ScoreLabel", "SCORE", {{0.5f, 1}, {0, -62}, {200, 18}}, 14);
    manager.scoreDisplayatGameOver =
        label(world, p, "ScoreDisplayatGameOver", "00", {{0.5f, 1}, {0, -88}, {200, 30}}, 28).object();
    bestScoreLine(world, p, {{1, 1}, {-52, -62}, {96, 18}}, 13);
    label(world, p, "CoinsLabel", "COINS", {{0.5f, 1}, {-70, -118}, {120, 18}}, 14);
    manager.coinScoreForGameOver =
        label(world, p, "CoinScoreForGameOver", "0", {{0.5f, 1}, {-70, -142}, {120, 26}}, 24, gold).object();
    label(world, p, "MultiplyLabel", "x3 BONUS", {{0.5f, 1}, {70, -118}, {120, 18}}, 14);
    manager.coinScoreForGameOverMultiply3 =
        label(world, p, "CoinScoreForGameOverMultiply3", "0", {{0.5f, 1}, {70, -142}, {120, 26}}, 24, gold)
            .object();
    Button& resume = button(world, p, manager, "Continue01GemButton", "CONTINUE (1 GEM)",
                            {{0.5f, 1}, {0, -184}, {260, 44}}, buttonGreen);
    manager.continueButton = resume;
    manager.continueCaption = *resume.object().getInChildren<Text>();
    button(world, p, manager, "DoubleCoins", "TRIPLE COINS", {{0.5f, 1}, {0, -234}, {260, 44}}, buttonGold);
    button(world, p, manager, "Restart", "RESTART", {{0.5f, 1}, {-68, -284}, {124, 44}});
    button(world, p, manager, "MainMenuGameOverPanel", "MENU", {{0.5f, 1}, {68, -284}, {124, 44}});
    // Three to a row, each wide enough for the longest thing SUBMIT comes to say ("CHECKING").
    constexpr Vec2 small{92, 40};
    ui::button(world, p, "ShareScore", manager, "ShareScore", "SHARE", {{0.5f, 1}, {-100, -332}, small},
               buttonGrey, 14);
    ui::button(world, p, "LeaderButton", manager, "LeaderButton", "RANKS", {{0.5f, 1}, {0, -332}, small},
               buttonGrey, 14);
    // The caption tells how the service's check of the submitted run goes.
    Button& submit = ui::button(world, p, "UpdateScoreBackend", manager, "UpdateScoreBackend", "SUBMIT",
                                {{0.5f, 1}, {100, -332}, small}, buttonGrey, 14);
    manager.runCheckText = *submit.object().getInChildren<Text>();
    button(world, p, manager, "ReplayLastRun", "WATCH REPLAY", {{0.5f, 1}, {0, -380}, {260, 40}}, buttonGrey);
    manager.gemText =
        label(world, p, "GemText", "GEMS: 0", {{0.5f, 1}, {0, -420}, {260, 20}}, 16, gold).object();
    manager.gameOverPanel = p;
    p.setActive(false);
}

void addRatePanel(World& world, GameObject& canvas, GameManager& manager) {
    GameObject& p = panel(world, canvas, "RateBox", {{0.5f, 0.5f}, {0, 0}, {300, 220}}).object();
    label(world, p, "Title", "ENJOYING THE GAME?", {{0.5f, 1}, {0, -40}, {280, 30}}, 22, gold);
    label(world, p, "Ask", "Rate us in the store", {{0.5f, 1}, {0, -76}, {280, 24}}, 16);
    button(world, p, manager, "RateNow", "RATE NOW", {{0.5f, 0}, {-72, 44}, {132, 46}}, buttonGreen);
    button(world, p, manager, "Later", "LATER", {{0.5f, 0}, {72, 44}, {132, 46}}, buttonGrey);
    manager.rateBox = p;
    p.setActive(false);
}

void addSharePanel(World& world, GameObject& canvas, GameManager& manager) {
    GameObject& p = panel(world, canvas, "ScoreSharePanel", {{0.5f, 0.5f}, {0, 0}, {300, 200}}).object();
    label(world, p, "Title", "MY SCORE", {{0.5f, 1}, {0, -36}, {260, 30}}, 24, gold);
    // The Text itself is stored here and for the date, so the manager can write to them directly.
    // The date starts empty and shows nothing until it is filled in.
    manager.scoreDisplayAtSharePanel =
        label(world, p, "ScoreDisplayAtSharePanel", "00", {{0.5f, 0.5f}, {0, 0}, {260, 50}}, 44);
    manager.dateText = label(world, p, "DateText", "", {{0.5f, 0}, {0, 30}, {260, 24}}, 16);
    manager.scoreSharePanel = p;
    p.setActive(false);
}

constexpr Color noticeRed{0.4f, 0.08f, 0.08f, 1};

/// A hidden notice: a panel with one label.
struct Notice {
    // Both refer to objects that live in the world, so they stay valid after the Notice returned
    // by notice() is gone.
    GameObject& panel;
    Text& message;
};
// Builds the panel with its label inset by 10 at the sides and 5 at top and bottom: a 300 x 140
// notice gets a 280 x 130 message. It has no button, so hiding it again is up to whoever holds the
// panel.
Notice notice(World& world, GameObject& canvas, const char* name, const char* says, Place at, float fontSize,
              Color color = noticeRed) {
    GameObject& p = panel(world, canvas, name, at, color).object();
    Text& message =
        label(world, p, "Message", says, {{0.5f, 0.5f}, {0, 0}, {at.size.x - 20, at.size.y - 10}}, fontSize);
    p.setActive(false);
    return {p, message};
}

void addNotices(World& world, GameObject& canvas, GameManager& manager) {
    // The game-over panel's answers take the place of its gem line, under every button.
    const float panelBottom = 320 + gameOverPlace.offset.y - gameOverPlace.size.y / 2;
    const Place answer{{0.5f, 0}, {0, panelBottom + 48}, {320, 44}};
    // The use counter is never reset, so the panel says no more than that: no "try tomorrow".
    manager.AdsDailyLimitExceededPanel =
        notice(world, canvas, "AdsDailyLimitExceededPanel", "Limit reached", answer, 20).panel;
    manager.noGemsPanel =
        notice(world, canvas, "NoGemsPanel", "Continuing costs 1 gem: you have none", answer, 14).panel;
    Notice shared = notice(world, canvas, "ShareNotice", "", {{0.5f, 0}, {0, 110}, {340, 64}}, 13,
                           {0.05f, 0.08f, 0.15f, 1});
    manager.shareNotice = shared.panel;
    manager.shareNoticeText = shared.message;
}

/// The flash of a continue that clears the shots: over everything, and no press stops at it.
void addContinueFlash(World& world, GameObject& canvas, GameManager& manager) {
    Image& flash = widget<Image>(world, canvas, "ContinueFlash", {{0.5f, 0.5f}, {0, 0}, {0, 0}});
    flash.stretch = true;
    flash.color = {1, 1, 1, 0};
    flash.object().setActive(false);
    manager.continueFlash = flash;
}

/// The online windows; the leaderboard window is the level's leaderboard panel.
void addLeaderboardPanel(World& world, GameObject& canvas, GameManager& manager,
                         const GameSettings& settings) {
    OnlineWindows online = addOnlineWindows(world, canvas, settings);
    online.manager->refillKeysOnStart = true; // the run just took a key of the stock
    GameObject& strip = *online.leaderboardButtons;
    button(world, strip, manager, "LeaderboardBackArrowButton", "BACK", {{0, 0.5f}, {70, 0}, {110, 44}},
           buttonGrey);
    button(world, strip, manager, "GetLeader", "REFRESH", {{1, 0.5f}, {-70, 0}, {110, 44}});
    manager.leaderboardPanel = *online.leaderboardWindow;
    // A login from the account window may ask for a name here too: the window keeps to the top
    // half, as in the menu, but under the lives row and the health bar.
    online.nameWindow->get<Widget>()->offset.y = 90;
}
} // namespace

void addLevelScreens(World& world, GameManager& manager, Player& player, LevelTemplates& level,
                     const GameSettings& settings) {
    Panel& root = world.create("Canvas").add<Panel>();
    root.stretch = true;
    root.size = {0, 0};
    root.color = {0, 0, 0, 0};
    root.cornerRadius = 0;
    GameObject& canvas = root.object();
    level.canvas = &canvas;
    addPlayScreen(world, canvas, manager, player);
    addPausePanel(world, canvas, manager);
    addGameOverPanel(world, canvas, manager);
    addRatePanel(world, canvas, manager);
    addSharePanel(world, canvas, manager);
    addNotices(world, canvas, manager);
    addLeaderboardPanel(world, canvas, manager, settings);
    levelAds(world, canvas, settings);
    addContinueFlash(world, canvas, manager);
}

} // namespace zv::scenes
