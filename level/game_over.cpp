// The end of a run: the end sequence, continue, the coin multiplier, restart and back to the menu.
#include "level/game_manager.h"
#include "online/front_end_runs.h"

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "player/player.h"
#include "progress/prefs_keys.h"
#include "progress/tags.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>

namespace zv {

namespace {
constexpr int multiplierLimit = 5; ///< the multiplier is refused once "AdsLimit" reaches this
constexpr int continueLives = 3;
constexpr float panelDelay = 0.25f; ///< from the end of the run to its panel
constexpr float leaveDelay = 0.5f;  ///< from a leaving button to the scene load
constexpr float limitPanelSeconds = 2;
constexpr float ratePromptDelay = 2; ///< the results stay in view this long before a rating prompt

/// The shots a continue clears off the screen.
constexpr std::array<std::string_view, 4> enemyShotTags{tags::BeginnerEnemyBullet, tags::FighterEnemyBullet,
                                                        tags::HelicopterEnemyBullet, tags::C130EnemyBullet};

/// The continue's flash: how bright it starts and how long it fades, and the gentle one of calm effects.
struct Flash {
    float alpha;
    float seconds;
};
constexpr Flash brightFlash{0.85f, 0.45f};
constexpr Flash calmFlash{0.25f, 0.8f};

constexpr Color offerGreen{0.2f, 0.65f, 0.3f, 1};
constexpr Color offerGrey{0.3f, 0.31f, 0.34f, 1};
} // namespace

void GameManager::PlayerDestroyedandGameOver() { startSequence(GameisOver()); }

Sequence GameManager::GameisOver() {
    playerDestroySound->play();
    gameMusic->pause();
    show(pauseButton, false);
    show(player, false);
    co_await seconds(panelDelay);
    show(gameOverPanel, true);
    // One run end in four asks for a rating, once the results have been seen, over them, and
    // only while the player is still looking at them.
    if (random().range(0, 4) != 1) co_return;
    co_await seconds(ratePromptDelay);
    if (gameOverPanel->activeSelf() && !leaderboardPanel->activeSelf() && Player::runIsOver())
        show(rateBox, true);
}

void GameManager::Continue01GemButton() {
    clickSound->play();
    if (gemScore <= 0) {
        // The run stays as it is: the notice says what continuing costs.
        startSequence(showFor(noGemsPanel, limitPanelSeconds));
        return;
    }
    Player& p = *Player::Instance;
    p.gameOver = false;
    p.liveScoreValue = continueLives;
    Slider& health = *p.playerHealth->get<Slider>();
    health.setValue(health.maxValue);
    p.CancelInvokes();
    gemScore -= 1;
    show(player, true);
    // The shots frozen round the aircraft would take the bought life at once: they go, and the
    // aircraft cannot be hit until the player has had a moment to fly.
    clearEnemyShots();
    p.ShieldAfterContinue();
    gameMusic->unPause();
    show(pauseButton, true);
    show(gameOverPanel, false);
    show(noGemsPanel, false);
}

void GameManager::clearEnemyShots() {
    for (GameObject* o : world().sceneObjects()) {
        if (!o->activeInHierarchy() || o->isBeingDestroyed()) continue;
        const std::string& tag = o->tag();
        if (std::find(enemyShotTags.begin(), enemyShotTags.end(), tag) != enemyShotTags.end()) destroy(*o);
    }
    const Flash f = Player::Instance->reducedFlashing ? calmFlash : brightFlash;
    startSequence(flash(f.alpha, f.seconds));
}

Sequence GameManager::flash(float fromAlpha, float fadeSeconds) {
    Image& screen = *continueFlash;
    screen.object().setActive(true);
    const double start = time().time;
    for (;;) {
        const float done = float(time().time - start) / fadeSeconds;
        if (done >= 1) break;
        screen.color.a = fromAlpha * (1 - done);
        co_await nextFrame();
    }
    screen.object().setActive(false);
}

void GameManager::showContinueOffer() {
    Button& b = *continueButton;
    const bool priced = gemScore > 0;
    b.color = priced ? offerGreen : offerGrey;
    continueCaption->text = priced ? "CONTINUE (1 GEM)" : "NO GEMS";
    continueCaption->color = priced ? Color{1, 1, 1, 1} : Color{0.75f, 0.76f, 0.78f, 1};
}

void GameManager::DoubleCoins() {
    static const std::string limitKey{keys::AdsLimit.name};
    const int stored = prefs().getInt(limitKey, keys::AdsLimit.fallback);
    if (stored >= multiplierLimit) {
        startSequence(AdsLimiTPanel());
        return;
    }
    coinsThrice = true;
    // The grant is what the offer label shows; the per-frame save credits it from the next frame.
    const std::string& offer = coinScoreForGameOverMultiply3->get<Text>()->text;
    int shown = 0;
    std::from_chars(offer.data(), offer.data() + offer.size(), shown);
    coinsAtButton = shown;
    showAds += 1;
    prefs().setInt(limitKey, stored + 1); // every use ever made counts, whichever visit it was
    // The count runs straight into the date and time, with no separator.
    log().debug("Bool " + std::to_string(stored) + device().now().toString());
    coinsThrice = false;
    // The menu says what was paid when it opens.
    static const std::string grantKey{keys::CoinsGranted.name};
    prefs().setInt(grantKey, coinsAtButton);
    startSequence(Mainmenu(leaveDelay));
}

Sequence GameManager::AdsLimiTPanel() { return showFor(AdsDailyLimitExceededPanel, limitPanelSeconds); }

Sequence GameManager::showFor(Ref<GameObject> panel, float shownSeconds) {
    show(panel, true);
    co_await seconds(shownSeconds);
    show(panel, false);
}

void GameManager::Restart() {
    isPaused = false;
    world().setTimeScale(1);
    startSequence(restart());
}

Sequence GameManager::restart() {
    co_await seconds(leaveDelay);
    clickSound->play();
    world().loadScene("Level");
}

void GameManager::MainMenuGameOverPanel() {
    isPaused = false;
    startSequence(Mainmenu(leaveDelay));
}

void GameManager::ReplayLastRun() {
    clickSound->play();
    FrontEndRuns::of(world()).replayLastRun();
}

Sequence GameManager::Mainmenu(float delay) {
    co_await seconds(delay);
    clickSound->play();
    world().setTimeScale(1);
    world().loadScene("Main Menu");
}

} // namespace zv
