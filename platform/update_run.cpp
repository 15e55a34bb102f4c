#include "platform/update_run.h"

#include "platform/object.h"

#include <algorithm>

namespace zv {

Component& UpdateRun::at(size_t i) const { return *(*list_)[begin_ + i].component; }

namespace {
bool hasRow(const UpdateEntry& e) { return e.flightRow != ~uint32_t(0); }
} // namespace

void runUpdateList(const std::vector<UpdateEntry>& list, size_t count, size_t unchangedBefore,
                   UpdateRuns& runs) {
    if (const size_t kept = std::min({unchangedBefore, runs.count, count});
        kept != runs.count || count != kept) {
        // The runs that end before the first changed entry stay; one that reaches past it is found again.
        while (!runs.ends.empty() && runs.ends.back() > kept) {
            runs.ends.pop_back();
            runs.rowsOnly.pop_back();
        }
        size_t i = runs.ends.empty() ? 0 : runs.ends.back();
        if (i == kept && i != 0 && i < count && list[i].kind == list[i - 1].kind) {
            // The last run that stays goes on into the changed entries.
            bool rowsOnly = runs.rowsOnly.back() != 0;
            for (; i < count && list[i].kind == list[kept - 1].kind; ++i) rowsOnly &= hasRow(list[i]);
            runs.ends.back() = uint32_t(i);
            runs.rowsOnly.back() = rowsOnly;
        }
        while (i < count) {
            const void* kind = list[i].kind;
            bool rowsOnly = hasRow(list[i]);
            size_t end = i + 1;
            for (; end < count && list[end].kind == kind; ++end) rowsOnly &= hasRow(list[end]);
            runs.ends.push_back(uint32_t(end));
            runs.rowsOnly.push_back(rowsOnly);
            i = end;
        }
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
