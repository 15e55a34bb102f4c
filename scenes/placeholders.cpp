// Stand-in scenes until the splash, the menus and the shop are built. The menu stand-in offers a
// button, "PlayGame", that starts a run, and the menu's ads; the splash moves on after 4.5 s.
#include "platform/object.h"
#include "platform/sequence.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "scenes/ads_scene.h"
#include "scenes/scenes.h"

#include <string>

namespace zv::scenes {

namespace {
/// Loads a scene by name: now (`Load`) or after `delay` game seconds from its start.
class SceneLink final : public ComponentOf<SceneLink> {
public:
    std::string scene; ///< the scene to load
    float delay = -1;  ///< < 0: only on `Load`

    void start() override {
        if (delay >= 0) startSequence(loadLater());
    }
    void fields(FieldVisitor& v) override { v("scene", scene)("delay", delay); }
    void Load() { world().loadScene(scene); }
    /// The menu's play button.
    void PlayGame() { Load(); }
    Operations operations() const override {
        static const Operation ops[] = {ZV_OP(SceneLink, Load), ZV_OP(SceneLink, PlayGame)};
        return ops;
    }

private:
    Sequence loadLater() {
        co_await seconds(delay);
        Load();
    }
};

Button& linkButton(World& world, GameObject& parent, const char* name, const char* caption, SceneLink& link,
                   Vec2 offset) {
    Button& b = world.create(name, &parent).add<Button>();
    b.size = {220, 56};
    b.offset = offset;
    b.bind(link, name);
    Text& t = world.create("Caption", &b.object()).add<Text>();
    t.text = caption;
    t.size = b.size;
    t.bold = true;
    return b;
}

Text& title(World& world, GameObject& parent, const char* text) {
    Text& t = world.create("Title", &parent).add<Text>();
    t.text = text;
    t.fontSize = 40;
    t.size = {320, 60};
    t.offset = {0, 140};
    return t;
}

/// A stand-in scene's root: a full-screen backdrop with a title.
GameObject& screen(World& world, const char* name, const char* titleText) {
    GameObject& root = world.create(name);
    Panel& backdrop = root.add<Panel>();
    backdrop.stretch = true;
    backdrop.size = {0, 0};
    title(world, root, titleText);
    return root;
}
} // namespace

void splash(World& world) {
    GameObject& root = screen(world, "Splash", "ZELVORA");
    auto& next = root.add<SceneLink>();
    next.scene = "Main Menu";
    next.delay = 4.5f;
}

void mainMenu(World& world) {
    GameObject& root = screen(world, "Main Menu", "ZELVORA");
    auto& play = root.add<SceneLink>();
    play.scene = "Level";
    linkButton(world, root, "PlayGame", "PLAY", play, {0, 0});
    // Until the real menu comes: a free-coins button that only shows the rewarded ad.
    Button& freeCoins = world.create("RewardedAd", &root).add<Button>();
    freeCoins.size = {220, 56};
    freeCoins.offset = {0, -80};
    freeCoins.color = {0.85f, 0.6f, 0.1f, 1};
    Text& caption = world.create("Caption", &freeCoins.object()).add<Text>();
    caption.text = "FREE COINS";
    caption.size = freeCoins.size;
    caption.bold = true;
    menuAds(world, root, &freeCoins);
}

void shop(World& world) {
    GameObject& root = screen(world, "Shop", "SHOP");
    auto& back = root.add<SceneLink>();
    back.scene = "Main Menu";
    linkButton(world, root, "Load", "BACK", back, {0, -60});
}

} // namespace zv::scenes
