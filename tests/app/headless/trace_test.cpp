// The runner in-process over a small scene of its own: what the trace records, when script
// actions run, and how the run ends.
#include "app/headless/runner.h"
#include "platform/audio.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "tests/app/headless/runner_support.h"

#include <cmath>
#include <map>
#include <set>

using namespace zv;
using namespace zv::test;
using app::JsonValue;

namespace {

/// Does a bit of everything the trace records: slows the game down on frame 2, logs awkward
/// text on frame 3, writes the store every other frame, clones a shell (with a child) every 10
/// frames that goes 3 frames later, and reacts to a button, a slider and a text field.
class Busy final : public ComponentOf<Busy> {
public:
    Ref<GameObject> shell;
    Ref<AudioSource> gun;

    void update() override {
        uint64_t frame = time().frameCount;
        // From here a 60 fps frame is worth 1/120 s of game time; the clone's lifetime below
        // counts on it.
        if (frame == 2) world().setTimeScale(0.5f);
        if (frame == 3) {
            // Quotes, a newline, a tab, a backslash and a control character all need escaping in
            // JSON.
            log().debug("say \"hi\"\n\tthere \\ \x01");
            log().error("broken");
        }
        // The integer division makes frames 2 and 3 both write 1, so about half of the writes
        // leave the value as it was.
        prefs().setInt("Counter", int(frame / 2));
        // The x position carries the frame number, so a clone event can be checked against its own
        // frame. At half speed 3/120 s lasts 3 frames: the shell of frame 10 goes on frame 13.
        if (frame % 10 == 0) destroy(instantiate(*shell, Vec3{float(frame), 2, 0}), 3.0f / 120.0f);
        for (int i = 0; i < input().touchCount(); ++i) {
            const Touch& t = input().touch(i);
            // The phase is logged as its enum number, then the movement cut to whole numbers; the
            // touch test compares these strings literally.
            log().debug("touch " + std::to_string(int(t.phase)) + " " +
                        std::to_string(int(t.deltaPosition.x)) + " " +
                        std::to_string(int(t.deltaPosition.y)));
        }
    }
    void Fire() { gun->play(); }
    void SetVolume(float v) { prefs().setFloat("Volume", v); }
    void SetName(std::string name) { log().debug("name " + name); }
    void fields(FieldVisitor& v) override { v("shell", shell)("gun", gun); }
    Operations operations() const override {
        // busyScene binds these handlers by name, so its strings must match the entries here. The
        // array is static so that it outlives the call that hands it out.
        static const Operation ops[] = {ZV_OP(Busy, Fire), ZV_OP(Busy, SetVolume), ZV_OP(Busy, SetName)};
        return ops;
    }
};

void busyScene(World& world) {
    GameObject& shell = world.createTemplate("Shell");
    // The child makes each clone two objects, which shows that clone and destroy events name the
    // root alone.
    world.createTemplate("Smoke", &shell);
    GameObject& gun = world.create("Gun");
    auto& source = gun.add<AudioSource>();
    auto& busy = world.create("Busy").add<Busy>();
    busy.shell = Ref<GameObject>(shell);
    busy.gun = Ref<AudioSource>(source);
    world.create("Fire").add<Button>().bind(busy, "Fire");
    auto& slider = world.create("Volume").add<Slider>();
    // The value set on the slider is what reaches SetVolume: a script's 0.25 ends up in the store
    // under "Volume".
    slider.onValueChanged.push_back(Binding{Ref<Component>(busy), "SetVolume", 0, true});
    auto& field = world.create("Name").add<InputField>();
    field.onEndEdit.push_back(Binding{Ref<Component>(busy), "SetName", 0, true});
}

class RunnerTrace : public RunnerTest {
protected:
    // Runs the Busy scene in-process and leaves its trace in the test's folder for events() to
    // read. An empty script means no script file at all. No frame rate is set, and the tests count
    // on 60 frames a second, so 0.5 s is 30 frames.
    app::HeadlessResult run(double seconds, const std::string& script = {}) {
        app::HeadlessOptions o;
        o.seconds = seconds;
        o.dataDir = path("data");
        o.tracePath = path("trace.jsonl");
        if (!script.empty()) o.scriptPath = write("script.jsonl", script);
        return app::runHeadless(o, app::SceneSet{[](World& w, const scenes::GameSettings&) {
                                                     w.registerScene("Busy", 0, busyScene);
                                                 },
                                                 "Busy"});
    }
    // Reads the trace file afresh on each call and keeps the events of one kind in file order.
    // Call it after run() has returned.
    std::vector<JsonValue> events(const char* kind) {
        std::vector<JsonValue> out;
        for (JsonValue& e : readJsonLines(path("trace.jsonl")))
            if (text(e, "ev") == kind) out.push_back(std::move(e));
        return out;
    }
};

} // namespace

