// Every template of every scene of the game, cloned: a clone's references point at its own parts
// or outside the template, never into the template it was copied from. A reference a component
// forgets to declare in fields() is reported by the engine at the clone and fails here too.
#include "platform/object.h"
#include "scenes/scenes.h"
#include "testing/harness.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

using namespace zv;

namespace {

/// The packed ids of an object, its components and all of its descendants.
void collectIds(const GameObject& o, std::unordered_set<uint64_t>& ids) {
    ids.insert(o.id().packed());
    for (const auto& c : o.components()) ids.insert(c->id().packed());
    for (const GameObject* child : o.transform().children()) collectIds(*child, ids);
}

/// The declared references of every component of an object and its descendants.
class References final : public FieldVisitor {
public:
    struct Found {
        std::string where; ///< object name and field name
        Id id;
    };
    void collect(const GameObject& o) {
        for (const auto& c : o.components()) {
            object_ = &o;
            c->fields(*this);
        }
        for (const GameObject* child : o.transform().children()) collect(*child);
    }
    void reference(std::string_view name, RefBase& ref) override {
        found.push_back({object_->name() + "." + std::string(name), ref.id()});
    }
    std::vector<Found> found;

private:
    const GameObject* object_ = nullptr;
};

bool isRootTemplate(const GameObject& o) {
    return o.isTemplate() && !(o.transform().parent() && o.transform().parent()->isTemplate());
}

} // namespace

TEST(CloneRemap, NoCloneOfAnySceneTemplatePointsIntoItsTemplate) {
    int templatesCloned = 0, referencesSeen = 0;
    for (const scenes::SceneEntry& scene : scenes::all) {
        Harness h{scenes::registerAll, scene.name};
        std::vector<GameObject*> templates;
        for (GameObject* o : h.world().objects())
            if (isRootTemplate(*o)) templates.push_back(o);
        for (GameObject* templ : templates) {
            std::unordered_set<uint64_t> inside;
            collectIds(*templ, inside);
            GameObject& copy = h.world().clone(*templ, {0, 20, 0}, identityRotation());
            References refs;
            refs.collect(copy);
            for (const References::Found& r : refs.found)
                EXPECT_FALSE(inside.contains(r.id.packed()))
                    << scene.name << ": the clone of \"" << templ->name() << "\" has " << r.where
                    << " pointing into the template";
            referencesSeen += int(refs.found.size());
            ++templatesCloned;
        }
        for (const Log::Line& line : h.log().lines())
            if (line.level == Log::Level::Error) ADD_FAILURE() << scene.name << ": " << line.text;
    }
    // The level alone has dozens of templates holding references; finding none means the walk broke.
    EXPECT_GE(templatesCloned, 20);
    EXPECT_GE(referencesSeen, 50);
}
