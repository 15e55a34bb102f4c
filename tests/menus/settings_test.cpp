// The volume setting, the sound switch and the link buttons.
#include "menus/backfun.h"
#include "menus/switch_handler.h"
#include "menus/volume_save_controller.h"
#include "platform/prefs.h"
#include "scenes/game_settings.h"
#include "tests/menus/menus_fixture.h"

using namespace zv;
using zv::testing::MenuRun;

namespace {
/// A settings panel of its own: a slider of range 0..`top`, its label, and the switch's knob at
/// local x `knobX`.
SceneBuilder settingsScene(float top, float knobX = 47) {
    return [top, knobX](World& w) {
        GameObject& root = w.create("Settings");
        auto& volume = root.add<VolumeSaveController>();
        auto& slider = w.create("Slider", &root).add<Slider>();
        slider.maxValue = top;
        // setValue reaches the controller through this binding. The label test reads the text
        // straight after setValue with no frame between, so the change has to arrive within the
        // call.
        slider.onValueChanged.push_back(Binding{Ref<Component>(volume), "VolumeSlider", 0, true});
        volume.volumeSlider = slider;
        volume.volumeTextUI = w.create("Label", &root).add<Text>();
        GameObject& knob = w.create("Knob", &root);
        knob.transform().setLocalPosition({knobX, 0, 0});
        root.add<SwitchHandler>().switchBtn = knob;
    };
}

// Instance is looked up at each call, so after another load these two give the new scene's
// controller and slider. Both dereference unchecked and need a settings scene to be up.
VolumeSaveController& volume() { return *VolumeSaveController::Instance; }
Slider& slider() { return *volume().volumeSlider; }
} // namespace

TEST(Volume, TheFirstStartStoresFiveLimitedToTheSlidersRange) {
    struct Case {
        float top;
        float stored;
        float listener; ///< the global volume ends at 1
        const char* label;
    };
    // With range 0..1 the five is cut to 1, the full range, and reads 100. With range 0..10 the
    // five fits and reads 5 / 10 = 50, while the listener is held at 1, so the stored value and
    // the global volume can differ.
    for (auto [top, stored, listener, label] : {Case{1, 1, 1, "100"}, {10, 5, 1, "50"}}) {
        Harness h{settingsScene(top)};
        h.step();
        EXPECT_FLOAT_EQ(h.store().getFloat("init1"), 1.0f) << "range 0.." << top;
        EXPECT_FLOAT_EQ(h.store().getFloat("VolumeValue"), stored) << "range 0.." << top;
        EXPECT_FLOAT_EQ(volume().volumeValue, stored);
        EXPECT_FLOAT_EQ(slider().value(), stored);
        EXPECT_FLOAT_EQ(h.world().listenerVolume(), listener);
        EXPECT_EQ(volume().volumeTextUI->text, label);
    }
}

TEST(Volume, LaterStartsApplyTheStoredValueAndAnUndoneMoveIsForgotten) {
    Harness first{settingsScene(1)};
    first.step();
    first.store().setFloat("VolumeValue", 0.4f);
    first.step();
    // Loading a second scene in the same harness starts a new controller on the same store. init1
    // is already 1 there, so this start reads the 0.4 written above instead of storing a first
    // value again.
    first.world().registerScene("Again", 1, settingsScene(1));
    first.world().loadSceneNow("Again");
    first.step();
    EXPECT_FLOAT_EQ(slider().value(), 0.4f);
    EXPECT_FLOAT_EQ(first.world().listenerVolume(), 0.4f);
    EXPECT_FLOAT_EQ(first.store().getFloat("VolumeValue"), 0.4f) << "init1 is there: nothing is rewritten";

    slider().setValue(0.9f); // moved, never done
    EXPECT_FLOAT_EQ(first.world().listenerVolume(), 0.4f);
    first.world().loadSceneNow("Again");
    first.step();
    EXPECT_FLOAT_EQ(slider().value(), 0.4f);

    // DoneButton carries a move into the store and the listener. The 0.9 above reached neither, so
    // the reload brought back 0.4; the 0.7 reaches both at once, without a frame.
    slider().setValue(0.7f);
    volume().DoneButton();
    EXPECT_FLOAT_EQ(first.store().getFloat("VolumeValue"), 0.7f);
    EXPECT_FLOAT_EQ(first.world().listenerVolume(), 0.7f);
}

