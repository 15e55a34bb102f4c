// The run's counters, labels, store writes, timer and the pause panel.
#include "level/game_manager.h"

#include "online/backend_manager.h"
#include "online/front_end_runs.h"
#include "platform/audio.h"
#include "platform/device.h"
#include "platform/object.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "player/player.h"
#include "progress/prefs_keys.h"

#include <cmath>
#include <cstdio>

namespace zv {

std::string GameManager::twoDigitLabel(int value) {
    if (value < 0) return "0";
    // The longest value that gets here, 2147483647, takes ten digits and a terminator, so 16 bytes
    // are enough.
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value); // 0..9 get their leading zero
    return text;
}

void GameManager::show(const Ref<GameObject>& object, bool visible) { object->setActive(visible); }

void GameManager::setLabel(const Ref<GameObject>& object, const std::string& text) {
    Text* label = object->get<Text>();
    // Callers refresh labels every frame, so the text is assigned only when it differs.
    if (label->text != text) label->text = text;
}

const std::string& GameManager::NumberText::of(int v, std::string (*format)(int)) {
    if (!formatted || v != value) {
        text = format(v);
        value = v;
        formatted = true;
    }
    return text;
}

namespace {
std::string plainNumber(int value) { return std::to_string(value); }
std::string minutesAndSeconds(int total) {
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d", total / 60, total % 60);
    return text;
}
} // namespace

// Registers the manager twice: under its own type, and as the RunHost through which the aircraft
// reaches its run without knowing this class.
void GameManager::awake() {
    Instance.claim(*this);
    RunHost::current.claim(*this);
}

void GameManager::start() {
    // Gives enemies a hit sound from the start, until one of the three sound operations picks
    // another.
    hitOnEnemySound = fireSound;
    // Read once as the base of the total. update writes the total back under the same key, so
    // reading it again each frame would count the run's coins repeatedly: 100 saved and 5
    // collected would give 105, then 110.
    coinsScore = prefs().getInt(std::string(keys::Coins.name), keys::Coins.fallback);
}

void GameManager::update() {
    static const std::string scoreKey{keys::Score.name}, coinsKey{keys::Coins.name};
    ScoreDisplayAtLevel();
    ScoreDisplayatGameOver();
    CoinScore(); // still last frame's total: the new one is computed below
    Coins();
    prefs().setInt(scoreKey, score);
    prefs().save();
    allcoins = coinsScore + coins + coinsAtButton;
    prefs().setInt(coinsKey, allcoins);
    prefs().save();
    DisplayTime(timeValue);
    setLabel(coinScoreForGameOver, numberTexts_[coinsAtGameOver].of(coins, plainNumber));
    setLabel(coinScoreForGameOverMultiply3, numberTexts_[coinsTimesThree].of(coins * 3, plainNumber));
    if (gemScore != gemsShown) {
        gemsShown = gemScore;
        setLabel(gemText, "GEMS: " + std::to_string(gemScore));
        showContinueOffer();
    }
}

void GameManager::ScoreDisplayAtLevel() {
    setLabel(scoreDisplayAtLevel, numberTexts_[scoreAtLevel].of(score, twoDigitLabel));
}
void GameManager::ScoreDisplayatGameOver() {
    setLabel(scoreDisplayatGameOver, numberTexts_[scoreAtGameOver].of(score, twoDigitLabel));
}
void GameManager::CoinScore() { setLabel(coinScore, numberTexts_[coinTotal].of(allcoins, twoDigitLabel)); }
void GameManager::Coins() { setLabel(coinScoreForLevelOnly, numberTexts_[coinsOfRun].of(coins, twoDigitLabel)); }

void GameManager::DisplayTime(float timeToDisplay) {
    if (Player::runIsOver()) return;
    timeValue += time().deltaTime;
    setLabel(timerText, numberTexts_[timer].of(int(std::floor(timeToDisplay)), minutesAndSeconds));
}

// These three repoint the single reference that enemies play, so an enemy need not know which
// bullet look is in use.
void GameManager::FireSound() { hitOnEnemySound = fireSound; }
void GameManager::ArrowSound() { hitOnEnemySound = arrowSound; }
void GameManager::DiamondSound() { hitOnEnemySound = diamondSound; }

void GameManager::Paused() {
    pauseSound->play();
    // Needed besides the time scale: steering asks runPaused(), which returns this flag.
    isPaused = true;
    show(pausePanel, true);
    world().setTimeScale(0);
    gameMusic->pause();
}

// Undoes each step of Paused, and also closes the leaderboard panel in case it was opened from the
// pause panel.
void GameManager::Resume() {
    world().setTimeScale(1);
    pauseSound->play();
    gameMusic->unPause();
    isPaused = false;
    show(pausePanel, false);
    show(leaderboardPanel, false);
}

