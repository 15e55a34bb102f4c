#include "platform/world.h"
#include "scenes/scenes.h"

namespace zv::scenes {

void registerAll(World& world) {
    for (const SceneEntry& scene : all) world.registerScene(scene.name, scene.buildIndex, scene.build);
}

} // namespace zv::scenes
