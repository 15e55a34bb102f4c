// The splash and the loader it hands over with.
#include "menus/level_loader.h"
#include "menus/splash_box_rotate.h"
#include "menus/splash_scene.h"
#include "platform/object.h"
#include "platform/time.h"
#include "platform/widgets.h"
#include "platform/world.h"

namespace zv {

void LevelLoader::LoadLevel(int sceneIndex) { startSequence(LoadAsynchronously(sceneIndex)); }

Sequence LevelLoader::LoadAsynchronously(int sceneIndex) {
    world().loadSceneAsync(sceneIndex);
    loadingScreen->setActive(true);
    // Scenes are built at the end of the frame that asks for them: the one frame the panel is
    // drawn comes before any of the load is done.
    if (progressSlider) progressSlider->setValue(0);
    co_await nextFrame();
}

Operations LevelLoader::operations() const {
    static const Operation ops[] = {ZV_OP(LevelLoader, LoadLevel)};
    return ops;
}

void SplashScene::SplashLoadScreen() { startSequence(RunSplash()); }

Sequence SplashScene::RunSplash() {
    splashScreen->setActive(true);
    co_await seconds(4.5f);
    LevelLoader::Instance->LoadLevel(1);
    world().loadScene("Main Menu");
}

void SplashBoxRotate::update() { transform().rotate({0, 0, -speed * time().deltaTime}, Space::Self); }

} // namespace zv
