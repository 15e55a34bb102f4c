#include "platform/update_run.h"

#include "platform/object.h"

namespace zv {

Component& UpdateRun::at(size_t i) const { return *(*list_)[begin_ + i].component; }

} // namespace zv
