#include "services/ad_network.h"

#include "platform/compat.h"
#include "platform/object.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "services/ad_overlay_view.h"
#include "services/device.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {
// Tolerance in seconds for times summed from frame steps: a countdown with 0.0000004 left counts
// as finished, so a rounding error does not cost another frame.
constexpr double dueSlack = 1e-6;
constexpr Color gold{1.0f, 0.82f, 0.25f, 1};
constexpr Color white{1, 1, 1, 1};

struct FailureName {
    const char* name;
    AdFailure failure;
};
// `fromSettings` matches these spellings exactly, including case, and its error text repeats the
// list, so a new entry belongs in both places.
constexpr FailureName failureNames[] = {
    {"none", AdFailure::None},
    {"no-fill", AdFailure::NoFill},
    {"network-error", AdFailure::NetworkError},
    {"empty-answer", AdFailure::EmptyAnswer},
    {"present-error", AdFailure::PresentError},
};

// The pivot equals the anchor, so an offset is measured between matching points of parent and
// widget. The close button, with anchor {1, 1} and offset {-12, -12}, has its {1, 1} corner 12
// units in from the overlay's on both axes.
template <class W>
W& widget(World& world, GameObject* parent, const char* name, Vec2 anchor, Vec2 offset, Vec2 size) {
    W& w = world.create(name, parent).add<W>();
    w.anchor = anchor;
    w.pivot = anchor;
    w.offset = offset;
    w.size = size;
    return w;
}

Text& label(World& world, GameObject& parent, const char* name, const char* text, Vec2 anchor, Vec2 offset,
            Vec2 size, float fontSize, Color color = white) {
    Text& t = widget<Text>(world, &parent, name, anchor, offset, size);
    t.text = text;
    t.fontSize = fontSize;
    t.color = color;
    return t;
}

/// What a load is answered with: an ad, an error, or (a broken answer) neither.
struct Answer {
    bool filled = false;
    bool hasError = false;
    std::string message;
};
} // namespace

AdNetworkOptions AdNetworkOptions::fromSettings(const std::string& rate, const std::string& failure,
                                                std::string* error) {
    AdNetworkOptions o;
    float fill = 0;
    auto [end, ec] = fromChars(rate.data(), rate.data() + rate.size(), fill);
    // The number must take up the whole text and lie in range, so "0.5x" and "1.5" are both
    // refused. A NaN fails the comparisons and is refused as well.
    if (ec == std::errc() && end == rate.data() + rate.size() && fill >= 0 && fill <= 1)
        o.fillRate = fill;
    else if (error)
        *error = "adFillRate: expected a number from 0 to 1, got \"" + rate + "\"";
    auto known = std::find_if(std::begin(failureNames), std::end(failureNames),
                              [&](const FailureName& f) { return failure == f.name; });
    if (known != std::end(failureNames))
        o.failure = known->failure;
    else if (error)
        *error = "adFailure: expected none, no-fill, network-error, empty-answer or present-error, got \"" +
                 failure + "\"";
    return o;
}

// ---------------------------------------------------------------- requests

void LocalAdNetwork::initialize(Component& owner, std::function<void()> done) {
    // Binding comes first because `later` reads the clock through `world_`.
    bind(owner.world());
    later(Ref<Component>(owner), options.initSeconds, [done = std::move(done)] {
        if (done) done();
    });
}

AdHandle LocalAdNetwork::createBanner(Component& owner, std::string unitId, AdSize, AdPosition) {
    return hold(owner, Kind::Banner, std::move(unitId)).handle;
}

void LocalAdNetwork::loadBanner(AdHandle view, const AdRequest&) {
    Ad* ad = find(view);
    if (!ad || ad->kind != Kind::Banner) return clientError("no banner view " + std::to_string(view.id));
    // The callback captures the handle, not `ad`: the entry may have moved within `ads_`, or be
    // gone, by the time the answer is due.
    later(ad->owner, options.loadSeconds, [this, view] { answer(view); });
}

// Records the wish alone; `keepViews` places or removes the widgets at the next pump.
void LocalAdNetwork::showBanner(AdHandle view) {
    if (Ad* ad = find(view); ad && ad->kind == Kind::Banner) ad->visible = true;
}

void LocalAdNetwork::hideBanner(AdHandle view) {
    if (Ad* ad = find(view); ad && ad->kind == Kind::Banner) ad->visible = false;
}

void LocalAdNetwork::loadInterstitial(Component& owner, std::string unitId, const AdRequest&, AdLoadHandler done) {
    load(owner, Kind::Interstitial, std::move(unitId), std::move(done));
}

