#include "platform/world.h"

#include "platform/clone_map.h"
#include "platform/compat.h"
#include "platform/flight.h"
#include "platform/physics2d.h"
#include "platform/world_parts.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace zv {

namespace {
World* currentWorld = nullptr;
// A wait due at 3 s ends at 2.9999999 s of summed frame times, as a timer does.
constexpr double dueSlack = TimerTable::dueSlack;
} // namespace

World* World::current() { return currentWorld; }

namespace detail {
double gameTimeNow() { return currentWorld ? currentWorld->time().time : 0.0; }
uint64_t frameNow() { return currentWorld ? currentWorld->time().frameCount : 0; }
} // namespace detail

World::World(WorldServices services)
    : services_(std::move(services)), random_(services_.seed), impl_(std::make_unique<Impl>(*this)) {
    if (!services_.device || !services_.prefs)
        throw std::invalid_argument(std::string("a world needs ") +
                                    (services_.device ? "a preferences store" : "a device"));
    if (!services_.audio) services_.audio = std::make_shared<SilentAudio>();
    std::weak_ptr<Mailbox> box = impl_->mailbox;
    services_.device->setMainThreadPoster([box](std::function<void()> task) {
        if (auto b = box.lock()) {
            std::lock_guard lock(b->mutex);
            b->answers.push_back(std::move(task));
        }
    });
    currentWorld = this;
}

World::~World() {
    World* previous = currentWorld;
    currentWorld = this;
    unloadScene();
    // What outlived the unload's cut-off goes without its hooks: the world they would run in is
    // going too.
    for (RunningSequence& sq : sequences_)
        if (sq.handle) sq.handle.destroy();
    freeObjects(objects_);
    services_.prefs->flush();
    currentWorld = previous == this ? nullptr : previous;
}

// ---------------------------------------------------------------- scenes

void World::registerScene(std::string name, int buildIndex, SceneBuilder build) {
    scenes_.push_back(Scene{std::move(name), buildIndex, std::move(build)});
}

bool World::hasScene(std::string_view name) const {
    return std::any_of(scenes_.begin(), scenes_.end(), [&](const Scene& s) { return s.name == name; });
}

void World::loadScene(std::string_view name) {
    if (!hasScene(name)) {
        log_.error("Scene '" + std::string(name) + "' is not registered");
        return;
    }
    pendingNamedLoad_ = std::string(name);
}

void World::loadSceneAsync(int buildIndex) {
    bool known = std::any_of(scenes_.begin(), scenes_.end(),
                             [&](const Scene& s) { return s.buildIndex == buildIndex; });
    if (!known) {
        log_.error("Scene number " + std::to_string(buildIndex) + " is not registered");
        return;
    }
    pendingIndexLoad_ = buildIndex;
}

void World::loadSceneNow(std::string_view name) {
    auto it = std::find_if(scenes_.begin(), scenes_.end(), [&](const Scene& s) { return s.name == name; });
    if (it == scenes_.end()) {
        log_.error("Scene '" + std::string(name) + "' is not registered");
        return;
    }
    World* previous = currentWorld;
    currentWorld = this;
    unloadScene();
    prefs().flush();
    sceneName_ = it->name;
    sceneBuildIndex_ = it->buildIndex;
    // Observers hear of the scene before anything of it is made or woken, so traces read in order.
    if (observer) observer->sceneLoaded(sceneName_);
    building_ = true;
    SceneBuilder build = it->build; // the builder may register nothing, but keep a copy anyway
    build(*this);
    building_ = false;
    // Wake everything the builder made, in creation order, now that all references are set.
    std::vector<GameObject*> made = objects_;
    for (GameObject* o : made)
        if (!o->removed_ && o->activeInHierarchy_) wake(*o);
    ++scenesLoaded_;
    currentWorld = previous ? previous : this;
}

