#include "app/replay/recording.h"

namespace zv::replay {

const char* gameVersion() { return ZV_GAME_VERSION; }

} // namespace zv::replay
