/*
 * Keeps written lines in a bounded queue that the searches read, and passes them on as they
 * arrive.
 */
#include "platform/log.h"

#include <cstdio>

namespace zv {

void Log::write(Level level, std::string_view text) {
    lines_.push_back(Line{level, std::string(text)});
    if (lines_.size() > 10000) lines_.pop_front();
    // A view need not end in a zero byte, so its length goes with it.
    if (echo)
        std::fprintf(stderr, "%s%.*s\n", level == Level::Error ? "error: " : "", int(text.size()),
                     text.data());
    // The observer gets the caller's view, not the stored copy, so it must copy text it keeps.
    if (observer) observer(level, text);
}

bool Log::contains(std::string_view fragment, Level level) const {
    for (const Line& l : lines_)
        if (l.level == level && l.text.find(fragment) != std::string::npos) return true;
    return false;
}

size_t Log::count(Level level) const {
    size_t n = 0;
    for (const Line& l : lines_) n += l.level == level;
    return n;
}

} // namespace zv
