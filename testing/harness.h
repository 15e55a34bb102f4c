#pragma once
// A world to test and measure with: builds scenes, steps frames at a fixed frame time, feeds
// touches, presses buttons by name and reads the log and the store. Each harness has its own
// temporary data folder (store, device identifier, cache), removed when it goes.
//
//     Harness h{[](World& w) { w.create("Thing").add<Spinner>(); }};
//     h.stepSeconds(1.0);
//     EXPECT_EQ(h.clonesOf("Bullet"), 5);

#include "platform/world.h"
#include "services/device.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

class Button;

/// The first active button called `nameOrPath` ("Restart"), or reached by a path from the first
/// active object of the path's first name ("SkinTile3/OnBuyButtonPressed"); nullptr if none.
Button* findButton(World& world, std::string_view nameOrPath);
/// The first active object called `nameOrPath`, or reached by such a path; nullptr if none.
GameObject* findByPath(World& world, std::string_view nameOrPath);

/// Every widget binding among the world's objects and templates that names no operation of its
/// target (or a target that is gone), as "'Object' (Button) is bound to 'Name' of 'Target'". A
/// scene's buttons are checked when it loads, not when a player first presses one.
std::vector<std::string> unknownBindings(const World& world);

struct HarnessOptions {
    uint64_t seed = 1;
    double frameTime = 1.0 / 60.0;
    std::string dataDir; ///< empty: a fresh temporary folder
    bool keepDataDir = false;
    /// Makes the device over the data folder (a front end's own, say); unset: the headless one.
    std::function<std::shared_ptr<HeadlessDevice>(const std::string& dataDir)> makeDevice;
};

class Harness {
public:
    /// Registers `build` as the scene "Test" and loads it.
    explicit Harness(SceneBuilder build, HarnessOptions options = {});
    /// Lets `registerScenes` register any scenes, then loads `firstScene`.
    Harness(const std::function<void(World&)>& registerScenes, std::string_view firstScene,
            HarnessOptions options = {});
    ~Harness();

    World& world() { return *world_; }
    HeadlessDevice& device() { return *device_; }
    Preferences& store() { return world_->prefs(); }
    const Log& log() const { return world_->log(); }
    const std::string& dataDir() const { return dataDir_; }

    /// Runs `frames` frames of the fixed frame time.
    void step(int frames = 1);
    /// Runs as many frames as fit in `seconds` (rounded to the nearest frame).
    void stepSeconds(double seconds);
    /// The next frame sees one finger moved by `delta` pixels.
    void drag(Vec2 delta);
    /// The next frame sees one finger in `phase` with movement `delta`.
    void touch(TouchPhase phase, Vec2 delta = {0, 0});
    /// The next frame sees these fingers.
    void touches(std::vector<Touch> fingers);
    /// Presses a button by name or path; false when no such active button was found or pressed.
    bool press(std::string_view nameOrPath);
    /// Clones made of templates called `name`.
    int clonesOf(std::string_view name) const { return world_->cloneCount(name); }
    /// The first active object called `name`.
    GameObject* find(std::string_view name) const { return world_->find(name); }
    /// Reopens the store from disk, as a new run of the game would see it.
    void reopenStore();

    double frameTime;

private:
    void init(HarnessOptions options);
    std::shared_ptr<HeadlessDevice> device_;
    std::unique_ptr<World> world_;
    std::string dataDir_;
    bool removeDataDir_ = false;
    std::vector<Touch> nextTouches_;
    bool haveTouches_ = false;
};

} // namespace zv
