// Every button, slider and text field of every scene is bound to operations its targets have: a
// misspelt operation name fails here, when the scene loads, instead of being a log line the first
// time a player presses the button.
#include "platform/object.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "scenes/scenes.h"
#include "testing/harness.h"

#include <gtest/gtest.h>
#include <string>

namespace zv {
namespace {

class Target final : public ComponentOf<Target, Component> {
public:
    void Fire() {}
    Operations operations() const override {
        static const Operation ops[] = {ZV_OP(Target, Fire)};
        return ops;
    }
};

TEST(SceneBindings, EveryWidgetOfEverySceneNamesAnOperationOfItsTarget) {
    for (const scenes::SceneEntry& scene : scenes::all) {
        SCOPED_TRACE(scene.name);
        Harness h([](World& w) { scenes::registerAll(w); }, scene.name);
        ASSERT_EQ(h.world().sceneName(), scene.name);
        ASSERT_GE(h.world().objects().size(), 5u);
        // Templates (board rows, shop tiles) are checked with the scene that holds them.
        for (const std::string& fault : unknownBindings(h.world())) ADD_FAILURE() << fault;
    }
}

TEST(SceneBindings, AMisspeltOperationIsFoundAtLoadNotAtThePress) {
    Harness h([](World& w) {
        GameObject& owner = w.create("Owner");
        Target& target = owner.add<Target>();
        w.create("Good").add<Button>().bind(target, "Fire");
        w.create("Bad").add<Button>().bind(target, "Fier");
        w.createTemplate("Row").add<Slider>().onValueChanged.push_back(Binding{Ref<Component>(target), "Slide"});
    });
    const auto faults = unknownBindings(h.world());
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0], "'Bad' (Button) is bound to 'Fier' of 'Owner'");
    EXPECT_EQ(faults[1], "'Row' (Slider) is bound to 'Slide' of 'Owner'");
}

} // namespace
} // namespace zv
