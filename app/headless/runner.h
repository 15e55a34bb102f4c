#pragma once
// The headless runner: one run of the game without a window, at a fixed frame time, under a seed,
// driven by an optional script and the optional bot, traced and summed up in one line.

#include "app/headless/assembly.h"
#include "app/headless/options.h"

#include <string>

namespace zv::app {

/// How a run ended: status 0 with the summary line; status 2 with one error line;
/// `kExitNotSaved` with both, when the run ended but its store could not be made durable; or
/// `kExitNewestLost` with both, when the run ended but the newest copy of its store was damaged. A
/// verified replay that left its recording ends with status 1 and the line naming the frame and
/// the parts; a plain replay tells the same line with status 0.
struct HeadlessResult {
    int status = 0;      ///< the process's exit status
    std::string summary; ///< one JSON object, no newline; empty when the run did not end
    std::string error;   ///< one line naming the file, line and field, or the option, or the
                         ///< replay's drift; empty on success
};

/// Runs `options` over `scenes`. Everything that can be checked beforehand (options, script,
/// trace path, data folder, settings, scene name) is checked before the store is opened, so a
/// failed check leaves the store untouched; an object a script action names is looked up when its
/// frame comes, before that frame runs.
HeadlessResult runHeadless(const HeadlessOptions& options, const SceneSet& scenes);

} // namespace zv::app