TEST_F(RunnerTrace, EveryEventCarriesItsFrameAndTheRunsTimeWhateverTheTimeScale) {
    auto result = run(1.0, R"({"at":0.5,"do":"press","object":"Fire"})");
    ASSERT_EQ(result.status, 0) << result.error;
    JsonValue summary = parse(result.summary);
    EXPECT_EQ(number(summary, "frames"), 60);
    // With 1/120 s a frame from about frame 2 on, 60 frames add up to roughly 0.51 s.
    EXPECT_LT(number(summary, "gameSeconds"), 0.6); // the game ran at half speed from frame 2
    auto all = readJsonLines(path("trace.jsonl"));
    ASSERT_FALSE(all.empty());
    double lastFrame = 0;
    for (const JsonValue& e : all) {
        double frame = number(e, "frame");
        // NaN marks a missing number here, and it would make the comparisons below fail with a
        // less helpful message.
        ASSERT_FALSE(std::isnan(frame)) << "no frame in an event";
        // The comparison is exact, so the time has to follow from the frame number; adding up 1/60
        // s frame by frame could drift in the last bits.
        EXPECT_EQ(number(e, "time"), frame / 60.0) << "time is frames times the frame time";
        EXPECT_GE(frame, lastFrame) << "events come in frame order";
        lastFrame = frame;
    }
    // Frame 60 changes Counter to 30 and clones a shell, so there is something to trace on the
    // last frame.
    EXPECT_EQ(lastFrame, 60);
}

