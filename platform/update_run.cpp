#include "platform/update_run.h"

#include "platform/object.h"

namespace zv {

Component& UpdateRun::at(size_t i) const { return *(*list_)[begin_ + i].component; }

void runUpdateList(const std::vector<UpdateEntry>& list, size_t count) {
    for (size_t i = 0; i < count;) {
        const void* kind = list[i].kind;
        size_t end = i + 1;
        while (end < count && list[end].kind == kind) ++end;
        list[i].runner(UpdateRun(list, i, end));
        i = end;
    }
}

} // namespace zv