void LocalAdNetwork::loadRewarded(Component& owner, std::string unitId, const AdRequest&, AdLoadHandler done) {
    load(owner, Kind::Rewarded, std::move(unitId), std::move(done));
}

void LocalAdNetwork::load(Component& owner, Kind kind, std::string unitId, AdLoadHandler done) {
    // `ad` points into `ads_` and holds good until an entry is added or erased. `later` touches
    // `pending_` alone, so the reference survives to the end of this method.
    Ad& ad = hold(owner, kind, std::move(unitId));
    ad.loaded = std::move(done);
    later(ad.owner, options.loadSeconds, [this, handle = ad.handle] { answer(handle); });
}

void LocalAdNetwork::answer(AdHandle handle) {
    Ad* ad = find(handle);
    if (!ad) return; // destroyed while loading
    Answer a;
    // Reachability is tested when the answer falls due, not when the load was requested, and it
    // outranks the configured failure.
    if (!world_->device().internetReachable()) {
        a = {false, true, "Network error: the network is not reachable."};
    } else {
        switch (options.failure) {
        case AdFailure::NoFill:
            a = {false, true, "No fill."};
            break;
        case AdFailure::NetworkError:
            a = {false, true, "Network error: the ad server did not answer."};
            break;
        case AdFailure::EmptyAnswer:
            a = {false, false, ""};
            break;
        case AdFailure::None:
        case AdFailure::PresentError: {
            // At a rate of 1 no number is drawn and the random sequence stays where it was. At
            // 0.25, a draw of 0.1 fills the load and one of 0.6 does not.
            const bool fill = options.fillRate >= 1 || random_.range(0.0f, 1.0f) < options.fillRate;
            a = fill ? Answer{true, false, ""} : Answer{false, true, "No fill."};
            break;
        }
        }
    }
    if (ad->kind == Kind::Banner) {
        if (a.filled)
            ad->state = State::Ready;
        else
            world_->log().debug("Ad network: the banner stays empty: " + a.message);
        return;
    }
    // Moved to a local because the handler may destroy this ad or load another, and either can
    // invalidate `ad` and the function stored in it.
    AdLoadHandler done = std::move(ad->loaded);
    if (a.filled) {
        ad->state = State::Ready;
        if (done) done(handle, nullptr);
        return;
    }
    // A failed load gives up its entry before the handler runs, so the caller has nothing to
    // destroy and may start a new load at once.
    erase(handle);
    AdError error{a.message};
    if (done) done(AdHandle{}, a.hasError ? &error : nullptr);
}

// The configured PresentError is not considered here, so an ad can pass this test and still be
// refused by `show`.
bool LocalAdNetwork::canShow(AdHandle handle) const {
    const Ad* ad = find(handle);
    return ad && ad->kind != Kind::Banner && ad->state == State::Ready && !ad->released && !overlayShown();
}

void LocalAdNetwork::showInterstitial(AdHandle ad) { show(ad, {}); }

void LocalAdNetwork::showRewarded(AdHandle ad, std::function<void()> earned) { show(ad, std::move(earned)); }

void LocalAdNetwork::show(AdHandle handle, std::function<void()> earned) {
    Ad* ad = find(handle);
    if (!ad || ad->kind == Kind::Banner || ad->released)
        return clientError("ad " + std::to_string(handle.id) + " is not held (destroyed, or never loaded)");
    // The first matching reason wins: an ad that is itself on screen is reported as already shown,
    // not as blocked by another. A refusal leaves the state alone, so a Ready ad turned away while
    // another is up can be shown later.
    const char* refused = ad->state == State::Shown                    ? "This ad has already been shown."
                          : ad->state == State::Loading                ? "This ad has not finished loading."
                          : overlayShown()                             ? "Another ad is on screen."
                          : options.failure == AdFailure::PresentError ? "The ad could not be presented."
                                                                       : nullptr;
    if (refused) {
        AdError error{refused};
        event(handle, [error](Ad& a) {
            // Copied before the call, since the handler may clear the events or destroy the ad,
            // and with it the function being run.
            auto failed = a.events.failedToPresent;
            if (failed) failed(error);
        });
        return;
    }
    // Nothing takes a full-screen ad from Shown back to Ready, so another showing needs another
    // load.
    ad->state = State::Shown;
    ad->earned = std::move(earned);
    // Starting from a blank Overlay clears the `earned` flag and the widget references of the
    // previous one. Setting `ad` is what turns `overlayShown` true.
    overlay_ = Overlay{};
    overlay_.ad = handle;
    overlay_.kind = ad->kind;
    overlay_.secondsLeft = ad->kind == Kind::Rewarded ? options.rewardedSeconds : options.interstitialSeconds;
    placeOverlay();
    event(handle, [](Ad& a) {
        auto opened = a.events.opened;
        if (opened) opened();
    });
}

