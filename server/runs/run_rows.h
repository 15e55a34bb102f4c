#pragma once
// How both stores spell a run's row: its state as text and the board a verified run enters.

#include "server/store/store.h"

#include <optional>
#include <string>

namespace zv::server::RunRows {

/// The statistic a verified run's score enters.
inline constexpr const char* boardName = "HighScore";

/// The board of the day's runs of `day` ("2025-01-31").
inline std::string dayBoard(const std::string& day) { return "Daily " + day; }

/// A key's seed as both stores keep it: 16 lower-case hexadecimal digits.
inline std::string seedText(std::uint64_t seed) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, seed >>= 4) text[static_cast<std::size_t>(i)] = digits[seed & 15];
    return text;
}
/// The seed of `text` (0 for none).
inline std::uint64_t seed(const std::string& text) { return text.empty() ? 0 : std::stoull(text, nullptr, 16); }

/// A run's status from the columns state, claimed, score, code and message.
inline RunStatus status(const std::string& state, std::int32_t claimed, const std::optional<std::string>& score,
                        const std::optional<std::string>& code, const std::optional<std::string>& message) {
    RunStatus status;
    status.state = state == "verified"  ? RunStatus::State::verified
                   : state == "refused" ? RunStatus::State::refused
                                        : RunStatus::State::queued;
    status.claimed = claimed;
    if (score) status.score = static_cast<std::int32_t>(std::stol(*score));
    status.code = code.value_or("");
    status.message = message.value_or("");
    return status;
}

} // namespace zv::server::RunRows
