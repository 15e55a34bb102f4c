#include "platform/world.h"
#include "scenes/game_settings.h"
#include "scenes/scenes.h"

namespace zv::scenes {

void registerAllWith(World& world, const GameSettings& settings) {
    for (const SceneEntry& scene : all) {
        if (scene.buildWith)
            world.registerScene(scene.name, scene.buildIndex,
                                [build = scene.buildWith, settings](World& w) { build(w, settings); });
        else
            world.registerScene(scene.name, scene.buildIndex, scene.build);
    }
}

void registerAll(World& world) { registerAllWith(world, GameSettings{}); }

} // namespace zv::scenes