void World::unloadScene() {
    // onDestroy hooks may make new objects while the scene goes: they belong to the old scene and
    // go with it. A hook that keeps making objects forever is cut off after a few rounds.
    for (int round = 0; round < 16 && !objects_.empty(); ++round) {
        for (size_t i = 0; i < objects_.size(); ++i) {
            GameObject* o = objects_[i];
            if (!o->beingDestroyed_ && !o->transform_.parent_) markDestroyed(*o);
        }
        delayedDestroys_.clear();
        tweens_.clear();
        phaseDestroys();
    }
    impl_->shapes.forgetContacts();
    impl_->timers.clear();
    // What outlived the cut-off keeps no timer: its rows went with the table.
    for (GameObject* o : objects_)
        for (auto& c : o->components_) c->timers_ = ~uint32_t(0);
}

void World::phaseSceneLoad() {
    std::string target;
    if (!pendingNamedLoad_.empty()) {
        target = pendingNamedLoad_; // a named load wins over a background load of the same frame
    } else if (pendingIndexLoad_ >= 0) {
        for (const Scene& s : scenes_)
            if (s.buildIndex == pendingIndexLoad_) target = s.name;
    }
    pendingNamedLoad_.clear();
    pendingIndexLoad_ = -1;
    if (!target.empty()) loadSceneNow(target);
}

// ---------------------------------------------------------------- objects

GameObject& World::makeObject(std::string name, GameObject* parent, bool isTemplate) {
    bool asTemplate = isTemplate || (parent && parent->template_);
    auto* o = new GameObject(*this, std::move(name), asTemplate);
    o->id_ = Slots::issue(o);
    objects_.push_back(o);
    if (parent) {
        o->transform_.parent_ = parent;
        parent->transform_.adopt(o);
    }
    o->activeInHierarchy_ = !asTemplate && (!parent || parent->activeInHierarchy_);
    return *o;
}

GameObject& World::create(std::string name, GameObject* parent) {
    return makeObject(std::move(name), parent, false);
}

GameObject& World::createTemplate(std::string name, GameObject* parent) {
    return makeObject(std::move(name), parent, true);
}

void World::wake(GameObject& o) {
    for (size_t i = 0; i < o.components_.size(); ++i) {
        if (!o.activeInHierarchy_) return;
        wakeComponent(*o.components_[i]);
    }
}

void World::wakeComponent(Component& c) {
    if (c.awoken_ || c.removed_ || c.object_->template_) return;
    c.awoken_ = true;
    c.awake();
    if (!c.object_->activeInHierarchy_) return;
    c.onEnable();
    if (!c.started_ && !c.queuedForStart_) {
        c.queuedForStart_ = true;
        startQueue_.push_back(&c);
    }
}

void World::activationChanged(GameObject& o, bool nowActive) {
    syncFlight(o);
    if (building_) return;
    for (size_t i = 0; i < o.components_.size(); ++i) {
        Component& c = *o.components_[i];
        if (nowActive) {
            if (!c.awoken_) {
                wakeComponent(c);
            } else {
                c.onEnable();
                if (!c.started_ && !c.queuedForStart_) {
                    c.queuedForStart_ = true;
                    startQueue_.push_back(&c);
                }
            }
        } else if (c.awoken_) {
            c.onDisable();
        }
    }
}

