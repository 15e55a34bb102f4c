#pragma once
// How both stores spell a run's row: its state as text and the board a verified run enters.

#include "server/store/store.h"

#include <optional>
#include <string>

namespace zv::server::RunRows {

/// The statistic a verified run's score enters.
inline constexpr const char* boardName = "HighScore";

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
