// Random bounds and the user-interface widgets.
#include "fixtures.h"

#include "platform/random.h"
#include "platform/widgets.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>

using namespace zv;
using namespace zvtest;

// The range is half open: the start can come, the end cannot. The fixed seed makes each run draw
// the same values, and 2000 draws are plenty to meet the few values in each case, including those
// at the limits of int.
TEST(Random, IntegerRangeNeverYieldsItsUpperBound) {
    struct Case {
        int a, b;
    };
    for (Case c :
         {Case{0, 4}, Case{-3, 2}, Case{5, 6}, Case{INT_MIN, INT_MIN + 3}, Case{INT_MAX - 2, INT_MAX}}) {
        Random r(7);
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i) {
            int v = r.range(c.a, c.b);
            ASSERT_GE(v, c.a) << "[" << c.a << ", " << c.b << ")";
            ASSERT_LT(v, c.b) << "[" << c.a << ", " << c.b << ")";
            seen.insert(v);
        }
        // The subtraction is done in 64 bits, so a wide case could not overflow int. For {-3, 2}
        // it gives 5, the values -3 to 1.
        EXPECT_EQ(seen.size(), size_t(int64_t(c.b) - c.a))
            << "every value of [" << c.a << ", " << c.b << ") comes";
    }
    Random r(1);
    EXPECT_EQ(r.range(3, 3), 3) << "an empty range gives its start";
    // A reversed range is treated like an empty one and gives its start, 3, not a value between 1
    // and 3.
    EXPECT_EQ(r.range(3, 1), 3);
}

TEST(Random, FloatRangeMayYieldEitherBound) {
    // The float is drawn from 2^24 evenly spaced steps that include both ends, so any seed shows
    // both bounds sooner or later; this one shows them within a million draws.
    Random r(320);
    bool low = false, high = false;
    // The loop stops as soon as both bounds have come. The cap of 2^25 draws, twice the number of
    // steps, makes a bound that never comes a failed check and not an endless test.
    for (int i = 0; i < (1 << 25) && !(low && high); ++i) {
        float v = r.range(-2.0f, 6.0f);
        ASSERT_GE(v, -2.0f);
        ASSERT_LE(v, 6.0f);
        // Exact comparison is meant here: -2 and 6 have exact float forms, and a value merely
        // close to a bound must not count.
        low |= v == -2.0f;
        high |= v == 6.0f;
    }
    EXPECT_TRUE(low);
    EXPECT_TRUE(high);
    EXPECT_EQ(r.range(1.5f, 1.5f), 1.5f);
}

TEST(Random, SameSeedSameSequence) {
    Random a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        int x = a.range(0, 1000);
        ASSERT_EQ(x, b.range(0, 1000));
        ASSERT_EQ(a.range(0.0f, 1.0f), b.range(0.0f, 1.0f));
        // One difference in the 100 rounds is enough, because two seeds may well agree on a single
        // draw from 0 to 999.
        differs |= x != c.range(0, 1000);
    }
    EXPECT_TRUE(differs);
    // By now a has made 200 draws; reseeding must drop all that progress and put it level with a
    // new generator.
    a.reseed(42);
    Random fresh(42);
    EXPECT_EQ(a.next(), fresh.next());
}

TEST(Random, TheWorldsGeneratorFollowsTheHarnessSeed) {
    // Each call builds its own harness, so the draws start from a fresh world and depend on
    // nothing but the seed handed over in the options.
    auto draws = [](uint64_t seed) {
        HarnessOptions o;
        o.seed = seed;
        Harness h{[](World&) {}, o};
        std::vector<int> v;
        for (int i = 0; i < 10; ++i) v.push_back(h.world().random().range(0, 100));
        return v;
    };
    EXPECT_EQ(draws(5), draws(5));
    EXPECT_NE(draws(5), draws(6));
}

// ---------------------------------------------------------------- widgets

namespace {

// Receives the widgets' calls and keeps them in order for the tests to compare. Values reported by
// the slider and calls made by the button go to separate lists.
class Listener final : public ComponentOf<Listener> {
public:
    std::vector<float> values;
    std::vector<std::string> calls;
    void Changed(float v) { values.push_back(v); }
    void First() { calls.push_back("First"); }
    void Second() { calls.push_back("Second"); }
    void WithNumber(float v) { calls.push_back("WithNumber " + std::to_string(int(v))); }
    Operations operations() const override {
        // Bindings find a method by its name in this table, so a method left out cannot be called
        // through one. The table is static and shared by all listeners.
        static const Operation ops[] = {ZV_OP(Listener, Changed), ZV_OP(Listener, First),
                                        ZV_OP(Listener, Second), ZV_OP(Listener, WithNumber)};
        return ops;
    }
};

struct WidgetScene {
    Listener* listener = nullptr;
    Slider* slider = nullptr;
    Button* button = nullptr;
    Ref<GameObject> panel;
    // The harness must stay the last member. Its constructor runs this lambda, which fills in the
    // pointers above; a member declared after it would be initialised later and lose what the
    // lambda stored.
    Harness h{[this](World& w) {
        listener = &w.create("Listener").add<Listener>();
        panel = w.create("Panel");
        slider = &w.create("Health", panel.get()).add<Slider>();
        slider->minValue = 0;
        slider->maxValue = 100;
        // With true as the last argument the call receives the slider's current value and the 0 is
        // not used; the button's binding below passes false and so gets its fixed 7.
        slider->onValueChanged.push_back(Binding{*listener, "Changed", 0, true});
        button = &w.create("Restart", panel.get()).add<Button>();
        button->bind(*listener, "First").bind(*listener, "Second");
        button->onClick.push_back(Binding{*listener, "WithNumber", 7, false});
    }};
};

} // namespace