GameObject& World::clone(const GameObject& templ, Vec3 position, Quat rotation, GameObject* parent) {
    CloneMap remap;
    std::vector<std::pair<const GameObject*, GameObject*>> made;
    // 1. the hierarchy, without components
    auto copyTree = [&](auto& self, const GameObject& from, GameObject* under) -> GameObject& {
        GameObject& to = makeObject(from.name_, under, false);
        to.activeInHierarchy_ = false; // nothing wakes before the references are remapped
        to.tag_ = from.tag_;
        to.activeSelf_ = from.activeSelf_;
        to.transform_.localPosition_ = from.transform_.localPosition();
        to.transform_.localRotation_ = from.transform_.localRotation_;
        to.transform_.localScale_ = from.transform_.localScale_;
        remap.add(from.id_, to.id_);
        made.emplace_back(&from, &to);
        for (GameObject* child : from.transform_.children_) self(self, *child, &to);
        return to;
    };
    GameObject& root = copyTree(copyTree, templ, nullptr);
    // 2. the components, then 3. their references
    for (auto& [from, to] : made) {
        for (auto& c : from->components_) {
            std::unique_ptr<Component> copy = remap.copy(*c);
            Component* raw = copy.get();
            to->attach(std::move(copy));
            remap.add(c->id_, raw->id_);
        }
    }
    remap.remapCopies(log_);
    // 4. placement
    if (parent) {
        Transform& t = root.transform_;
        if (t.inFlight_) { // its place is the transform's now
            t.localPosition_ = impl_->flights.position(t.flightRow_);
            t.poseVersion_ += impl_->flights.giveBack(t.flightRow_);
        }
        t.parent_ = parent;
        parent->transform_.adopt(&root);
        t.poseChanged();
    }
    root.transform_.setPosition(position);
    root.transform_.setRotation(rotation);
    // 5. activity, then wake in hierarchy order
    auto refresh = [&](auto& self, GameObject& o, bool parentActive) -> void {
        o.activeInHierarchy_ = !o.template_ && o.activeSelf_ && parentActive;
        syncFlight(o);
        for (GameObject* ch : o.transform_.children_) self(self, *ch, o.activeInHierarchy_);
    };
    refresh(refresh, root, parent ? parent->activeInHierarchy_ : !root.template_);
    ++cloneCounts_[templ.name_];
    if (observer) observer->cloned(templ, root);
    if (!building_ && !root.template_)
        for (auto& [from, to] : made)
            if (!to->removed_ && to->activeInHierarchy_) wake(*to);
    return root;
}

void World::destroy(GameObject& target, float delay) {
    if (delay > 0) {
        delayedDestroys_.push_back(DelayedDestroy{Ref<GameObject>(target), time_.time + double(delay)});
        return;
    }
    markDestroyed(target);
}

void World::markDestroyed(GameObject& o) {
    if (o.beingDestroyed_) return;
    // Every object under `o` now is queued too, so one that is moved to another parent before the
    // frame ends still goes (instead of staying marked for ever).
    auto mark = [this](auto& self, GameObject& x) -> void {
        x.beingDestroyed_ = true;
        syncFlight(x);
        destroyQueue_.push_back(&x);
        for (GameObject* c : x.transform_.children_)
            if (!c->beingDestroyed_) self(self, *c);
    };
    mark(mark, o);
}

GameObject* World::find(std::string_view name) const {
    for (GameObject* o : objects_)
        if (o->activeInHierarchy_ && !o->beingDestroyed_ && o->name_ == name) return o;
    return nullptr;
}

GameObject* World::findIncludingInactive(std::string_view name) const {
    for (GameObject* o : objects_)
        if (!o->template_ && !o->beingDestroyed_ && o->name_ == name) return o;
    return nullptr;
}

std::vector<GameObject*> World::sceneObjects() const {
    std::vector<GameObject*> out;
    for (GameObject* o : objects_)
        if (!o->template_) out.push_back(o);
    return out;
}

std::vector<GameObject*> World::roots() const {
    std::vector<GameObject*> out;
    for (GameObject* o : objects_)
        if (!o->template_ && !o->transform_.parent_) out.push_back(o);
    return out;
}

int World::cloneCount(std::string_view templateName) const {
    auto it = cloneCounts_.find(templateName);
    return it == cloneCounts_.end() ? 0 : it->second;
}

