#pragma once
// The controller of one run of the "Level" scene: the counters and their labels, the timer, pause,
// the end of the run with continue, coin multiplier, restart and back-to-menu, score sharing, the
// rating prompt and the level's leaderboard buttons.
//
// Every frame (also while paused) it refreshes the labels and writes "Score" and "Coins" to the
// store, so coins collected in a run stay saved whichever way the run is left.

#include "platform/component.h"
#include "platform/instance.h"
#include "platform/sequence.h"
#include "player/run_host.h"

#include <string>

namespace zv {

class AudioSource;
class Button;
class Image;
class Text;

/// The level's game manager. The constructor sets nothing: every number starts at 0 and every
/// reference comes from the scene data (`player` must be the object carrying `Player`).
class GameManager final : public ComponentOf<GameManager, RunHost> {
public:
    /// The level's game manager: the first live one wins.
    static inline ClassInstance<GameManager> Instance;

    /// A value below 0 shows "0", 0..9 show "0" and the digit, 10 and above plain digits.
    static std::string twoDigitLabel(int value);

    bool isPaused = false;                  ///< the pause panel is up; steering ignores touches
    Ref<GameObject> pausePanel;             ///< pause panel
    Ref<GameObject> gameOverPanel;          ///< game-over panel
    Ref<GameObject> pauseButton;            ///< hidden while the game-over flow runs
    int gem = 0;                            ///< read by no operation
    std::string storePageUrl;               ///< opened by "RateNow" (from the settings)
    int gemScore = 0;                       ///< continues left in this run; one costs 1 (scene data)
    int coinsScore = 0;                     ///< the saved coin total read when the level starts
    int score = 0;                          ///< the run's score
    int coins = 0;                          ///< coins collected in this run
    int allcoins = 0;                       ///< coinsScore + coins + coinsAtButton, recomputed each frame
    Ref<GameObject> scoreDisplayAtLevel;    ///< Text: score during play
    Ref<GameObject> scoreDisplayatGameOver; ///< Text: score on the game-over panel
    Ref<GameObject> gemText;                ///< Text: the gems left for continues, on the game-over panel
    Ref<GameObject> coinScore;              ///< Text: the player's coin total
    Ref<GameObject> coinScoreForLevelOnly;  ///< Text: coins of this run, during play
    Ref<GameObject> coinScoreForGameOver;   ///< Text: coins of this run, game-over panel
    Ref<GameObject> coinScoreForGameOverMultiply3; ///< Text: three times the run's coins
    Ref<AudioSource> gameMusic;                    ///< level music
    Ref<AudioSource> pauseSound;                   ///< played on pause and on resume
    Ref<AudioSource> clickSound;                   ///< button click
    Ref<GameObject> leaderboardPanel;              ///< the level's leaderboard panel
    Ref<GameObject> scoreSharePanel;               ///< share panel
    Ref<Text> scoreDisplayAtSharePanel;            ///< score on the share panel
    Ref<Text> dateText;                            ///< date on the share panel
    Ref<GameObject> player;                        ///< the aircraft; hidden at game over, shown by continue
    float timeValue = 0;                           ///< seconds of play counted by the timer
    Ref<GameObject> timerText;                     ///< Text: the timer, minutes and seconds ("1:05")
    Ref<AudioSource> playerDestroySound;           ///< played when the run ends
    Ref<AudioSource> hitOnEnemySound; ///< enemies play it on a non-lethal hit; one of the three below
    Ref<GameObject> rateBox;          ///< rating prompt
    std::string scoreShareName;       ///< read by no operation
    Ref<GameObject> usernameValue;    ///< read by no operation
    Ref<AudioSource> fireSound;       ///< hit sound of the fire bullet look
    Ref<AudioSource> arrowSound;      ///< hit sound of the arrow bullet look
    Ref<AudioSource> diamondSound;    ///< hit sound of the diamond bullet look
    Ref<GameObject> AdsDailyLimitExceededPanel; ///< shown for 2 s when the multiplier is refused
    Ref<GameObject> noGemsPanel;                ///< shown for 2 s when continue finds no gem
    Ref<Button> continueButton;                 ///< greyed, with "NO GEMS", while no gem is left
    Ref<Text> continueCaption;                  ///< "CONTINUE (1 GEM)" or "NO GEMS"
    Ref<Image> continueFlash;                   ///< the screen's flash as a continue clears the shots
    Ref<GameObject> shareNotice;                ///< where the score picture went, for a few seconds
    Ref<Text> shareNoticeText;
    Ref<Text> runCheckText; ///< the SUBMIT caption: how the service's check of the submitted run goes