void LocalAdNetwork::setEvents(AdHandle handle, FullScreenEvents events) {
    if (Ad* ad = find(handle)) ad->events = std::move(events);
}

void LocalAdNetwork::clearEvents(AdHandle handle) {
    if (Ad* ad = find(handle)) ad->events = {};
}

void LocalAdNetwork::destroy(AdHandle handle) {
    Ad* ad = find(handle);
    if (!ad || ad->released)
        return clientError("ad " + std::to_string(handle.id) + " is not held (destroyed already?)");
    if (overlay_.ad == handle) {
        // The player is looking at it: it goes when closed, and reports nothing more.
        return release(*ad);
    }
    erase(handle);
}

void LocalAdNetwork::closeOverlay() {
    if (!overlayShown()) return;
    const AdHandle handle = overlay_.ad;
    if (GameObject* view = overlay_.view.get()) world_->destroy(*view);
    // Reset before the closed event is queued, so `overlayShown` is already false when that
    // handler runs and it can show the next ad.
    overlay_ = Overlay{};
    Ad* ad = find(handle);
    if (!ad) return;
    // A released ad was kept just for this moment. An ad that was not released stays in `ads_` as
    // Shown until it is destroyed or its owner goes.
    if (ad->released) return erase(handle);
    event(handle, [](Ad& a) {
        auto closed = a.events.closed;
        if (closed) closed();
    });
}

// Looks at the widgets rather than at `visible`, so after `hideBanner` it stays true until the
// pump has removed them.
bool LocalAdNetwork::bannerShown() const {
    return std::any_of(ads_.begin(), ads_.end(), [](const Ad& a) { return a.view.alive(); });
}

std::array<uint64_t, 4> LocalAdNetwork::drawState() {
    if (!seeded_) {
        random_.reseed(options.seed);
        seeded_ = true;
    }
    return random_.state();
}

void LocalAdNetwork::setDrawState(const std::array<uint64_t, 4>& state) {
    random_.setState(state);
    seeded_ = true;
}

LocalAdNetwork::OnScreen LocalAdNetwork::onScreen() const {
    if (!overlayShown()) return {};
    return {uint8_t(overlay_.kind == Kind::Rewarded ? 2 : 1), overlay_.secondsLeft, overlay_.earned};
}

void LocalAdNetwork::putOnScreen(World& world, const OnScreen& shown) {
    if (shown.kind == 0) return;
    bind(world);
    Ad& ad = ads_.emplace_back();
    ad.handle = AdHandle{nextId_++};
    ad.kind = shown.kind == 2 ? Kind::Rewarded : Kind::Interstitial;
    ad.state = State::Shown;
    ad.released = true;
    overlay_ = Overlay{};
    overlay_.ad = ad.handle;
    overlay_.kind = ad.kind;
    overlay_.secondsLeft = shown.secondsLeft;
    overlay_.earned = shown.earned;
}

// ---------------------------------------------------------------- the pump

void LocalAdNetwork::bind(World& world) {
    // A pump posted to the previous world no longer counts; clearing the flag makes the code below
    // post one to the new world.
    if (world_ != &world) {
        world_ = &world;
        pumpPosted_ = false;
    }
    // The seed is read once, at first use. Changing `options.seed` after that does not restart the
    // draws.
    if (!seeded_) {
        random_.reseed(options.seed);
        seeded_ = true;
    }
    if (!pumpPosted_) {
        pumpPosted_ = true;
        world.post([this] { pump(); });
    }
}

// The frame bound holds back even a zero delay: a callback queued in frame 100 with delay 0 is due
// by time at once, but runs in frame 101 at the earliest.
void LocalAdNetwork::later(Ref<Component> owner, double delay, std::function<void()> run) {
    const Time& t = world_->time();
    pending_.push_back(Pending{t.unscaledTime + delay, t.frameCount + 1, owner, std::move(run)});
}

// The ad behind `handle` must be held when this is called, as its owner is read straight away.
// When the callback runs, the ad is looked up again, so one destroyed or released in the meantime
// reports nothing, and handlers attached since then are the ones used.
void LocalAdNetwork::event(AdHandle handle, std::function<void(Ad&)> fire) {
    later(find(handle)->owner, 0, [this, handle, fire = std::move(fire)] {
        Ad* a = find(handle);
        if (a && !a->released) fire(*a);
    });
}

