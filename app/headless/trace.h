#pragma once
// The trace of a headless run: one JSON object a line for every scene load, clone, destroy, log
// line, store write, sound and button press, each stamped with the frame and the run's time
// (frames times the frame time, so a paused game's time scale does not slow it).

#include "app/headless/json.h"
#include "platform/world.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace zv::app {

class Trace final : public WorldObserver {
public:
    /// A trace for frames of 1/`fps` seconds.
    explicit Trace(double fps) : fps_(fps) {}
    ~Trace() override;
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    /// Creates (or empties) the trace file. On failure returns false with `error` set.
    bool open(const std::string& path, std::string& error);
    /// Listens to the world and its log. Call `detach` before the world goes.
    void attach(World& world);
    /// Listens to the store's changes.
    void watch(Preferences& store);
    /// Stops listening to `world`, its log and its store.
    void detach(World& world);
    /// The frame that events belong to from now on (0 before the first frame).
    void setFrame(int64_t frame);
    /// Writes what is buffered and closes the file; false (with `error`) when anything failed.
    bool close(std::string& error);

    void sceneLoaded(const std::string& name) override;
    void cloned(const GameObject& templ, const GameObject& clone) override;
    void destroyed(const GameObject& object) override;
    void soundPlayed(const AudioSource& source) override;
    void buttonPressed(const GameObject& button) override;
    void logged(Log::Level level, std::string_view text);
    void stored(const std::string& key, const std::string& value);

private:
    /// A line with "ev", "frame" and "time"; `finish` writes it.
    JsonObject begin(const char* event) const;
    void finish(const JsonObject& line);
    void remember(const GameObject& object, uint64_t id);

    double fps_;
    int64_t frame_ = 0;
    std::FILE* file_ = nullptr;
    std::string path_;
    uint64_t nextId_ = 1;
    /// Run ids of live cloned objects (roots and their children), by engine identity.
    std::unordered_map<uint64_t, uint64_t> ids_;
    std::vector<uint64_t> gone_; ///< destroyed this frame, forgotten at the next
};

} // namespace zv::app
