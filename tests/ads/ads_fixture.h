#pragma once
// Shared by the ad tests: a scene holding the ad managers and a button for each show operation,
// and exact reads of the log.

#include "ads/banner_ad_manager.h"
#include "ads/interstitial_ad_manager.h"
#include "ads/my_game_manager.h"
#include "ads/rewarded_ad_manager.h"
#include "platform/object.h"
#include "platform/widgets.h"
#include "services/ad_network.h"
#include "testing/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace zvtest {

using zv::Log;

/// How many kept lines of `level` read exactly `text`.
inline int linesReading(const zv::Harness& h, const std::string& text, Log::Level level = Log::Level::Debug) {
    const auto& lines = h.log().lines();
    return int(std::count_if(lines.begin(), lines.end(),
                             [&](const Log::Line& l) { return l.level == level && l.text == text; }));
}

/// A button called `name` that calls `operation` of `target`.
inline zv::Button& showButton(zv::World& w, const char* name, zv::Component& target, const char* operation) {
    zv::Button& b = w.create(name).add<zv::Button>();
    b.bind(target, operation);
    return b;
}

/// One manager of type `M` on an object named like it, with a button "Show" bound to `operation`.
template <class M> zv::SceneBuilder managerScene(const char* operation) {
    return [operation](zv::World& w) {
        M& m = w.create("Manager").add<M>();
        showButton(w, "Show", m, operation);
    };
}

/// A harness whose ad network answers as `options` say; the managers start in its first frame.
inline std::unique_ptr<zv::Harness> adHarness(zv::SceneBuilder build, zv::AdNetworkOptions options = {}) {
    auto h = std::make_unique<zv::Harness>(std::move(build));
    h->device().ads().options = options;
    return h;
}

template <class M> M& manager(zv::Harness& h) { return *h.find("Manager")->get<M>(); }

/// The default network's timings: initialisation, then a load, then a few frames of slack.
inline constexpr double untilLoaded = 0.25 + 1.0 + 0.1;

} // namespace zvtest
