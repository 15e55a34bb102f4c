// The end of a run: the end sequence, continue, the coin multiplier, restart and back to the menu.
#include "level/game_manager.h"

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "player/player.h"
#include "progress/prefs_keys.h"

#include <charconv>
#include <string>

namespace zv {

namespace {
constexpr int multiplierLimit = 5; ///< the multiplier is refused once "AdsLimit" reaches this
constexpr int continueLives = 3;
constexpr float panelDelay = 0.25f; ///< from the end of the run to its panel
constexpr float leaveDelay = 0.5f;  ///< from a leaving button to the scene load
constexpr float limitPanelSeconds = 2;
constexpr float ratePromptDelay = 2; ///< the results stay in view this long before a rating prompt
constexpr float grantSeconds = 1.5f; ///< the multiplier's grant is shown this long before the menu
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
        // The run stays as it is: the panel says what continuing costs.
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
    gameMusic->unPause();
    show(pauseButton, true);
    show(gameOverPanel, false);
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
    grantText->text = "+" + std::to_string(coinsAtButton) + " COINS";
    show(grantPanel, true);
    startSequence(Mainmenu(grantSeconds));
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
    device().replayLastRun();
}

Sequence GameManager::Mainmenu(float delay) {
    co_await seconds(delay);
    clickSound->play();
    world().setTimeScale(1);
    world().loadScene("Main Menu");
}

} // namespace zv
