#pragma once
// Scene changes that show a loading panel: a background load by build number, with the panel up
// in the same frame as the request.

#include "platform/component.h"
#include "platform/instance.h"
#include "platform/sequence.h"

namespace zv {

class Slider;

class LevelLoader final : public ComponentOf<LevelLoader> {
public:
    /// The current loader: the first live one wins.
    static inline ClassInstance<LevelLoader> Instance;

    Ref<GameObject> loadingScreen; ///< the loading panel
    Ref<Slider> progressSlider;    ///< the panel's progress bar; may be empty

    void awake() override { Instance.claim(*this); }
    /// For control bindings: starts `LoadAsynchronously` on this loader.
    void LoadLevel(int sceneIndex);
    /// Asks for a background load of build number `sceneIndex` and shows the loading panel at
    /// once; ends a frame later.
    Sequence LoadAsynchronously(int sceneIndex);
    Operations operations() const override;
    void fields(FieldVisitor& v) override {
        v("loadingScreen", loadingScreen)("progressSlider", progressSlider);
    }
};

} // namespace zv
