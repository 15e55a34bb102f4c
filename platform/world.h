#pragma once
// The world: the running scene, its templates, and the frame loop that drives them.
//
// One frame (`step`), always in this order:
//   1. contacts       trigger-enter events from the positions the previous frame ended with,
//                     then rigid bodies move by their velocity
//   2. start          before-first-frame steps of components woken before this frame
//   3. update         per-frame steps, in creation order; then tweens advance
//   4. timers         due one-shot and repeating timers, in order of due time
//   5. sequences      timed sequences whose waits are over
//   6. draw           the renderer draws the frame
//   7. end of frame   sequences waiting for the end of the frame's drawing
//   8. destroys       objects destroyed this frame (or whose delay ran out) go, with their children
//   9. scene load     a pending scene load replaces the whole scene
//  10. store          changes to the store not yet saved are handed to its writer (as `save()`)
//
// Before the contacts, tasks posted from other threads (`post`) run, then the answers from
// outside (HTTP, the game backend) that came since the last frame, in the order they came.
//
// Game time: each frame adds the frame time times the time scale; timers and `seconds` waits use
// it and stand still at time scale 0. A timer or wait is due when game time has reached its due
// time to within a microsecond, so 180 frames of 1/60 s reach 3 s exactly.

#include "platform/audio.h"
#include "platform/device.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/sequence.h"
#include "platform/time.h"
#include "platform/tween.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

class Collider2D;
class Rigidbody2D;

/// Builds a scene: creates its objects and templates with `World::create` / `createTemplate`.
using SceneBuilder = std::function<void(World&)>;

/// What happens in a world, for traces and tools. Every hook is optional.
class WorldObserver {
public:
    virtual ~WorldObserver() = default;
    virtual void sceneLoaded(const std::string& /*name*/) {}
    virtual void cloned(const GameObject& /*templ*/, const GameObject& /*clone*/) {}
    virtual void destroyed(const GameObject& /*object*/) {}
    virtual void soundPlayed(const AudioSource& /*source*/) {}
    virtual void buttonPressed(const GameObject& /*button*/) {}
};

/// The services a world is made with. The device and the store are required (services/ makes
/// them); without audio the world plays silence.
struct WorldServices {
    std::shared_ptr<Device> device;
    std::shared_ptr<Preferences> prefs;
    std::shared_ptr<AudioOutput> audio;
    std::shared_ptr<Renderer> renderer; ///< nullptr: nothing is drawn
    uint64_t seed = 1;
};

