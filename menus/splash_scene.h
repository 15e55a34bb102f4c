#pragma once
// The splash: its panel shows for 4.5 s, then the main menu takes over.

#include "platform/component.h"
#include "platform/sequence.h"

namespace zv {

class SplashScene final : public ComponentOf<SplashScene> {
public:
    Ref<GameObject> splashScreen; ///< the splash panel

    /// Starts the splash.
    void start() override { SplashLoadScreen(); }
    /// Starts `RunSplash`.
    void SplashLoadScreen();
    /// Shows the panel, waits 4.5 game seconds, then asks for the background load of scene 1
    /// and, in the same step, for "Main Menu".
    Sequence RunSplash();
    void fields(FieldVisitor& v) override { v("splashScreen", splashScreen); }
};

} // namespace zv
