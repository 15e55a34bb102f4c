/*
 * Walks the scene table and registers each entry with the world, wrapping its builder so that the
 * world can call it without knowing about settings.
 */
#include "platform/world.h"
#include "scenes/game_settings.h"
#include "scenes/scenes.h"

namespace zv::scenes {

void registerAllWith(World& world, const GameSettings& settings) {
    // The closure captures `settings` by value because it outlives this call; a reference would
    // dangle, most plainly for the temporary that `registerAll` passes.
    for (const SceneEntry& scene : all)
        world.registerScene(scene.name, scene.buildIndex,
                            [build = scene.build, settings](World& w) { build(w, settings); });
}

void registerAll(World& world) { registerAllWith(world, GameSettings{}); }

} // namespace zv::scenes
