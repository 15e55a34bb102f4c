// Finding components by class: a class finds itself, the bases it names and the classes derived
// from it, in the order the components were added, and never a sibling.
#include "fixtures.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zvtest;

namespace {

/// A plain base, as enemies, bullets and widgets have.
class Craft : public Component {};
class Glider final : public ComponentOf<Glider, Craft> {};
/// A concrete class that others derive from, through `ComponentOf` and without it.
class Jet : public ComponentOf<Jet, Craft> {};
class Interceptor final : public ComponentOf<Interceptor, Jet> {};
class Trainer final : public Jet {};

} // namespace

TEST(Lookup, GetAnswersAsTheClassHierarchyDoes) {
    GameObject *glider = nullptr, *jet = nullptr, *interceptor = nullptr, *trainer = nullptr,
               *mixed = nullptr;
    Harness h{[&](World& w) {
        glider = &w.create("Glider");
        glider->add<Glider>();
        jet = &w.create("Jet");
        jet->add<Jet>();
        interceptor = &w.create("Interceptor");
        interceptor->add<Interceptor>();
        trainer = &w.create("Trainer");
        trainer->add<Trainer>();
        mixed = &w.create("Mixed");
        mixed->add<Probe>("mixed");
        mixed->add<Glider>();
        mixed->add<Interceptor>();
    }};
    struct Case {
        GameObject* object;
        bool craft, glider, jet, interceptor, trainer;
    };
    const Case cases[] = {
        {glider, true, true, false, false, false},     {jet, true, false, true, false, false},
        {interceptor, true, false, true, true, false}, {trainer, true, false, true, false, true},
        {mixed, true, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object->name());
        EXPECT_EQ(c.object->get<Craft>() != nullptr, c.craft);
        EXPECT_EQ(c.object->get<Glider>() != nullptr, c.glider);
        EXPECT_EQ(c.object->get<Jet>() != nullptr, c.jet);
        EXPECT_EQ(c.object->get<Interceptor>() != nullptr, c.interceptor);
        EXPECT_EQ(c.object->get<Trainer>() != nullptr, c.trainer);
    }
    // The first match in order of adding, and the same object a cast of that component gives.
    EXPECT_EQ(mixed->get<Craft>(), static_cast<Craft*>(mixed->get<Glider>()));
    EXPECT_EQ(mixed->get<Jet>(), static_cast<Jet*>(mixed->get<Interceptor>()));
    EXPECT_EQ(trainer->get<Jet>(), static_cast<Jet*>(trainer->get<Trainer>()));
}

TEST(Lookup, ClonesAreFoundLikeTheirOriginals) {
    GameObject* clone = nullptr;
    Harness h{[&](World& w) {
        GameObject& templ = w.createTemplate("Template");
        templ.add<Glider>();
        templ.add<Interceptor>();
        clone = &w.clone(templ, {0, 0, 0}, identityRotation());
    }};
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone->get<Interceptor>(), nullptr);
    EXPECT_EQ(clone->get<Jet>(), static_cast<Jet*>(clone->get<Interceptor>()));
    EXPECT_EQ(clone->get<Craft>(), static_cast<Craft*>(clone->get<Glider>()));
    EXPECT_EQ(clone->getAllInChildren<Craft>().size(), 2u);
    EXPECT_EQ(clone->getAllInChildren<Jet>().size(), 1u);
}
