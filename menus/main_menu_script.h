#pragma once
// The main menu's controller: music, the coin label, starting a run, the three side panels that
// slide the demonstration plane up, the shop and leaderboard panels, and the free-coins grant.

#include "platform/component.h"
#include "platform/instance.h"
#include "platform/sequence.h"

namespace zv {

class AudioSource;
class PlayerMainMenu;
class Text;

class MainMenuScript final : public ComponentOf<MainMenuScript> {
public:
    /// The current menu controller: the first live one wins.
    static inline ClassInstance<MainMenuScript> Instance;
    /// Set on the first menu start of this run of the application; never cleared.
    static inline bool initDone = false;

    Ref<AudioSource> clickSound;   ///< button click
    Ref<AudioSource> BGM;          ///< menu music
    Ref<AudioSource> OpeningSound; ///< once per run of the application
    int coinsScore = 0;            ///< the balance read for the label
    Ref<GameObject> coinsScoreDisplay;
    Ref<GameObject> skinsPanel, mapsPanel, shopPanel, volumePanel, leaderboardPanel, nameWindow;
    bool settings = false;                  ///< the volume panel was opened last by its button
    bool maps = false;                      ///< the maps panel was opened last by its button
    bool playerSkins = false;               ///< the skins panel was opened last by its button
    int score = 0;                          ///< the latest run's score, read at start
    Ref<PlayerMainMenu> player;             ///< the demonstration plane
    Ref<GameObject> playButton;             ///< hidden while a side panel is open
    Ref<GameObject> skinsSettingsOffButton; ///< the close-all button, shown while a side panel is open
    int showAds = 0;                        ///< grants taken through this menu (the store counts them all)
    Ref<GameObject> AdsDailyLimitExceededPanel; ///< "Limit reached"
    Ref<GameObject> quitQuestion;               ///< "Quit Zelvora?" with YES and NO
    Ref<Text> grantNotice; ///< "+21 COINS" for a moment when the menu opens after a coin multiplier

    /// Claims the class reference and shows the backend where the stored score is.
    void awake() override;
    /// Music, the stored score, the first-run coins and the coin label.
    void start() override;
    /// The coin label follows the store from the frame the balance changes (grants, purchases).
    void update() override;

    /// Asks for the background load of scene 1 and, in the same step, for "Level".
    void PlayGame();
    /// DAILY beside PLAY: the leaderboard window on the day's board, with the player's place.
    void Daily();
    /// PLAY TODAY of the day's board: asks for the day's key, then plays under it.
    void PlayToday();
    void Shop();
    void ShopCrossButton();
    /// Toggle the skins, maps and volume panels.
    void PlayerSkins();
    void Maps();
    void Settings();
    /// Closes every side panel and stores the volume; leaves the flags as they are.
    void SkinSettingsOffButton();
    /// Asks whether to quit.
    void ExitGame();
    /// YES of the quit question: quits the application.
    void QuitGame();
    /// NO of the quit question: closes it.
    void CancelQuit();
    /// The free-coins grant, at most five in all: "AdsLimit" counts every use ever made.
    void RewardedAd();
    void LeaderboardBackArrowButton();
    /// Submits the stored score to the leaderboard.
    void UpdateScoreBackend();
    /// On the first menu start ever: "init" = 1 and 10 coins.
    void FreeCoins();
    /// Reads "Coins" into the label, by the two-digit rule.
    void CoinsScore();
    void PlayBGM();

    Sequence DelaySkinOut();
    Sequence DelayMapOut();
    Sequence DelayVolumePanelOut();
    Sequence AdsLimiTPanel();

    Operations operations() const override;
    void fields(FieldVisitor& v) override;

private:
    struct SidePanel;
    void toggle(const SidePanel& panel);
    /// Hides the skins, maps and volume panels.
    void hidePanels();
    Sequence showAfterDelay(Ref<GameObject> panel);
    /// Says what the level's coin multiplier paid, if it just did, for a moment.
    Sequence ShowGrant();
};

} // namespace zv
