#include "platform/update_run.h"

#include "platform/object.h"

namespace zv {

Component& UpdateRun::at(size_t i) const { return *(*list_)[begin_ + i].component; }

void runUpdateList(const std::vector<UpdateEntry>& list, size_t count) {
    for (size_t i = 0; i < count;) {
        // The run's end is found before it runs: updates may add entries (and move the list).
        const UpdateEntry* entries = list.data();
        const void* kind = entries[i].kind;
        size_t end = i + 1;
        while (end < count && entries[end].kind == kind) ++end;
        entries[i].runner(UpdateRun(list, i, end));
        i = end;
    }
}

} // namespace zv