TEST(Slider, KeepsItsValueInRangeAndReportsChanges) {
    WidgetScene s;
    struct Case {
        float set, expected;
    };
    // NAN has a case of its own because comparisons with it are false, so an ordinary clamp could
    // let it through; it must end at the minimum.
    for (Case c :
         {Case{50, 50}, Case{150, 100}, Case{-20, 0}, Case{NAN, 0}, Case{100, 100}, Case{0.5f, 0.5f}}) {
        s.slider->setValue(c.set);
        EXPECT_EQ(s.slider->value(), c.expected) << "set " << c.set;
    }
    // An unchanged value is not reported: 150 and 100 both give 100, NAN and -20 both give 0.
    EXPECT_EQ(s.listener->values, (std::vector<float>{50, 100, 0, 100, 0.5f}));
    s.slider->setValueWithoutNotify(30);
    EXPECT_EQ(s.slider->value(), 30);
    EXPECT_EQ(s.listener->values.size(), 5u);
    // The position within the range is (30 - 0) / (100 - 0) = 0.3.
    EXPECT_FLOAT_EQ(s.slider->normalizedValue(), 0.3f);
}

TEST(Slider, StaysInRangeWhenTheRangeShrinks) {
    WidgetScene s;
    s.slider->setValue(80);
    // No setValue() follows the change, so value() itself must answer within the new range: 80
    // reads as 10.
    s.slider->maxValue = 10;
    EXPECT_EQ(s.slider->value(), 10);
    s.slider->wholeNumbers = true;
    // Whole numbers are rounded to the nearest, not cut off: 3.6 gives 4, not 3.
    s.slider->setValue(3.6f);
    EXPECT_EQ(s.slider->value(), 4);
}

TEST(Button, CallsItsBindingsInOrderOnlyWhenInteractableAndActive) {
    WidgetScene s;
    EXPECT_TRUE(s.h.press("Restart"));
    EXPECT_EQ(s.listener->calls, (std::vector<std::string>{"First", "Second", "WithNumber 7"}));
    s.listener->calls.clear();

    s.button->interactable = false;
    EXPECT_FALSE(s.button->press());
    s.button->interactable = true;
    // The button's own switch stays on; being under an inactive parent is enough to stop it.
    s.panel->setActive(false);
    EXPECT_FALSE(s.button->press());
    EXPECT_FALSE(s.h.press("Restart")) << "an inactive button is not found";
    EXPECT_TRUE(s.listener->calls.empty());
    s.panel->setActive(true);
    EXPECT_TRUE(s.h.press("Panel/Restart"));
    EXPECT_EQ(s.listener->calls.size(), 3u);
}

TEST(Button, ABadBindingIsLoggedAndTheRestStillRun) {
    WidgetScene s;
    // The bad binding goes first, so the three good ones run only if the press carries on after
    // the failure.
    s.button->onClick.insert(s.button->onClick.begin(), Binding{*s.listener, "Missing"});
    Ref<GameObject> gone = s.h.world().create("Gone");
    s.button->bind(gone->add<Listener>(), "First");
    s.h.world().destroy(*gone);
    // The step lets the destruction take effect, so the last binding has lost its target by the
    // time of the press.
    s.h.step();
    EXPECT_TRUE(s.button->press());
    EXPECT_TRUE(s.h.log().contains("Missing", Log::Level::Error));
    EXPECT_TRUE(s.h.log().contains("gone", Log::Level::Error));
    EXPECT_EQ(s.listener->calls.size(), 3u);
}

// The order is depth first: an object's own label, then each child with its whole subtree,
// children in the order they were made. So a1 comes before b.
TEST(Text, LabelsOfAnObjectAndItsDescendantsComeInHierarchyOrder) {
    Ref<GameObject> row;
    Harness h{[&](World& w) {
        row = w.create("Row");
        row->add<Text>().text = "row";
        GameObject& a = w.create("A", row.get());
        a.add<Text>().text = "a";
        w.create("A1", &a).add<Text>().text = "a1";
        GameObject& b = w.create("B", row.get());
        w.create("B1", &b).add<Text>().text = "b1";
        b.add<Text>().text = "b"; // added after its child was made: still comes before it
        w.create("C", row.get()).add<Text>().text = "c";
    }};
    std::vector<std::string> texts;
    for (Text* t : row->getAllInChildren<Text>()) texts.push_back(t->text);
    EXPECT_EQ(texts, (std::vector<std::string>{"row", "a", "a1", "b", "b1", "c"}));
}