class World {
public:
    explicit World(WorldServices services = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    /// The world whose frame is running, or the last one made.
    static World* current();

    // --- scenes ---
    /// Registers a scene under a name and a build number.
    void registerScene(std::string name, int buildIndex, SceneBuilder build);
    /// Whether a scene of that name is registered.
    bool hasScene(std::string_view name) const;
    /// Replaces the whole scene at the end of this frame. A named load wins over a background
    /// load requested in the same frame, whichever came first.
    void loadScene(std::string_view name);
    /// A background load by build number: takes effect at the end of this frame unless a named
    /// load was also requested this frame.
    void loadSceneAsync(int buildIndex);
    /// Builds a scene now, replacing the current one (for start-up and tests; not during a frame).
    void loadSceneNow(std::string_view name);
    /// The current scene's name ("" before the first load).
    const std::string& sceneName() const { return sceneName_; }
    /// The build number of the current scene, or -1.
    int sceneBuildIndex() const { return sceneBuildIndex_; }
    /// How many scene loads have completed.
    int scenesLoaded() const { return scenesLoaded_; }

    // --- objects ---
    /// A new, active scene object, under `parent` when given.
    GameObject& create(std::string name, GameObject* parent = nullptr);
    /// A new template object (kept outside the scene), under `parent` when given.
    GameObject& createTemplate(std::string name, GameObject* parent = nullptr);
    /// Deep-copies `templ` (any object) at a world position and rotation, optionally under
    /// `parent`. References inside the copied hierarchy are remapped to the copy.
    GameObject& clone(const GameObject& templ, Vec3 position, Quat rotation, GameObject* parent = nullptr);
    /// Destroys `target` and its children at the end of this frame, or after `delay` game seconds.
    void destroy(GameObject& target, float delay = 0);
    /// The first active scene object called `name`, in creation order, or nullptr.
    GameObject* find(std::string_view name) const;
    /// The first scene object (active or not) called `name`, or nullptr.
    GameObject* findIncludingInactive(std::string_view name) const;
    /// The first component of type `T` on an active scene object, or nullptr.
    template <class T> T* findObjectOfType() const {
        for (GameObject* o : objects_)
            if (o->activeInHierarchy() && !o->isTemplate())
                if (auto* t = o->get<T>()) return t;
        return nullptr;
    }
    /// Scene objects (not templates) in creation order.
    std::vector<GameObject*> sceneObjects() const;
    /// Every live object, templates included, in creation order, without a copy. Read-only
    /// passes only: making or destroying objects while iterating it is not allowed.
    const std::vector<GameObject*>& objects() const { return objects_; }
    /// Root objects of the scene in creation order (templates excluded).
    std::vector<GameObject*> roots() const;
    /// Clones made so far of templates called `name` (in this world, all scenes).
    int cloneCount(std::string_view templateName) const;
    const std::map<std::string, int, std::less<>>& cloneCounts() const { return cloneCounts_; }
    /// Live objects, templates included.
    size_t objectCount() const { return objects_.size(); }

    // --- the frame ---
    /// Runs one frame of `frameSeconds` real time (see the order at the top).
    void step(double frameSeconds);
    const Time& time() const { return time_; }
    /// Sets the clock to where another world's stood (its game and unscaled seconds and frames),
    /// before the first frame: a recording of a run that began mid-session plays on the very
    /// clock values it was played on, so that sums and comparisons of times round the same.
    void resumeClock(double time, double unscaledTime, uint64_t frameCount) {
        time_.time = time;
        time_.unscaledTime = unscaledTime;
        time_.frameCount = frameCount;
    }
    /// Sets the global time scale; it applies from the next frame on.
    void setTimeScale(float scale) { time_.timeScale = scale < 0 ? 0 : scale; }
    float timeScale() const { return time_.timeScale; }

    // --- services ---
    Random& random() { return random_; }
    Log& log() { return log_; }
    const Log& log() const { return log_; }
    Preferences& prefs() { return *services_.prefs; }
    const Preferences& prefs() const { return *services_.prefs; }
    Input& input() { return input_; }
    Device& device() { return *services_.device; }
    const Device& device() const { return *services_.device; }
    AudioOutput& audio() { return *services_.audio; }
    Renderer* renderer() const { return services_.renderer.get(); }
    void setRenderer(std::shared_ptr<Renderer> r) { services_.renderer = std::move(r); }
    void setAudio(std::shared_ptr<AudioOutput> a) { services_.audio = std::move(a); }
    /// Swaps the store (the old one is flushed first).
    void replacePrefs(std::shared_ptr<Preferences> p) {
        services_.prefs->flush();
        services_.prefs = std::move(p);
    }
    Camera& camera() { return camera_; }
    const Camera& camera() const { return camera_; }
    /// The global listener volume, 0 to 1.
    float listenerVolume() const { return listenerVolume_; }
    void setListenerVolume(float v);
    /// The music and effects groups' volumes, 0 to 1 each, under the listener volume.
    float musicVolume() const { return musicVolume_; }
    float effectsVolume() const { return effectsVolume_; }
    void setGroupVolumes(float music, float effects);
    /// Runs `task` on the main thread at the start of the next frame (safe from any thread).
    void post(std::function<void()> task);

    WorldObserver* observer = nullptr;

private:
    // The engine's own pieces (objects, components, transforms, flights, colliders, tweens) reach
    // the world's tables and the steps below through this one door (platform/world_parts.h, the
    // engine's own header); game code and front ends see none of it.
    friend class WorldParts;
    /// A component was attached to an object (not a template's): the world's lists take it.
    void attached(Component& c);
    void startSequence(Component& owner, Sequence sequence);
    void addTween(Ref<GameObject> target, int axis, float to, float duration);
    /// The flight row of `o`, if it has one, follows its activity and destruction.
    void syncFlight(GameObject& o);
    /// Called by an object when it becomes active in the hierarchy (or inactive).
    void activationChanged(GameObject& object, bool nowActive);

    struct Scene {
        std::string name;
        int buildIndex;
        SceneBuilder build;
    };
    struct RunningSequence {
        Ref<Component> owner;
        Sequence::Handle handle;
        bool inEndOfFramePass = false;
    };
    struct DelayedDestroy {
        Ref<GameObject> target;
        double due;
    };
    struct Tween {
        Ref<GameObject> target;
        int axis; ///< 1: world y, 0: local x
        float from, to, duration, elapsed;
    };

    GameObject& makeObject(std::string name, GameObject* parent, bool isTemplate);
    void wake(GameObject& object);
    void wakeComponent(Component& c);
    /// Contacts in four steps: the shape table refreshes its shapes and finds the new pairs, then
    /// the two below.
    void phaseContacts();
    /// `onTriggerEnter2D` on both sides of each new pair, in the order the pairs were found.
    void deliverContacts();
    /// Rigid bodies move by their velocity.
    void moveBodies();
    void phaseStart();
    void phaseUpdate();
    void phaseTweens();
    void phaseTimers();
    void phaseSequences(bool endOfFrame);
    void phaseDestroys();
    void phaseSceneLoad();
    void markDestroyed(GameObject& o);
    /// Releases the handles of `gone` objects and their components, then frees them (no hooks).
    void freeObjects(const std::vector<GameObject*>& gone);
    void unloadScene();
    bool resume(RunningSequence& s);
    void runPosted();

    WorldServices services_;
    Random random_;
    Log log_;
    Input input_;
    Camera camera_;
    Time time_;
    float listenerVolume_ = 1;
    float musicVolume_ = 1, effectsVolume_ = 1;

    std::vector<Scene> scenes_;
    std::string sceneName_;
    int sceneBuildIndex_ = -1;
    int scenesLoaded_ = 0;
    std::string pendingNamedLoad_;
    int pendingIndexLoad_ = -1;
    bool building_ = false;

    std::vector<GameObject*> objects_;  ///< every live object, templates too, creation order
    std::vector<UpdateEntry> updaters_; ///< scene components with a per-frame step, creation order
    size_t updatersUnchangedBefore_ = 0; ///< `updaters_` is as the last pass found it up to here
    std::vector<Component*> startQueue_;
    std::vector<GameObject*> destroyQueue_;
    std::vector<GameObject*> destroyBatch_; ///< the queue being worked off
    std::vector<DelayedDestroy> delayedDestroys_;
    std::vector<RunningSequence> sequences_;
    std::vector<Tween> tweens_;
    std::map<std::string, int, std::less<>> cloneCounts_;

    // The engine's own tables: timers, shapes and contacts, flights, bodies, the mailbox
    // (platform/world_parts.h).
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::vector<GameObject*> graveyard_;
    bool anyRemoved_ = false;
};

} // namespace zv
