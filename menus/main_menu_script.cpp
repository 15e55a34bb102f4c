#include "menus/main_menu_script.h"

#include "menus/level_loader.h"
#include "menus/player_main_menu.h"
#include "menus/volume_save_controller.h"
#include "online/backend_manager.h"
#include "platform/audio.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/prefs.h"
#include "platform/tween.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "progress/prefs_keys.h"

#include <string>

namespace zv {

namespace {
constexpr float restY = -2.3f;       ///< the demonstration plane's place while no side panel is open
constexpr float slideSeconds = 0.5f; ///< a side panel's plane move
constexpr int grantLimit = 5;        ///< free-coins grants stop once "AdsLimit" reaches this
constexpr int grantCoins = 10000;

// The integer keys the menu reads and writes, spelled once.
const std::string coinsKey{keys::Coins.name};
const std::string scoreKey{keys::Score.name};
const std::string limitKey{keys::AdsLimit.name};
const std::string initKey{keys::Init.name};
const std::string grantKey{keys::CoinsGranted.name};
constexpr float grantSeconds = 2.5f; ///< how long the menu says what the multiplier paid

/// The two-digit label rule of the coin counters.
std::string twoDigits(int value) {
    // A negative balance reads "0", 7 reads "07", and 10 or more is printed as it is, so 10000
    // keeps all its digits.
    if (value < 0) return "0";
    std::string label = std::to_string(value);
    if (value < 10) label.insert(label.begin(), '0');
    return label;
}
} // namespace

/// What differs between the three side panels.
struct MainMenuScript::SidePanel {
    // These are pointers to members, so one toggle can serve all three panels: the flag to flip,
    // the panel to show, the height the plane moves to and the sequence that shows the panel.
    bool MainMenuScript::*flag;
    Ref<GameObject> MainMenuScript::*panel;
    float planeY;
    Sequence (MainMenuScript::*delay)();
};

void MainMenuScript::start() {
    if (initDone) {
        BGM->play();
    } else {
        initDone = true;
        OpeningSound->play();
        invoke("PlayBGM", 7);
    }
    score = prefs().getInt(scoreKey);
    FreeCoins();
    CoinsScore();
    startSequence(ShowGrant());
}

Sequence MainMenuScript::ShowGrant() {
    const int granted = prefs().getInt(grantKey, keys::CoinsGranted.fallback);
    if (granted <= 0) co_return;
    prefs().setInt(grantKey, 0); // said once
    grantNotice->text = "+" + std::to_string(granted) + " COINS";
    grantNotice->object().setActive(true);
    co_await seconds(grantSeconds);
    grantNotice->object().setActive(false);
}

// Compares the store with the balance last put on the label and rewrites the text only when they
// differ. Code that changes "Coins" therefore has no need to touch the label.
void MainMenuScript::update() {
    if (prefs().getInt(coinsKey) != coinsScore) CoinsScore();
}

void MainMenuScript::PlayBGM() { BGM->play(); }

void MainMenuScript::FreeCoins() {
    // The presence of the key decides, not its value. Without this return, every menu start would
    // set the balance back to 10.
    if (prefs().hasKey(initKey)) return;
    prefs().setInt(initKey, 1);
    prefs().setInt(coinsKey, 10);
}

void MainMenuScript::CoinsScore() {
    coinsScore = prefs().getInt(coinsKey);
    coinsScoreDisplay->get<Text>()->text = twoDigits(coinsScore);
}

void MainMenuScript::PlayGame() {
    LevelLoader::Instance->LoadLevel(1);
    world().loadScene("Level");
}

void MainMenuScript::Daily() {
    clickSound->play();
    BackendManager& backend = *BackendManager::instance;
    backend.board = "Daily";
    backend.LeaderboardButton();
}

void MainMenuScript::PlayToday() {
    clickSound->play();
    BackendManager::instance->AskDailyKey([self = Ref<MainMenuScript>(*this)] {
        if (MainMenuScript* menu = self.get()) menu->PlayGame();
    });
}

void MainMenuScript::Shop() {
    clickSound->play();
    shopPanel->setActive(true);
}

void MainMenuScript::ShopCrossButton() {
    clickSound->play();
    shopPanel->setActive(false);
}

void MainMenuScript::PlayerSkins() {
    toggle({&MainMenuScript::playerSkins, &MainMenuScript::skinsPanel, -0.2f, &MainMenuScript::DelaySkinOut});
}

void MainMenuScript::Maps() {
    toggle({&MainMenuScript::maps, &MainMenuScript::mapsPanel, 0.95f, &MainMenuScript::DelayMapOut});
}

void MainMenuScript::Settings() {
    toggle({&MainMenuScript::settings, &MainMenuScript::volumePanel, 0.95f,
            &MainMenuScript::DelayVolumePanelOut});
}

// Pressing the button of the panel whose flag is set closes everything and brings the plane back
// to rest. Any other press opens that panel, even straight from another one. With skins open, for
// example, Maps clears playerSkins, sets maps, moves the plane to 0.95, hides the skins panel at
// once and shows the maps panel 0.15 seconds later.
void MainMenuScript::toggle(const SidePanel& side) {
    clickSound->play();
    if (this->*side.flag) {
        this->*side.flag = false;
        tween::moveY(player->object(), restY, slideSeconds);
        skinsSettingsOffButton->setActive(false);
        playButton->setActive(true);
        hidePanels();
        return;
    }
    // All three are cleared before one is set, so at most one flag is true after a press.
    playerSkins = maps = settings = false;
    this->*side.flag = true;
    tween::moveY(player->object(), side.planeY, slideSeconds);
    skinsSettingsOffButton->setActive(true);
    playButton->setActive(false);
    // The other two go at once; this one shows after its delay.
    const Ref<GameObject> own = this->*side.panel;
    // The panel being opened is skipped, so it is not switched off here if it is already showing.
    for (Ref<GameObject> p : {skinsPanel, mapsPanel, volumePanel})
        if (p.id() != own.id()) p->setActive(false);
    // Calls the row's member function on this menu; the sequence it returns does its waiting after
    // toggle has returned.
    startSequence((this->*side.delay)());
}

void MainMenuScript::hidePanels() {
    skinsPanel->setActive(false);
    mapsPanel->setActive(false);
    volumePanel->setActive(false);
}

Sequence MainMenuScript::showAfterDelay(Ref<GameObject> panel) {
    co_await seconds(0.15f);
    panel->setActive(true);
}

Sequence MainMenuScript::DelaySkinOut() { return showAfterDelay(skinsPanel); }
Sequence MainMenuScript::DelayMapOut() { return showAfterDelay(mapsPanel); }
Sequence MainMenuScript::DelayVolumePanelOut() { return showAfterDelay(volumePanel); }

// Closes whichever panel is open without asking which. The plane takes a full second to come back,
// against half a second through toggle. DoneButton stores the volume, so a live
// VolumeSaveController is needed here.
void MainMenuScript::SkinSettingsOffButton() {
    hidePanels();
    skinsSettingsOffButton->setActive(false);
    tween::moveY(player->object(), restY, 1);
    playButton->setActive(true);
    VolumeSaveController::Instance->DoneButton();
}

void MainMenuScript::ExitGame() {
    clickSound->play();
    quitQuestion->setActive(true);
}

void MainMenuScript::QuitGame() {
    clickSound->play();
    device().quit();
}

void MainMenuScript::CancelQuit() {
    clickSound->play();
    quitQuestion->setActive(false);
}

void MainMenuScript::RewardedAd() {
    // The count is shared with the coin multiplier at the end of a run, which uses the same key
    // and the same limit. After three multipliers only two grants are left here: a stored 4 still
    // pays and becomes 5, and the next press shows the limit panel instead.
    const int stored = prefs().getInt(limitKey);
    if (stored >= grantLimit) {
        startSequence(AdsLimiTPanel());
        return;
    }
    showAds += 1;
    prefs().setInt(limitKey, stored + 1); // every use ever made counts, whichever visit it was
    log().debug("Bool " + std::to_string(stored) + device().now().toString());
    // Adds to the balance as stored now, not to coinsScore, which is only the label's copy. The
    // label catches up at the next update.
    prefs().setInt(coinsKey, prefs().getInt(coinsKey) + grantCoins);
}

Sequence MainMenuScript::AdsLimiTPanel() {
    AdsDailyLimitExceededPanel->setActive(true);
    co_await seconds(2);
    AdsDailyLimitExceededPanel->setActive(false);
}

void MainMenuScript::awake() {
    Instance.claim(*this);
    // The function captures nothing and looks the menu up on each call. It can therefore stay
    // registered after this menu is gone, and it then answers with no score instead of reading a
    // dead object.
    BackendManager::menuScoreSource = []() -> std::optional<int> {
        if (MainMenuScript* menu = Instance.get()) return menu->score;
        return std::nullopt;
    };
}

/// Submits the stored score to the newest backend manager.
void MainMenuScript::UpdateScoreBackend() { BackendManager::instance->SendLeaderboard(score); }

// Closes the name window along with the leaderboard, whichever of them was open.
void MainMenuScript::LeaderboardBackArrowButton() {
    clickSound->play();
    leaderboardPanel->setActive(false);
    nameWindow->setActive(false);
}

Operations MainMenuScript::operations() const {
    static const Operation ops[] = {ZV_OP(MainMenuScript, PlayGame),
                                    ZV_OP(MainMenuScript, Daily),
                                    ZV_OP(MainMenuScript, PlayToday),
                                    ZV_OP(MainMenuScript, Shop),
                                    ZV_OP(MainMenuScript, ShopCrossButton),
                                    ZV_OP(MainMenuScript, PlayerSkins),
                                    ZV_OP(MainMenuScript, Maps),
                                    ZV_OP(MainMenuScript, Settings),
                                    ZV_OP(MainMenuScript, SkinSettingsOffButton),
                                    ZV_OP(MainMenuScript, ExitGame),
                                    ZV_OP(MainMenuScript, QuitGame),
                                    ZV_OP(MainMenuScript, CancelQuit),
                                    ZV_OP(MainMenuScript, RewardedAd),
                                    ZV_OP(MainMenuScript, LeaderboardBackArrowButton),
                                    ZV_OP(MainMenuScript, UpdateScoreBackend),
                                    ZV_OP(MainMenuScript, FreeCoins),
                                    ZV_OP(MainMenuScript, CoinsScore),
                                    ZV_OP(MainMenuScript, PlayBGM)};
    return ops;
}

void MainMenuScript::fields(FieldVisitor& v) {
    v("clickSound", clickSound)("BGM", BGM)("OpeningSound", OpeningSound)("coinsScore", coinsScore);
    v("coinsScoreDisplay", coinsScoreDisplay)("skinsPanel", skinsPanel)("mapsPanel", mapsPanel);
    v("shopPanel", shopPanel)("volumePanel", volumePanel)("leaderboardPanel", leaderboardPanel);
    v("nameWindow", nameWindow)("settings", settings)("maps", maps)("playerSkins", playerSkins)("score",
                                                                                                score);
    v("player", player)("playButton", playButton)("skinsSettingsOffButton", skinsSettingsOffButton);
    v("showAds", showAds)("AdsDailyLimitExceededPanel", AdsDailyLimitExceededPanel)("quitQuestion",
                                                                                    quitQuestion);
    v("grantNotice", grantNotice);
}

} // namespace zv