// Clearing the flag first lets handlers post the next pump through `bind`. Callbacks run before
// the views are updated, so a banner filled now appears in this same pump, and orphans go before
// that so none of them gets a new view.
void LocalAdNetwork::pump() {
    pumpPosted_ = false;
    runDue();
    releaseOrphans();
    keepViews();
    if (!pending_.empty() || overlayShown() || !ads_.empty()) bind(*world_);
}

void LocalAdNetwork::runDue() {
    const Time& t = world_->time();
    due_.clear();
    auto keep = pending_.begin();
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        // Entries to keep are packed towards the front in their old order. With A due and B and C
        // waiting, A moves to `due_`, B to slot 0 and C to slot 1; `keep` ends at 2 and the erase
        // drops the leftover slot.
        if (it->due <= t.unscaledTime + dueSlack && t.frameCount >= it->notBeforeFrame)
            due_.push_back(std::move(*it));
        else if (keep++ != it)
            *std::prev(keep) = std::move(*it); // never onto itself: a self-moved handler may be left empty
    }
    pending_.erase(keep, pending_.end());
    for (Pending& p : due_)
        if (p.owner.alive()) p.run(); // a handler may queue more: they land in pending_
    due_.clear();
}

void LocalAdNetwork::releaseOrphans() {
    // The index advances just when the entry stays, because `erase` shifts the next ad into slot
    // `i`.
    for (size_t i = 0; i < ads_.size();) {
        Ad& ad = ads_[i];
        if (ad.owner.alive()) {
            ++i;
        } else if (overlay_.ad == ad.handle) {
            release(ad);
            ++i;
        } else {
            erase(ad.handle);
        }
    }
}

void LocalAdNetwork::keepViews() {
    if (overlayShown()) {
        // The countdown lives in `overlay_`, not in the widgets, so it carries on where it was
        // when the overlay has to be placed again.
        overlay_.secondsLeft = std::max(0.0, overlay_.secondsLeft - double(world_->time().unscaledDeltaTime));
        if (!overlay_.view.alive()) placeOverlay(); // the scene changed under it
        const bool rewarded = overlay_.kind == Kind::Rewarded;
        if (rewarded && overlay_.secondsLeft <= dueSlack && !overlay_.earned) {
            // Set before the handler is called, so the reward is given at most once per showing.
            // Closing the overlay earlier resets `overlay_`, and the reward does not come.
            overlay_.earned = true;
            if (Ad* ad = find(overlay_.ad); ad && !ad->released && ad->earned) {
                auto earned = ad->earned;
                earned();
            }
        }
        // Fetched after the reward handler, which may have closed the overlay; the reference is
        // then empty and the text is left alone.
        if (Text* countdown = overlay_.countdown.get()) {
            // Rounds up, so 4.2 seconds left reads 5. The slack keeps 3.0000001 from reading 4.
            const int left = int(std::ceil(overlay_.secondsLeft - dueSlack));
            std::string text = left > 0   ? (rewarded ? "Reward in " : "Ad ends in ") + std::to_string(left)
                               : rewarded ? "Reward earned!"
                                          : "";
            if (countdown->text != text) countdown->text = std::move(text);
        }
    }
    for (Ad& ad : ads_) {
        if (ad.kind != Kind::Banner) continue;
        // A full-screen ad takes banners down while it is up. Their state stays Ready, so they are
        // placed again after it closes.
        const bool wanted = ad.state == State::Ready && ad.visible && !overlayShown();
        if (wanted && !ad.view.alive()) placeBanner(ad);
        if (!wanted && ad.view.alive()) {
            world_->destroy(*ad.view);
            ad.view = {};
        }
    }
}

// ---------------------------------------------------------------- the house ads

void LocalAdNetwork::placeBanner(Ad& ad) {
    World& w = *world_;
    // A null parent makes the banner a root object, and destroying that one object is how the
    // callers take the banner down.
    Panel& banner = widget<Panel>(w, nullptr, "AdBanner", {0.5f, 0}, {0, 0}, {320, 50});
    banner.color = {0.10f, 0.16f, 0.34f, 1};
    banner.cornerRadius = 6;
    GameObject& root = banner.object();
    widget<Image>(w, &root, "AdBannerCoin", {0, 0.5f}, {8, 0}, {34, 34}).sprite.name = "coin";
    label(w, root, "AdBannerTitle", "ZELVORA SHOP", {0.5f, 1}, {-4, -4}, {200, 22}, 17, gold).bold = true;
    label(w, root, "AdBannerPitch", "New planes and maps are in!", {0.5f, 0}, {-4, 4}, {200, 20}, 12);
    widget<Image>(w, &root, "AdBannerPlane", {1, 0.5f}, {-30, 0}, {40, 40}).sprite.name = "player_skin_2";
    label(w, root, "AdBannerTag", "Ad", {1, 1}, {-2, -1}, {20, 12}, 9);
    ad.view = Ref<GameObject>(root);
}