TEST(Volume, TheLabelShowsTheValueAsZeroToAHundredOfTheSlidersRange) {
    struct Case {
        float top, value;
        const char* shown;
    };
    // The label is value / top * 100 as a whole number: 7.4 of 20 gives 37, and 0.004 of 1 is 0.4
    // and shows 0. In the last row the slider already stands at 1 from the first start.
    for (auto [top, value, shown] : {Case{20, 7.4f, "37"},
                                     {20, 0, "0"},
                                     {20, 12, "60"},
                                     {20, 9.6f, "48"},
                                     {20, 20, "100"},
                                     {1, 0.5f, "50"},
                                     {1, 0.004f, "0"},
                                     {1, 1, "100"}}) {
        Harness h{settingsScene(top)};
        h.step();
        slider().setValue(value);
        EXPECT_EQ(volume().volumeTextUI->text, shown) << "value " << value << " of 0.." << top;
    }
}

TEST(SoundSwitch, AClickSlidesTheKnobOverAndTheSliderLocksOnlyOnceItArrives) {
    Harness h{settingsScene(1, 47)};
    h.step();
    EXPECT_TRUE(slider().interactable);
    slider().setValue(0.3f);
    ASSERT_NE(h.find("Settings")->get<SwitchHandler>(), nullptr);
    h.find("Settings")->get<SwitchHandler>()->OnSwitchButtonClicked();
    EXPECT_FLOAT_EQ(h.store().getFloat("VolumeValue"), 0.3f) << "the value is stored at the click";
    h.step(6); // 0.1 s: on its way
    h.step();
    EXPECT_TRUE(slider().interactable);
    // Seven frames have passed, about 0.12 s, and the slider is still free. Another 0.2 s brings
    // the knob to the mirrored position, and the lock is read one frame later because it follows
    // the arrival, not the click.
    h.stepSeconds(0.2);
    EXPECT_FLOAT_EQ(h.find("Knob")->transform().localPosition().x, -47);
    h.step();
    EXPECT_FALSE(slider().interactable);

    h.find("Settings")->get<SwitchHandler>()->OnSwitchButtonClicked();
    h.stepSeconds(0.3);
    EXPECT_FLOAT_EQ(h.find("Knob")->transform().localPosition().x, 47);
    EXPECT_TRUE(slider().interactable);
}

TEST(SoundSwitch, OnTheMenuTheLockReadsOnWithTheKnobRightExactlyWhileTheSliderIsLocked) {
    MenuRun run;
    run.h.stepSeconds(5);
    run.press("Settings");
    run.h.stepSeconds(0.5);
    GameObject* track = run.h.find("SwitchButton");
    GameObject* knob = run.h.find("Knob");
    ASSERT_NE(track, nullptr);
    ASSERT_NE(knob, nullptr);
    // Compares the centres of the two rectangles in canvas coordinates, so their different widths
    // don't matter. A knob exactly in the middle counts as not on the right. The rectangles are
    // read anew at each call, so the result follows the slide.
    auto knobOnTheRight = [&] {
        Rect t = track->get<Widget>()->canvasRect(), k = knob->get<Widget>()->canvasRect();
        return k.x + k.width / 2 > t.x + t.width / 2;
    };
    EXPECT_TRUE(slider().interactable);
    EXPECT_FALSE(knobOnTheRight()) << "a free slider shows the lock off";
    run.press("SwitchButton");
    run.h.stepSeconds(0.5);
    EXPECT_FALSE(slider().interactable);
    EXPECT_TRUE(knobOnTheRight()) << "a locked slider shows the lock on";
    run.press("SwitchButton");
    run.h.stepSeconds(0.5);
    EXPECT_TRUE(slider().interactable);
    EXPECT_FALSE(knobOnTheRight());
}

TEST(Links, EachButtonOpensItsConfiguredAddressAndQuitAsksFirst) {
    MenuRun run;
    run.h.step();
    run.press("Settings");
    run.h.stepSeconds(0.2);
    const scenes::GameSettings s; // the scene is built with the defaults
    struct Case {
        const char* button;
        std::string address;
    };
    for (const auto& [button, address] : {Case{"moregames", s.makerPageUrl},
                                          {"rategames", s.storePageUrl}, // the game's own page
                                          {"privacy", s.privacyPolicyUrl}}) {
        run.press(button);
        // back() on an empty vector is undefined, so this has to stop the test first. Only the
        // newest address is compared, which ties it to this press as long as neighbouring buttons
        // have different addresses.
        ASSERT_FALSE(run.h.device().openedUrls.empty());
        EXPECT_EQ(run.h.device().openedUrls.back(), address) << button;
        EXPECT_TRUE(run.logged("Opening " + address)) << button;
    }
    EXPECT_FALSE(run.h.device().quitRequested());
    run.press("exitgame");
    EXPECT_FALSE(run.h.device().quitRequested()) << "QUIT asks first";
    EXPECT_TRUE(run.active("QuitPanel"));
    run.press("QuitGame");
    EXPECT_TRUE(run.h.device().quitRequested());
}