void GameManager::MainMenuPausePanel() {
    isPaused = false;
    clickSound->play();
    // Paused left the world's time scale at 0; it is set back before the load so that the menu
    // does not start with time stopped.
    world().setTimeScale(1);
    world().loadScene("Main Menu");
}

void GameManager::LeaderboardBackArrowButton() {
    clickSound->play();
    show(leaderboardPanel, false);
}

void GameManager::fields(FieldVisitor& v) {
    v("isPaused", isPaused)("pausePanel", pausePanel)("gameOverPanel", gameOverPanel)("pauseButton",
                                                                                      pauseButton);
    v("gem", gem)("gemScore", gemScore)("coinsScore", coinsScore)("score", score)("coins", coins)("allcoins",
                                                                                                  allcoins);
    v("scoreDisplayAtLevel", scoreDisplayAtLevel)("scoreDisplayatGameOver", scoreDisplayatGameOver)("gemText",
                                                                                                    gemText);
    v("coinScore", coinScore)("coinScoreForLevelOnly", coinScoreForLevelOnly)("coinScoreForGameOver",
                                                                              coinScoreForGameOver);
    v("coinScoreForGameOverMultiply3", coinScoreForGameOverMultiply3);
    v("gameMusic", gameMusic)("pauseSound", pauseSound)("clickSound", clickSound);
    v("leaderboardPanel", leaderboardPanel)("scoreSharePanel", scoreSharePanel);
    v("scoreDisplayAtSharePanel", scoreDisplayAtSharePanel)("dateText", dateText)("player", player);
    v("timeValue", timeValue)("timerText", timerText)("playerDestroySound", playerDestroySound);
    v("hitOnEnemySound", hitOnEnemySound)("rateBox", rateBox)("scoreShareName", scoreShareName);
    v("usernameValue", usernameValue)("fireSound", fireSound)("arrowSound", arrowSound)("diamondSound",
                                                                                        diamondSound);
    v("runCheckText", runCheckText);
    v("AdsDailyLimitExceededPanel", AdsDailyLimitExceededPanel)("storePageUrl", storePageUrl);
    v("noGemsPanel", noGemsPanel)("continueButton", continueButton)("continueCaption", continueCaption);
    v("continueFlash", continueFlash);
    v("shareNotice", shareNotice)("shareNoticeText", shareNoticeText);
}

Operations GameManager::operations() const {
    // Operations that are started by name need an entry here. The array is static, so it is built
    // once and outlives the call.
    static const Operation ops[] = {
        ZV_OP(GameManager, Paused),
        ZV_OP(GameManager, Resume),
        ZV_OP(GameManager, MainMenuPausePanel),
        ZV_OP(GameManager, FireSound),
        ZV_OP(GameManager, ArrowSound),
        ZV_OP(GameManager, DiamondSound),
        ZV_OP(GameManager, LeaderboardBackArrowButton),
        ZV_OP(GameManager, ScoreDisplayAtLevel),
        ZV_OP(GameManager, PlayerDestroyedandGameOver),
        ZV_OP(GameManager, Continue01GemButton),
        ZV_OP(GameManager, DoubleCoins),
        ZV_OP(GameManager, Restart),
        ZV_OP(GameManager, MainMenuGameOverPanel),
        ZV_OP(GameManager, ReplayLastRun),
        ZV_OP(GameManager, ShareScore),
        ZV_OP(GameManager, RateNow),
        ZV_OP(GameManager, Later),
        ZV_OP(GameManager, UpdateScoreBackend),
        ZV_OP(GameManager, LeaderButton),
        ZV_OP(GameManager, GetLeader),
    };
    return ops;
}

// The leaderboard buttons: each hands over to the newest backend manager.
void GameManager::UpdateScoreBackend() {
    // A level begun while the service was away has no ticket: the device logs in first.
    BackendManager::instance->WhenLoggedIn(
        [self = Ref<GameManager>(*this)] {
            GameManager* m = self.get();
            if (!m) return;
            BackendManager& backend = *BackendManager::instance;
            backend.SendLeaderboard(m->score);
            // The run's own recording under its key; without a key its score stays a claim.
            FrontEndRuns& host = FrontEndRuns::of(m->world());
            const std::optional<RunKey> key = host.runKey();
            backend.SubmitRun(m->score, host.runRecording(), key ? key->key : std::string(), m->runCheckText);
        },
        [text = runCheckText] {
            if (Text* label = text.get()) label->text = "NOT SENT";
        });
}

void GameManager::LeaderButton() { BackendManager::instance->LeaderboardButton(); }

void GameManager::GetLeader() { BackendManager::instance->GetLeaderboard(); }

} // namespace zv
