#include "testing/harness.h"

#include "platform/paths.h"
#include "platform/widgets.h"
#include "services/prefs.h"

#include <cmath>
#include <filesystem>

namespace zv {

std::vector<std::string> unknownBindings(const World& world) {
    std::vector<std::string> faults;
    auto check = [&](const GameObject& o, const char* widget, const std::vector<Binding>& bindings) {
        for (const Binding& b : bindings) {
            const Component* target = b.target.get();
            if (target && target->findOperation(b.operation)) continue;
            faults.push_back("'" + o.name() + "' (" + widget + ") is bound to '" + b.operation + "' of " +
                             (target ? "'" + target->object().name() + "'" : std::string("a component that is gone")));
        }
    };
    for (const GameObject* o : world.objects()) {
        if (const auto* button = o->get<Button>()) check(*o, "Button", button->onClick);
        if (const auto* slider = o->get<Slider>()) check(*o, "Slider", slider->onValueChanged);
        if (const auto* field = o->get<InputField>()) check(*o, "InputField", field->onEndEdit);
    }
    return faults;
}

GameObject* findByPath(World& world, std::string_view nameOrPath) {
    size_t slash = nameOrPath.find('/');
    GameObject* first = world.find(nameOrPath.substr(0, slash));
    if (!first || slash == std::string_view::npos) return first;
    GameObject* found = first->transform().findChild(nameOrPath.substr(slash + 1));
    // The child is checked separately because it may be inactive under an active first object.
    return found && found->activeInHierarchy() ? found : nullptr;
}

Button* findButton(World& world, std::string_view nameOrPath) {
    if (nameOrPath.find('/') != std::string_view::npos) {
        GameObject* o = findByPath(world, nameOrPath);
        return o ? o->get<Button>() : nullptr;
    }
    // Objects without a Button are passed over, so a label of the same name does not hide the
    // button.
    for (GameObject* o : world.objects())
        if (o->activeInHierarchy() && !o->isBeingDestroyed() && o->name() == nameOrPath)
            if (auto* b = o->get<Button>()) return b;
    return nullptr;
}

Harness::Harness(SceneBuilder build, HarnessOptions options) : frameTime(options.frameTime) {
    init(options);
    world_->registerScene("Test", 0, std::move(build));
    world_->loadSceneNow("Test");
}

Harness::Harness(const std::function<void(World&)>& registerScenes, std::string_view firstScene,
                 HarnessOptions options)
    : frameTime(options.frameTime) {
    init(options);
    registerScenes(*world_);
    world_->loadSceneNow(firstScene);
}

void Harness::init(HarnessOptions options) {
    dataDir_ = options.dataDir;
    if (dataDir_.empty()) {
        dataDir_ = makeTempDir("zelvora-test");
        removeDataDir_ = !options.keepDataDir;
    }
    device_ = options.makeDevice ? options.makeDevice(dataDir_) : std::make_shared<HeadlessDevice>(dataDir_);
    WorldServices services;
    services.device = device_;
    services.prefs = std::make_shared<FilePreferences>(); // memory only until reopenStore
    services.seed = options.seed;
    world_ = std::make_unique<World>(std::move(services));
    // The store reports into the world's log, so it is made once the world exists.
    reopenStore();
}

void Harness::reopenStore() {
    world_->prefs().flush(); // the new store must see everything the old one was told
    auto prefs = std::make_shared<FilePreferences>(dataDir_ + "/prefs.dat", &world_->log());
    world_->replacePrefs(std::move(prefs));
}

Harness::~Harness() {
    // The world goes first, so that its store is closed before the folder is deleted.
    world_.reset();
    if (removeDataDir_) {
        std::error_code ec;
        std::filesystem::remove_all(dataDir_, ec);
    }
}

void Harness::step(int frames) {
    for (int i = 0; i < frames; ++i) {
        // Queued touches reach one frame only: after drag(), step(3) shows the movement in the
        // first frame and none in the other two.
        if (haveTouches_)
            world_->input().setTouches(std::move(nextTouches_));
        else
            world_->input().clear();
        haveTouches_ = false;
        nextTouches_.clear();
        world_->step(frameTime);
    }
}

// Rounding keeps a quotient such as 59.999 from losing a frame; at 60 frames a second, 0.005 s
// runs none.
void Harness::stepSeconds(double seconds) { step(int(std::llround(seconds / frameTime))); }

void Harness::drag(Vec2 delta) { touch(TouchPhase::Moved, delta); }

void Harness::touch(TouchPhase phase, Vec2 delta) {
    Touch t;
    t.phase = phase;
    t.deltaPosition = delta;
    t.position = Vec2{180, 200};
    touches({t});
}

void Harness::touches(std::vector<Touch> fingers) {
    // Replaces what was queued, so of several calls before a step only the last counts.
    nextTouches_ = std::move(fingers);
    haveTouches_ = true;
}

bool Harness::press(std::string_view nameOrPath) {
    Button* b = findButton(*world_, nameOrPath);
    return b && b->press();
}

} // namespace zv
