#pragma once
// The headless runner: one run of the game without a window, at a fixed frame time, under a seed,
// driven by an optional script and the optional bot, traced and summed up in one line.

#include "app/headless/options.h"

#include <functional>
#include <string>

namespace zv {
class World;
}

namespace zv::app {

/// The scenes a run can open and the one it opens by default.
struct SceneSet {
    std::function<void(World&)> registerScenes;
    std::string firstScene;
};

/// How a run ended: status 0 with the summary line, or status 2 with one error line; a verified
/// replay that left its recording ends with status 1 and the line naming the frame and the parts.
struct HeadlessResult {
    int status = 0;
    std::string summary; ///< one JSON object, no newline; empty on error
    std::string error;   ///< one line naming the file, line and field, or the option, or the
                         ///< replay's drift (also told, with status 0, by a plain replay)
};

/// Runs `options` over `scenes`. Everything that can be checked beforehand (options, script,
/// trace path, data folder, settings, scene name) is checked before the store is opened, so a
/// failed check leaves the store untouched; an object a script action names is looked up when its
/// frame comes, before that frame runs.
HeadlessResult runHeadless(const HeadlessOptions& options, const SceneSet& scenes);

} // namespace zv::app
