// Placeholder until the enemies and the spawn manager land.
#include "scenes/level_parts.h"

namespace zv::scenes {
void addEnemiesAndSpawning(World&, const LevelTemplates&) {}
} // namespace zv::scenes
