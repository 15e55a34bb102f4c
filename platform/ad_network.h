#pragma once
// The ad network as the engine sees it. Every handler runs on the main thread at the start of a
// later frame, never inside the call that started it.
//
// Every request names the component that asked: its handlers run only while that component lives,
// and its ads are released once it is gone (an ad still on screen stays until it is closed).
// The client that serves the game lives under services/.

#include <cstdint>
#include <functional>
#include <string>

namespace zv {

class Component;

/// An ad or a banner view handed out by the client; ids are never reused. Empty: no ad.
struct AdHandle {
    uint32_t id = 0; ///< 0: none
    /// Whether it names an ad (held or not).
    explicit operator bool() const { return id != 0; }
    friend bool operator==(AdHandle, AdHandle) = default;
};

/// An ad request: no targeting, keywords or extras.
struct AdRequest {};

/// Why a load or a presentation failed.
struct AdError {
    std::string message; ///< shown in the managers' log lines
};

/// The standard banner size, 320 x 50 canvas units.
enum class AdSize { Banner };
/// Where a banner view sits.
enum class AdPosition { Bottom };

/// Handlers of a loaded full-screen ad; each runs once per event.
struct FullScreenEvents {
    std::function<void()> opened;                        ///< it came on screen
    std::function<void()> closed;                        ///< the player closed it
    std::function<void(const AdError&)> failedToPresent; ///< it could not be shown
};

/// The answer to a load: an ad, or an error, or (a broken answer) neither.
using AdLoadHandler = std::function<void(AdHandle ad, const AdError* error)>;

/// The client. One lives on the device and outlasts scenes, like the real thing.
class AdNetwork {
public:
    virtual ~AdNetwork() = default;

    /// Starts the client; `done` runs once initialisation completes.
    virtual void initialize(Component& owner, std::function<void()> done) = 0;

    // --- banner views ---
    /// A banner view for `unitId`; it shows nothing until a load fills it.
    virtual AdHandle createBanner(Component& owner, std::string unitId, AdSize size, AdPosition position) = 0;
    /// Fills the view when the answer arrives; a failure leaves it empty (and is logged).
    virtual void loadBanner(AdHandle view, const AdRequest& request) = 0;
    /// Shows (or hides) the view; a view that has no ad yet shows it once it arrives.
    virtual void showBanner(AdHandle view) = 0;
    virtual void hideBanner(AdHandle view) = 0;

    // --- full-screen ads ---
    virtual void loadInterstitial(Component& owner, std::string unitId, const AdRequest& request,
                                  AdLoadHandler done) = 0;
    virtual void loadRewarded(Component& owner, std::string unitId, const AdRequest& request,
                              AdLoadHandler done) = 0;
    /// Whether `ad` is loaded, not shown yet and nothing else covers the screen.
    virtual bool canShow(AdHandle ad) const = 0;
    /// Puts the interstitial on screen; failures reach the ad's failed-to-present handler.
    virtual void showInterstitial(AdHandle ad) = 0;
    /// Puts the rewarded ad on screen; `earned` runs when its countdown has run out.
    virtual void showRewarded(AdHandle ad, std::function<void()> earned) = 0;
    /// Attaches (replacing) the full-screen handlers of a loaded ad.
    virtual void setEvents(AdHandle ad, FullScreenEvents events) = 0;
    /// Detaches them: nothing more is reported for `ad`.
    virtual void clearEvents(AdHandle ad) = 0;
    /// Releases an ad or a banner view. One on screen stays until closed, reporting nothing.
    virtual void destroy(AdHandle ad) = 0;

    // --- the screen, for front ends, scripts and tests ---
    /// The close button of the overlay: ends the full-screen ad, watched or not.
    virtual void closeOverlay() = 0;
    /// Whether a full-screen ad covers the screen.
    virtual bool overlayShown() const = 0;
    /// Seconds left on the overlay's countdown (0 when none is shown or it has run out).
    virtual double overlaySecondsLeft() const = 0;
    /// Whether a banner is on screen.
    virtual bool bannerShown() const = 0;
    /// Ads and views held now (loading, ready or on screen).
    virtual size_t heldAds() const = 0;
};

} // namespace zv
