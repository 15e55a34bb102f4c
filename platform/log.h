#pragma once
// The debug and error log. Lines are kept (the last 10,000) so tests can read them, and handed to
// an observer (the runner's trace, the window's console).

#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace zv {

class Log {
public:
    enum class Level { Debug, Error };
    struct Line {
        Level level;
        std::string text;
    };

    /// Writes a debug line.
    void debug(std::string_view text) { write(Level::Debug, text); }
    /// Writes an error line.
    void error(std::string_view text) { write(Level::Error, text); }
    void write(Level level, std::string_view text);

    /// The kept lines, oldest first.
    const std::deque<Line>& lines() const { return lines_; }
    /// Whether a kept line of `level` contains `fragment`.
    bool contains(std::string_view fragment, Level level) const;
    /// How many kept lines of `level` there are.
    size_t count(Level level) const;
    void clear() { lines_.clear(); }

    /// Called for every line written.
    std::function<void(Level, std::string_view)> observer;
    /// Also print lines to standard error.
    bool echo = false;

private:
    std::deque<Line> lines_;
};

} // namespace zv