// Also called again when the scene has changed under a running ad, so it sets the widget
// references and leaves the countdown, the `earned` flag and the ad's state untouched.
void LocalAdNetwork::placeOverlay() {
    World& w = *world_;
    Panel& backdrop = widget<Panel>(w, nullptr, "AdOverlay", {0.5f, 0.5f}, {0, 0}, {0, 0});
    backdrop.stretch = true;
    backdrop.color = {0.03f, 0.05f, 0.12f, 1};
    backdrop.cornerRadius = 0;
    GameObject& root = backdrop.object();
    AdOverlayView& view = root.add<AdOverlayView>();
    label(w, root, "AdTag", "Ad", {0, 1}, {14, -14}, {30, 18}, 14, {0.7f, 0.7f, 0.7f, 1});
    label(w, root, "AdHeadline", "ZELVORA SHOP", {0.5f, 1}, {0, -90}, {320, 48}, 36, gold).bold = true;
    Image& map = widget<Image>(w, &root, "AdMap", {0.5f, 0.5f}, {0, 50}, {260, 260});
    map.sprite.name = "map_3";
    map.cornerRadius = 16;
    widget<Image>(w, &root, "AdPlane", {0.5f, 0.5f}, {0, 50}, {150, 150}).sprite.name = "player_skin_4";
    label(w, root, "AdPitch", "New planes and maps are waiting", {0.5f, 0.5f}, {0, -110}, {330, 28}, 20);
    label(w, root, "AdPitch2", "Spend your coins in the shop!", {0.5f, 0.5f}, {0, -140}, {330, 24}, 16, gold);
    // Starts blank; `keepViews` writes the text, through the reference stored below.
    Text& countdown = label(w, root, "AdCountdown", "", {0.5f, 0}, {0, 70}, {320, 36}, 24);
    countdown.bold = true;
    Button& close = widget<Button>(w, &root, "AdClose", {1, 1}, {-12, -12}, {44, 44});
    close.icon.name = "icon_close";
    close.color = {0.35f, 0.38f, 0.45f, 1};
    // The name must match the operation that AdOverlayView registers for its `Close` method.
    close.bind(view, "Close");
    overlay_.view = Ref<GameObject>(root);
    overlay_.countdown = Ref<Text>(countdown);
}

// ---------------------------------------------------------------- bookkeeping

LocalAdNetwork::Ad& LocalAdNetwork::hold(Component& owner, Kind kind, std::string unitId) {
    // Callers get a reference into `ads_`, valid until the next entry is added or erased. Ids
    // start at 1, which leaves 0 to mean that no ad is on the overlay.
    bind(owner.world());
    Ad& ad = ads_.emplace_back();
    ad.handle = AdHandle{nextId_++};
    ad.kind = kind;
    ad.owner = Ref<Component>(owner);
    ad.unitId = std::move(unitId);
    return ad;
}

// The entry itself stays, because `closeOverlay` still has to find it and erase it.
void LocalAdNetwork::release(Ad& ad) {
    ad.released = true;
    ad.events = {};
    ad.earned = {};
}

void LocalAdNetwork::erase(AdHandle handle) {
    Ad* ad = find(handle);
    if (!ad) return;
    if (GameObject* view = ad->view.get()) world_->destroy(*view);
    // The pointer's distance from the start of the array gives the index. Later ads move down one
    // place, so pointers to them must not be kept across this call.
    ads_.erase(ads_.begin() + (ad - ads_.data()));
}

LocalAdNetwork::Ad* LocalAdNetwork::find(AdHandle handle) {
    auto it = std::find_if(ads_.begin(), ads_.end(), [&](const Ad& a) { return a.handle == handle; });
    return it == ads_.end() ? nullptr : &*it;
}

const LocalAdNetwork::Ad* LocalAdNetwork::find(AdHandle handle) const {
    // Casting const away changes nothing here, as the other overload just searches.
    return const_cast<LocalAdNetwork*>(this)->find(handle);
}

void LocalAdNetwork::clientError(const std::string& text) const {
    // Before the first `bind` there is no world to log to, and the message is dropped.
    if (world_) world_->log().error("Ad network: " + text);
}

} // namespace zv