void World::attached(Component& c) {
    GameObject& o = *c.object_;
    Impl& m = *impl_;
    uint32_t row = FlightTable::none;
    if (Flight* f = c.asFlight(); f && f->flies() && !o.transform_.inFlight_) { // else it updates itself
        row = m.flights.add(*f, o.transform_);
        f->flightRow_ = row;
        o.transform_.inFlight_ = true;
        o.transform_.flightRow_ = row;
        syncFlight(o);
        m.shapes.flightMade(o, row); // colliders it got before its flight read their position from the row
    }
    const void* kind = nullptr;
    if (UpdateRunner runner = c.updateRunner(kind)) {
        updatersUnchangedBefore_ = std::min(updatersUnchangedBefore_, updaters_.size());
        updaters_.push_back(UpdateEntry{&c, kind, runner, row});
    }
    if (Collider2D* col = c.asCollider()) m.shapes.add(*col);
    if (auto* body = GameObject::as<Rigidbody2D>(&c)) m.bodies.push_back(body);
    if (o.activeInHierarchy_ && !building_) wakeComponent(c);
}

void World::syncFlight(GameObject& o) {
    if (o.transform_.inFlight_)
        impl_->flights.setLive(o.transform_.flightRow_, o.activeInHierarchy_ && !o.beingDestroyed_);
}

void World::setListenerVolume(float v) {
    listenerVolume_ = std::clamp(v, 0.0f, 1.0f);
    audio().setMasterVolume(listenerVolume_);
}

void World::setGroupVolumes(float music, float effects) {
    musicVolume_ = std::clamp(music, 0.0f, 1.0f);
    effectsVolume_ = std::clamp(effects, 0.0f, 1.0f);
    audio().setGroupVolumes(musicVolume_, effectsVolume_);
}

void World::post(std::function<void()> task) {
    std::lock_guard lock(impl_->mailbox->mutex);
    impl_->mailbox->tasks.push_back(std::move(task));
}

void World::runPosted() {
    {
        std::lock_guard lock(impl_->mailbox->mutex);
        Mailbox& box = *impl_->mailbox;
        if (box.tasks.empty() && box.answers.empty()) return;
        impl_->runningPosted.swap(box.tasks);
        impl_->runningPosted.insert(impl_->runningPosted.end(), std::make_move_iterator(box.answers.begin()),
                                    std::make_move_iterator(box.answers.end()));
        box.answers.clear();
    }
    for (auto& t : impl_->runningPosted) t();
    impl_->runningPosted.clear();
}

// ---------------------------------------------------------------- the frame

void World::step(double frameSeconds) {
    currentWorld = this;
    if (frameSeconds < 0) frameSeconds = 0;
    time_.frameCount += 1;
    time_.unscaledDeltaTime = float(frameSeconds);
    time_.deltaTime = float(frameSeconds * double(time_.timeScale));
    time_.time += double(time_.deltaTime);
    time_.unscaledTime += frameSeconds;

    runPosted();
    phaseContacts();
    phaseStart();
    phaseUpdate();
    phaseTweens();
    phaseTimers();
    phaseSequences(false);
    if (services_.renderer) services_.renderer->render(*this);
    phaseSequences(true);
    phaseDestroys();
    phaseSceneLoad();
    // Store writes that no one saved go to disk soon all the same, so a kill cannot lose them
    // for longer than a save would (a flag test when nothing changed).
    services_.prefs->save();
}

void World::phaseContacts() {
    Impl& m = *impl_;
    m.shapes.refresh(m.flights);
    m.shapes.findNewPairs(m.flights);
    deliverContacts();
    moveBodies();
}

void World::deliverContacts() {
    for (auto [a, b] : impl_->shapes.enters()) {
        GameObject& oa = a->object();
        GameObject& ob = b->object();
        // An object destroyed or hidden by an earlier contact of this frame gets no new one.
        if (oa.beingDestroyed_ || ob.beingDestroyed_ || !oa.activeInHierarchy_ || !ob.activeInHierarchy_)
            continue;
        for (size_t i = 0; i < oa.components_.size(); ++i)
            if (oa.components_[i]->awoken_) oa.components_[i]->onTriggerEnter2D(*b);
        for (size_t i = 0; i < ob.components_.size(); ++i)
            if (ob.components_[i]->awoken_) ob.components_[i]->onTriggerEnter2D(*a);
    }
}

