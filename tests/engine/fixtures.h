#pragma once
// Small components and a renderer that write what happens to them into one shared journal, so a
// test can read back the order in which the engine called them.

#include "platform/physics2d.h"
#include "testing/harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zvtest {

/// Everything the probes saw, in order ("A:start", "B:update", "draw", ...).
inline std::vector<std::string>& journal() {
    static std::vector<std::string> lines;
    return lines;
}

/// Every test starts with an empty journal.
class ClearJournal final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { journal().clear(); }
};
inline const bool journalClearedPerTest = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ClearJournal);
    return true;
}();

/// Journal lines that begin with `prefix`.
inline std::vector<std::string> linesOf(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : journal())
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

/// Records every lifecycle hook as "<label>:<hook>".
class Probe final : public zv::ComponentOf<Probe> {
public:
    explicit Probe(std::string label_ = "probe") : label(std::move(label_)) {}
    std::string label;
    bool recordUpdates = true;
    int updates = 0;
    int contacts = 0;
    void awake() override { note("awake"); }
    void onEnable() override { note("onEnable"); }
    void start() override { note("start"); }
    void update() override {
        ++updates;
        if (recordUpdates) note("update");
    }
    void onTriggerEnter2D(zv::Collider2D& other) override {
        ++contacts;
        note("contact " + other.object().name());
    }
    void onDisable() override { note("onDisable"); }
    void onDestroy() override { note("onDestroy"); }
    void note(const std::string& what) const { journal().push_back(label + ":" + what); }
};

/// A renderer that only notes that it drew.
class JournalRenderer final : public zv::Renderer {
public:
    void render(const zv::World&) override { journal().push_back("draw"); }
    bool readPixels(int, int, int, int, zv::RgbImage&) override { return false; }
};

/// Installs a journal renderer on the harness's world and clears the journal.
inline void recordFrames(zv::Harness& h) {
    h.world().setRenderer(std::make_shared<JournalRenderer>());
    journal().clear();
}

/// A box trigger of `size` at `position`, optionally with a probe labelled after the object.
inline zv::GameObject& box(zv::World& w, const std::string& name, zv::Vec2 position, zv::Vec2 size = {1, 1},
                           bool template_ = false) {
    zv::GameObject& o = template_ ? w.createTemplate(name) : w.create(name);
    o.transform().setPosition({position, 0});
    o.add<zv::BoxCollider2D>().setSize(size);
    return o;
}

} // namespace zvtest