    void awake() override;
    void start() override;
    /// Labels, both store keys, the timer, the game-over coin labels.
    void update() override;
    void fields(FieldVisitor& v) override;
    Operations operations() const override;

    // --- pause panel and play screen (game_manager.cpp) ---
    void Paused();                     ///< pause button: time scale 0, pause panel up
    void Resume();                     ///< pause panel: back to play
    void MainMenuPausePanel();         ///< pause panel: "Main Menu" at once
    void FireSound() override;         ///< enemies hit from now on sound like fire bullets
    void ArrowSound() override;        ///< ... like arrow bullets
    void DiamondSound() override;      ///< ... like diamond bullets
    void LeaderboardBackArrowButton(); ///< closes the leaderboard panel
    void ScoreDisplayAtLevel();        ///< refreshes the play screen's score label

    // --- what the aircraft asks of its run ---
    bool runPaused() const override { return isPaused; }
    void collectCoin() override { coins += 1; }

    // --- end of the run (game_over.cpp) ---
    void PlayerDestroyedandGameOver() override; ///< called by the lives check when no life is left
    void Continue01GemButton();                 ///< continue for a gem, or "Shop" with none left
    void DoubleCoins();                         ///< coin multiplier, limited by "AdsLimit"
    void Restart();                             ///< "Level" again 0.5 s later
    void MainMenuGameOverPanel();               ///< "Main Menu" 0.5 s later
    void ReplayLastRun();                       ///< asks the front end to play this run again

    // --- sharing and rating (share_rate.cpp) ---
    void ShareScore(); ///< share panel with score and date, then a picture of the screen
    void RateNow();    ///< opens the store page, then the game-over panel
    void Later();      ///< the game-over panel without rating

    // --- leaderboard ---
    void UpdateScoreBackend(); ///< submits the run's score
    void LeaderButton();       ///< opens the leaderboard panel once the network answers
    void GetLeader();          ///< fills the leaderboard panel with the top ten

private:
    void ScoreDisplayatGameOver();
    void CoinScore();
    void Coins();
    void DisplayTime(float timeToDisplay);

    Sequence GameisOver();
    Sequence restart();
    Sequence Mainmenu(float delay);
    Sequence AdsLimiTPanel();
    /// Shows `panel` for `seconds`, then hides it.
    Sequence showFor(Ref<GameObject> panel, float seconds);
    Sequence TakeScreenshotAndShare();
    /// Takes every enemy shot off the screen, with a flash of the screen.
    void clearEnemyShots();
    Sequence flash(float fromAlpha, float fadeSeconds);
    /// The continue button as the gems left allow: green and priced, or greyed with "NO GEMS".
    void showContinueOffer();

    static void show(const Ref<GameObject>& object, bool visible);
    static void setLabel(const Ref<GameObject>& object, const std::string& text);
    /// The text a label shows for a number, formatted again only when the number changed.
    struct NumberText {
        int value = 0;
        bool formatted = false;
        std::string text;
        /// The text for `v`, made by `format` when `v` is not the number it was made for.
        const std::string& of(int v, std::string (*format)(int));
    };
    /// One per number label, in the order `update` refreshes them.
    enum NumberLabel { scoreAtLevel, scoreAtGameOver, coinTotal, coinsOfRun, coinsAtGameOver, coinsTimesThree,
                       timer, numberLabels };
    NumberText numberTexts_[numberLabels];

    int showAds = 0;          ///< multiplier uses in this visit of the level (the store counts them all)
    int gemsShown = -1;       ///< the gem count the label shows
    int coinsAtButton = 0;    ///< coins granted by the multiplier
    bool coinsThrice = false; ///< raised and lowered inside DoubleCoins; read by no operation
};

} // namespace zv