void World::moveBodies() {
    const float dt = time_.deltaTime;
    for (Rigidbody2D* body : impl_->bodies) {
        GameObject& o = body->object();
        if (!o.activeInHierarchy_ || o.beingDestroyed_ || body->velocity == Vec2{0, 0}) continue;
        o.transform_.translate(Vec3{body->velocity * dt, 0}, Space::World);
    }
}

void World::phaseStart() {
    const size_t n = startQueue_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = startQueue_[i];
        if (!c) continue;
        c->queuedForStart_ = false;
        if (c->removed_ || c->started_) continue;
        if (!c->object_->activeInHierarchy_ || c->object_->beingDestroyed_)
            continue; // re-queued on activation
        c->started_ = true;
        if (c->object_->transform_.inFlight_)
            if (Flight* f = c->asFlight(); f && f->flightRow_ != FlightTable::none)
                impl_->flights.started(f->flightRow_);
        c->start();
    }
    startQueue_.erase(startQueue_.begin(), startQueue_.begin() + std::ptrdiff_t(n));
}

void World::phaseUpdate() {
    // Components made during the pass wait for the next frame.
    const size_t unchangedBefore = updatersUnchangedBefore_;
    updatersUnchangedBefore_ = std::numeric_limits<size_t>::max(); // what the pass adds changes it again
    runUpdateList(updaters_, updaters_.size(), unchangedBefore, impl_->updateRuns);
}

void World::addTween(Ref<GameObject> target, int axis, float to, float duration) {
    GameObject* o = target.get();
    if (!o) return;
    float from = axis == 1 ? o->transform_.position().y : o->transform_.localPosition().x;
    tweens_.push_back(Tween{target, axis, from, to, duration, 0});
}

void World::phaseTweens() {
    for (Tween& t : tweens_) {
        GameObject* o = t.target.get();
        if (!o) {
            t.duration = -1;
            continue;
        }
        t.elapsed += time_.deltaTime;
        float k = t.duration <= 0 ? 1.0f : std::clamp(t.elapsed / t.duration, 0.0f, 1.0f);
        float eased = k * k * (3 - 2 * k);
        float v = t.from + (t.to - t.from) * eased;
        if (t.axis == 1) {
            Vec3 p = o->transform_.position();
            p.y = v;
            o->transform_.setPosition(p);
        } else {
            Vec3 p = o->transform_.localPosition();
            p.x = v;
            o->transform_.setLocalPosition(p);
        }
        if (k >= 1) t.duration = -1;
    }
    std::erase_if(tweens_, [](const Tween& t) { return t.duration < 0; });
}

void World::phaseTimers() { impl_->timers.fire(time_.time); }

void World::startSequence(Component& owner, Sequence sequence) {
    Sequence::Handle h = sequence.release();
    if (!h) return;
    World* previous = currentWorld;
    currentWorld = this;
    sequences_.push_back(RunningSequence{Ref<Component>(owner), h});
    const size_t index = sequences_.size() - 1;
    h.resume();
    if (h.done()) {
        h.destroy();
        sequences_[index].handle = {};
    }
    currentWorld = previous ? previous : this;
}

void World::phaseSequences(bool endOfFrame) {
    const size_t n = sequences_.size();
    const double now = time_.time + dueSlack;
    for (size_t i = 0; i < n; ++i) {
        Sequence::Handle h = sequences_[i].handle;
        if (!h) continue;
        Component* owner = sequences_[i].owner.get();
        if (!owner) {
            h.destroy();
            sequences_[i].handle = {};
            continue;
        }
        if (owner->object_->beingDestroyed_) continue;
        Wait& w = h.promise().wait;
        bool ready = false;
        switch (w.kind) {
        case Wait::Kind::None:
            ready = !endOfFrame;
            break;
        case Wait::Kind::Seconds:
            ready = !endOfFrame && w.due <= now;
            break;
        case Wait::Kind::NextFrame:
            ready = !endOfFrame && time_.frameCount > w.afterFrame;
            break;
        case Wait::Kind::EndOfFrame:
            ready = endOfFrame;
            break;
        case Wait::Kind::Until:
            ready = !endOfFrame && w.condition && w.condition();
            break;
        }
        if (!ready) continue;
        w = Wait{};
        h.resume();
        if (h.done()) {
            h.destroy();
            sequences_[i].handle = {};
        }
    }
    std::erase_if(sequences_, [](const RunningSequence& s) { return !s.handle; });
}