TEST_F(RunnerTrace, RecordsScenesLogLinesSoundsAndPresses) {
    auto result = run(1.0, R"({"at":0.5,"do":"press","object":"Fire"})");
    ASSERT_EQ(result.status, 0) << result.error;
    auto scenes = events("scene");
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(text(scenes[0], "name"), "Busy");
    // Frame 0 means the scene is loaded before the first update.
    EXPECT_EQ(number(scenes[0], "frame"), 0);

    auto logs = events("log");
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(text(logs[0], "text"), "say \"hi\"\n\tthere \\ \x01") << "escaped and read back unchanged";
    EXPECT_EQ(number(logs[0], "frame"), 3);
    // log().error() gets an event kind of its own, apart from the debug lines.
    auto errors = events("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(text(errors[0], "text"), "broken");

    auto presses = events("press");
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(text(presses[0], "object"), "Fire");
    EXPECT_EQ(number(presses[0], "frame"), 30);
    auto sounds = events("sound");
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(text(sounds[0], "source"), "Gun");
    // The sound has the frame of the press, 0.5 * 60 = 30: the button's handler runs within that
    // frame and not one later.
    EXPECT_EQ(number(sounds[0], "frame"), 30);
}

TEST_F(RunnerTrace, StoreWritesAreTracedOnlyWhenTheyChangeTheValue) {
    auto result = run(0.5, R"({"at":0.1,"do":"slider","object":"Volume","value":0.25})");
    ASSERT_EQ(result.status, 0) << result.error;
    std::vector<double> counters;
    std::vector<double> volumes;
    for (const JsonValue& e : events("store")) {
        if (text(e, "key") == "Counter") counters.push_back(number(e, "value"));
        if (text(e, "key") == "Volume") volumes.push_back(number(e, "value"));
    }
    // Frames 1..30 write frame / 2 every frame: 0, 1, ..., 15 once each.
    ASSERT_EQ(counters.size(), 16u);
    // The leading 0 comes from frame 1. The key is new then, so even a zero counts as a change.
    for (size_t i = 0; i < counters.size(); ++i) EXPECT_EQ(counters[i], double(i));
    EXPECT_EQ(volumes, std::vector<double>{0.25});
}

TEST_F(RunnerTrace, ClonesAndDestroysShareOneRunIdPerObject) {
    auto result = run(1.0);
    ASSERT_EQ(result.status, 0) << result.error;
    auto clones = events("clone");
    auto destroys = events("destroy");
    ASSERT_EQ(clones.size(), 6u); // frames 10, 20, ..., 60
    // Maps the id of each clone to the frame it appeared on, for matching the destroy events
    // below.
    std::map<double, double> clonedAt;
    for (const JsonValue& c : clones) {
        EXPECT_EQ(text(c, "template"), "Shell");
        EXPECT_EQ(text(c, "name"), "Shell");
        EXPECT_EQ(number(c, "x"), number(c, "frame"));
        EXPECT_EQ(number(c, "y"), 2);
        EXPECT_TRUE(clonedAt.emplace(number(c, "id"), number(c, "frame")).second) << "ids are unique";
    }
    // Each shell goes 3/120 s of game time, 3 frames at half speed, later, with its child: one line, the
    // shell's id. The one cloned on the last frame is still there when the run ends.
    ASSERT_EQ(destroys.size(), 5u);
    for (const JsonValue& d : destroys) {
        auto it = clonedAt.find(number(d, "id"));
        // Stops the test here, since it->second below must not be read from end().
        ASSERT_NE(it, clonedAt.end()) << "a destroy names a cloned id";
        EXPECT_EQ(text(d, "name"), "Shell");
        EXPECT_EQ(number(d, "frame"), it->second + 3);
    }
    JsonValue summary = parse(result.summary);
    const JsonValue* counts = summary.find("clones");
    ASSERT_TRUE(counts && counts->isObject());
    EXPECT_EQ(number(*counts, "Shell"), 6);
    for (const char* absent :
         {"score", "coins", "lives", "weaponLevel", "x", "y", "storeScore", "storeCoins"})
        EXPECT_TRUE(summary.find(absent) && summary.find(absent)->isNull()) << absent << " is null here";
}

TEST_F(RunnerTrace, ActionsRunAtTheStartOfTheFirstFrameAtOrAfterTheirTime) {
    struct Case {
        double at;
        double frame;
    };
    // The frame is the time multiplied by 60 and rounded up, but at least 1: 0.02 gives 1.2 and so
    // frame 2, 1.51 gives 90.6 and so frame 91. 1.0 / 60 sits right on frame 1, so writing it to
    // the script and reading it back must not push it to frame 2.
    const Case cases[] = {{0, 1}, {0.01, 1}, {1.0 / 60, 1}, {0.02, 2}, {0.5, 30}, {1.5, 90}, {1.51, 91}};
    std::string script;
    for (const Case& c : cases) {
        script += R"({"at":)";
        app::appendJsonNumber(script, c.at);
        script += R"(,"do":"press","object":"Fire"})"
                  "\n";
    }
    auto result = run(2.0, script);
    ASSERT_EQ(result.status, 0) << result.error;
    auto presses = events("press");
    // The loop below indexes cases by press, which needs equal counts; the cases are listed in
    // time order, so the presses come in the same order.
    ASSERT_EQ(presses.size(), std::size(cases));
    for (size_t i = 0; i < presses.size(); ++i)
        EXPECT_EQ(number(presses[i], "frame"), cases[i].frame) << "at " << cases[i].at;
}

TEST_F(RunnerTrace, DragIsOneFrameOfMovementAndTouchesKeepTheirPhase) {
    // The times 0.1 to 0.4 fall on frames 6, 12, 18 and 24. The first and last touch leave out a
    // movement field, which then reads as 0.
    auto result = run(0.5, R"({"at":0.1,"do":"drag","dx":100,"dy":-3}
{"at":0.2,"do":"touch","phase":"began"}
{"at":0.3,"do":"touch","phase":"stationary","dx":0,"dy":0}
{"at":0.4,"do":"touch","phase":"ended","dx":5})");
    ASSERT_EQ(result.status, 0) << result.error;
    std::vector<std::pair<double, std::string>> touches;
    for (const JsonValue& e : events("log"))
        if (text(e, "text").starts_with("touch")) touches.emplace_back(number(e, "frame"), text(e, "text"));
    const std::vector<std::pair<double, std::string>> expected = {
        {6, "touch 1 100 -3"}, {12, "touch 0 0 0"}, {18, "touch 2 0 0"}, {24, "touch 3 5 0"}};
    // The whole list is compared, so a touch that lingered into a second frame would show up as an
    // extra entry.
    EXPECT_EQ(touches, expected);
}

TEST_F(RunnerTrace, TextAndQuitActions) {
    // Asks for far more time than the script uses, so it is the quit at 0.5 s, due on frame 30,
    // that ends the run and keeps the later press from happening.
    auto result = run(10.0, R"({"at":0.1,"do":"text","object":"Name","value":"Ace \"One\""}
{"at":0.5,"do":"quit"}
{"at":0.6,"do":"press","object":"Fire"})");
    ASSERT_EQ(result.status, 0) << result.error;
    EXPECT_EQ(number(parse(result.summary), "frames"), 29) << "quit stops before its frame runs";
    bool named = false;
    for (const JsonValue& e : events("log")) named |= text(e, "text") == "name Ace \"One\"";
    EXPECT_TRUE(named);
    EXPECT_TRUE(events("press").empty());
}

TEST_F(RunnerTrace, AnUnknownObjectStopsTheRunBeforeItsFrame) {
    auto result = run(1.0, "\n{\"at\":0.5,\"do\":\"press\",\"object\":\"Nowhere\"}\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.error.find("script.jsonl:2: field \"object\""), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("Nowhere"), std::string::npos) << result.error;
    EXPECT_TRUE(result.summary.empty());
    double lastCounter = -1;
    // No slider moves in this run, so the store events are all Counter's and the last one wins.
    for (const JsonValue& e : events("store")) lastCounter = number(e, "value");
    // Frame 30 would have written 15. The 14 was traced on frame 28, and frame 29 wrote it again
    // without a new event.
    EXPECT_EQ(lastCounter, 14) << "frame 29 was the last to run";
}
