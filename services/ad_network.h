#pragma once
// The ad network client the game uses. No real network is reachable, so the client is a local
// network that behaves like one: initialisation completes after a short delay, loads answer after a delay with an
// ad or an error, and every handler runs on the main thread at the start of a later frame, never
// inside the call that started it. The ads it serves are house ads for the game's own shop.
//
// Every request names the component that asked: its handlers run only while that component lives,
// and its ads are released once it is gone (an ad still on screen stays until it is closed).
//
// The banner view and the full-screen overlays are widgets the client places in the running scene,
// so both renderers draw them and a script presses the overlay's close button, "AdClose", by name.
// Delays and countdowns count real (unscaled) time: an ad does not stop because the game is paused.

#include "platform/ad_network.h"
#include "platform/handle.h"
#include "platform/random.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zv {

class Component;
class GameObject;
class Text;
class World;

/// How the network answers; settings and tests choose.
enum class AdFailure {
    None,         ///< loads fill at `fillRate`, presentations succeed
    NoFill,       ///< every load answers with the error "No fill."
    NetworkError, ///< every load answers with a network error
    EmptyAnswer,  ///< every load answers with neither an ad nor an error (a broken answer)
    PresentError, ///< loads fill, but every full-screen presentation fails
};

/// The network's behaviour. The defaults are those of a healthy network.
struct AdNetworkOptions {
    double initSeconds = 0.25; ///< from `initialize` to its completion handler
    double loadSeconds = 1.0;  ///< from a load to its answer
    float fillRate = 1;        ///< share of loads answered with an ad (0..1)
    AdFailure failure = AdFailure::None;
    double interstitialSeconds = 5; ///< the interstitial's countdown
    double rewardedSeconds = 10;    ///< the rewarded ad's countdown; the reward comes at its end
    uint64_t seed = 1;              ///< the fill draws: the same seed answers the same way

    /// The options the game's settings "adFillRate" and "adFailure" give, as their texts; the rest
    /// keep their defaults. An unreadable value leaves its default and is reported in `error`.
    static AdNetworkOptions fromSettings(const std::string& fillRate, const std::string& failure,
                                         std::string* error = nullptr);
};

/// The local network. One lives on the device and outlasts scenes, like the real thing.
class LocalAdNetwork final : public AdNetwork {
public:
    /// How it answers; the front ends fill it from the settings, tests set it directly.
    AdNetworkOptions options;

    /// Where the fill draws stand (seeded from `options.seed` first, as the first load would be):
    /// a network given it answers the loads to come the same way. A recording of a run that
    /// begins mid-session keeps it.
    std::array<uint64_t, 4> drawState();
    void setDrawState(const std::array<uint64_t, 4>& state);
    /// What of the network outlives a scene: a full-screen ad on screen, which stays until it is
    /// closed (its kind: 0 none, 1 an interstitial, 2 a rewarded ad; how long it has left; whether
    /// its reward came), for a recording of a run that begins under one.
    struct OnScreen {
        uint8_t kind = 0;
        double secondsLeft = 0;
        bool earned = false;
    };
    OnScreen onScreen() const;
    /// Puts such an ad on screen in `world` (its owner gone: it reports to nobody).
    void putOnScreen(World& world, const OnScreen& ad);

    /// Starts the client; `done` runs once initialisation completes.
    void initialize(Component& owner, std::function<void()> done) override;

    // --- banner views ---
    /// A banner view for `unitId`; it shows nothing until a load fills it.
    AdHandle createBanner(Component& owner, std::string unitId, AdSize size, AdPosition position) override;
    /// Fills the view when the answer arrives; a failure leaves it empty (and is logged).
    void loadBanner(AdHandle view, const AdRequest& request) override;
    /// Shows (or hides) the view; a view that has no ad yet shows it once it arrives.
    void showBanner(AdHandle view) override;
    void hideBanner(AdHandle view) override;

    // --- full-screen ads ---
    void loadInterstitial(Component& owner, std::string unitId, const AdRequest& request, AdLoadHandler done) override;
    void loadRewarded(Component& owner, std::string unitId, const AdRequest& request, AdLoadHandler done) override;
    /// Whether `ad` is loaded, not shown yet and nothing else covers the screen.
    bool canShow(AdHandle ad) const override;
    /// Puts the interstitial on screen; failures reach the ad's failed-to-present handler.
    void showInterstitial(AdHandle ad) override;
    /// Puts the rewarded ad on screen; `earned` runs when its countdown has run out.
    void showRewarded(AdHandle ad, std::function<void()> earned) override;
    /// Attaches (replacing) the full-screen handlers of a loaded ad.
    void setEvents(AdHandle ad, FullScreenEvents events) override;
    /// Detaches them: nothing more is reported for `ad`.
    void clearEvents(AdHandle ad) override;
    /// Releases an ad or a banner view. One on screen stays until closed, reporting nothing.
    void destroy(AdHandle ad) override;

    // --- the screen, for front ends, scripts and tests ---
    /// The close button of the overlay: ends the full-screen ad, watched or not.
    void closeOverlay() override;
    /// Whether a full-screen ad covers the screen.
    bool overlayShown() const override { return overlay_.ad.id != 0; }
    /// Seconds left on the overlay's countdown (0 when none is shown or it has run out).
    double overlaySecondsLeft() const override { return overlay_.ad.id ? overlay_.secondsLeft : 0; }
    /// Whether a banner is on screen.
    bool bannerShown() const override;
    /// Ads and views held now (loading, ready or on screen).
    size_t heldAds() const override { return ads_.size(); }

private:
    enum class Kind { Banner, Interstitial, Rewarded };
    enum class State { Loading, Ready, Shown };
    struct Ad {
        AdHandle handle;
        Kind kind;
        Ref<Component> owner;
        std::string unitId;
        State state = State::Loading;
        bool visible = true;   ///< banners: shown when filled
        bool released = false; ///< destroyed while on screen
        AdLoadHandler loaded;
        FullScreenEvents events;
        std::function<void()> earned;
        Ref<GameObject> view; ///< the banner's widgets
    };
    struct Pending {
        double due;
        uint64_t notBeforeFrame;
        Ref<Component> owner;
        std::function<void()> run;
    };
    struct Overlay {
        AdHandle ad;
        Kind kind = Kind::Interstitial;
        double secondsLeft = 0;
        bool earned = false;
        Ref<GameObject> view;
        Ref<Text> countdown;
    };

    void bind(World& world);
    void later(Ref<Component> owner, double delay, std::function<void()> run);
    void load(Component& owner, Kind kind, std::string unitId, AdLoadHandler done);
    void answer(AdHandle handle);
    void show(AdHandle handle, std::function<void()> earned);
    void event(AdHandle handle, std::function<void(Ad&)> fire);
    void pump();
    void runDue();
    void releaseOrphans();
    void keepViews();
    void placeBanner(Ad& ad);
    void placeOverlay();
    /// A new ad or banner view of `owner`, loading.
    Ad& hold(Component& owner, Kind kind, std::string unitId);
    /// Lets go of an ad still on screen: it stays until closed and reports nothing more.
    void release(Ad& ad);
    void erase(AdHandle handle);
    Ad* find(AdHandle handle);
    const Ad* find(AdHandle handle) const;
    void clientError(const std::string& text) const;

    World* world_ = nullptr;
    bool pumpPosted_ = false;
    uint32_t nextId_ = 1;
    Random random_{1};
    bool seeded_ = false;
    std::vector<Ad> ads_;
    std::vector<Pending> pending_;
    std::vector<Pending> due_; ///< scratch of the pump
    Overlay overlay_;
};

} // namespace zv