void World::phaseDestroys() {
    if (!delayedDestroys_.empty()) {
        const double now = time_.time + dueSlack;
        for (auto& d : delayedDestroys_)
            if (d.due <= now) {
                if (GameObject* o = d.target.get()) markDestroyed(*o);
                d.target = {};
            }
        std::erase_if(delayedDestroys_, [](const DelayedDestroy& d) { return !d.target.alive(); });
    }
    if (destroyQueue_.empty()) return;
    // onDestroy hooks may destroy more: keep going until the queue is empty. Hooks may also add
    // components or children to an object being visited, so the loops go by index.
    while (!destroyQueue_.empty()) {
        destroyBatch_.swap(destroyQueue_); // both keep their buffers: no allocation per frame
        for (GameObject* root : destroyBatch_) {
            if (root->removed_) continue;
            auto visit = [&](auto& self, GameObject& o) -> void {
                if (o.removed_) return;
                o.removed_ = true;
                if (observer && !o.template_) observer->destroyed(o);
                // An object that goes while active is first disabled, as when it is deactivated.
                const bool wasActive = o.activeInHierarchy_;
                for (size_t i = 0; i < o.components_.size(); ++i) {
                    Component& c = *o.components_[i];
                    if (wasActive && c.awoken_ && !c.removed_) c.onDisable();
                }
                for (size_t i = 0; i < o.components_.size(); ++i) {
                    Component& c = *o.components_[i];
                    if (c.awoken_ && !c.removed_) c.onDestroy();
                    if (!c.removed_)
                        if (const Collider2D* col = c.asCollider()) impl_->shapes.going(*col);
                    c.removed_ = true;
                }
                for (size_t i = 0; i < o.transform_.children_.size(); ++i)
                    self(self, *o.transform_.children_[i]);
                if (o.transform_.inFlight_) impl_->flights.release(o.transform_.flightRow_);
                graveyard_.push_back(&o);
            };
            visit(visit, *root);
            if (GameObject* p = root->transform_.parent_; p && !p->removed_) p->transform_.disown(root);
        }
        destroyBatch_.clear();
    }
    // End the sequences of removed components, then drop everything removed from the lists.
    for (RunningSequence& s : sequences_) {
        Component* owner = s.owner.get();
        if (s.handle && (!owner || owner->removed_)) {
            s.handle.destroy();
            s.handle = {};
        }
    }
    std::erase_if(sequences_, [](const RunningSequence& s) { return !s.handle; });
    auto removed = [](const UpdateEntry& e) { return e.component->removed_; };
    if (auto gone = std::find_if(updaters_.begin(), updaters_.end(), removed); gone != updaters_.end()) {
        updatersUnchangedBefore_ = std::min(updatersUnchangedBefore_, size_t(gone - updaters_.begin()));
        updaters_.erase(std::remove_if(gone, updaters_.end(), removed), updaters_.end());
    }
    impl_->shapes.removeGone(impl_->flights);
    impl_->flights.packIfSparse(updaters_);
    std::erase_if(impl_->bodies, [](Rigidbody2D* b) { return b->removed_; });
    for (Component*& c : startQueue_)
        if (c && c->removed_) c = nullptr;
    std::erase(startQueue_, nullptr);
    std::erase_if(objects_, [](GameObject* o) { return o->removed_; });
    freeObjects(graveyard_);
    graveyard_.clear();
}

void World::freeObjects(const std::vector<GameObject*>& gone) {
    // Every handle answers gone before any block goes, so a destructor that reads one is safe.
    for (GameObject* o : gone) {
        for (auto& c : o->components_) Slots::release(c->id_);
        Slots::release(o->id_);
    }
    for (GameObject* o : gone) delete o;
}
} // namespace zv
