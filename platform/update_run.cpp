#include "platform/update_run.h"

#include "platform/object.h"

namespace zv {

Component& UpdateRun::at(size_t i) const { return *(*list_)[begin_ + i].component; }

void runUpdateList(const std::vector<UpdateEntry>& list, size_t count, uint64_t version, UpdateRuns& runs) {
    if (runs.listVersion != version || runs.count != count) {
        runs.ends.clear();
        runs.rowsOnly.clear();
        for (size_t i = 0; i < count;) {
            const void* kind = list[i].kind;
            bool rowsOnly = list[i].flightRow != ~uint32_t(0);
            size_t end = i + 1;
            for (; end < count && list[end].kind == kind; ++end)
                rowsOnly &= list[end].flightRow != ~uint32_t(0);
            runs.ends.push_back(uint32_t(end));
            runs.rowsOnly.push_back(rowsOnly);
            i = end;
        }
        runs.listVersion = version;
        runs.count = count;
    }
    // The entries before `count` stay as they are during the pass (updates only add after them),
    // so the runs found before it hold; the list itself may move, so it is read afresh each run.
    size_t begin = 0;
    for (size_t r = 0; r < runs.ends.size(); ++r) {
        const size_t end = runs.ends[r];
        list[begin].runner(UpdateRun(list, begin, end, runs.rowsOnly[r] != 0));
        begin = end;
    }
}

} // namespace zv
