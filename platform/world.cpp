#include "platform/world.h"

#include "platform/broadphase.h"
#include "platform/clone_map.h"
#include "platform/collider_shape.h"
#include "platform/compat.h"
#include "platform/flight.h"
#include "platform/physics2d.h"
#include "platform/slot_pairs.h"
#include "platform/timer_table.h"
#include "platform/update_run.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace zv {

namespace {
World* currentWorld = nullptr;
constexpr double dueSlack = TimerTable::dueSlack; // a wait due at 3 s ends at 2.9999999 s of summed frame times

constexpr uint32_t noRow = ~uint32_t(0);


/// A slot of the shape table: one per collider of the scene, its world shape in `shapes_` at the
/// same index. A root's shape is worked out every frame; one under a parent again only when its
/// transform or the collider changed. The shape of a flying root is kept by its flight: the row
/// follows one collider's shape (`FlightRow::shapeSlot`) and moves it with every step, and the
/// slot is left alone until the collider, the transform or the activity change.
struct ColliderSlot {
    Collider2D* collider = nullptr; ///< nullptr: a free slot
    const GameObject* object = nullptr;
    uint64_t id = 0;           ///< the collider's packed identity
    uint32_t flightRow = noRow; ///< the object's flight row, or none
    bool circle = false;       ///< a `CircleCollider2D` (else a box)
    bool awoken = false;       ///< the collider was seen awoken (it stays so)
    // What the shape of an object under a parent was worked out from.
    bool known = false;       ///< the shape has been worked out, and the collider not changed since
    uint32_t poseVersion = 0; ///< of the object's transform, when it was
};

/// Three coordinates and a fourth that stays 0, as one 16-byte value: a move adds the four lanes
/// at once, each with the sum a single coordinate's add makes (where the machine has no vector
/// registers, the compiler adds them one by one).
using Lanes = float __attribute__((vector_size(16)));
/// The first two of them: a shape's centre or corner.
using Pair = float __attribute__((vector_size(8)));
Lanes lanesOf(Vec3 v) { return Lanes{v.x, v.y, v.z, 0}; }
Vec3 xyzOf(Lanes l) { return Vec3{l[0], l[1], l[2]}; }
// A step writes a shape's centre and corner from the two first lanes, as they lie.
static_assert(sizeof(Vec2) == 2 * sizeof(float) && offsetof(Rect, y) == offsetof(Rect, x) + sizeof(float));

/// A row of the flight table (platform/flight.h): what a frame of flying reads and writes. The
/// position is the object's, kept by every move (the row's own and the transform's).
struct alignas(64) FlightRow {
    static constexpr uint8_t live = 1;    ///< the object is active and not being destroyed
    static constexpr uint8_t started = 2; ///< the component has started
    static constexpr uint8_t due = live | started;
    static constexpr uint8_t underParent = 4; ///< not a root: it moves and is shaped as any child
    static constexpr uint8_t withChildren = 8; ///< its children follow its transform: moved there
    static constexpr uint8_t throughTransform = underParent | withChildren;
    static constexpr uint8_t aim = 16; ///< the step is asked for before the next move
    static constexpr uint8_t following = 32; ///< each step moves the shape of slot `shapeSlot`
    static constexpr uint8_t dueFollowing = due | following; ///< the straight path of a step
    Lanes position{}; ///< the object's, as a root; its transform's may lag (`pending`)
    Lanes step{};     ///< a frame's move in world axes, for the frame time of the world's steps
    Vec2 band{0, 0}; ///< the heights the flight stays in (below, above)
    Pair half{0, 0}; ///< the followed shape's half sizes (its centre is the position)
    uint32_t pending = 0;       ///< moves of the row its transform has not taken yet
    uint32_t shapeSlot = noRow; ///< the collider slot whose shape each step moves, or none
    uint8_t state = aim;
};
static_assert(sizeof(FlightRow) == 64);

/// What the flight table's row points to, beside it: read only off the straight path.
struct FlightLinks {
    Transform* transform = nullptr;
    Flight* flight = nullptr; ///< nullptr: a free row
};

/// A free row of `table` (a new one at the end when none is free), as a fresh `T`.
template <class T> uint32_t takeRow(std::vector<T>& table, std::vector<uint32_t>& free) {
    if (free.empty()) {
        free.push_back(uint32_t(table.size()));
        table.emplace_back();
    }
    const uint32_t row = free.back();
    free.pop_back();
    table[row] = T{};
    return row;
}

/// Tasks posted for the main thread: the world's own (`post`), and the answers from outside that
/// the device hands over. Answers run after the tasks, in the order they came: a task posted
/// from inside a frame (the ad network's pump) and an answer from a network thread then never
/// swap places, whenever the answer happens to come.
struct Mailbox {
    std::mutex mutex;
    std::vector<std::function<void()>> tasks, answers;
};

} // namespace

struct World::Impl {
    Broadphase broadphase_;

    TimerTable timers_;

    std::vector<ColliderSlot> colliderSlots_;
    std::vector<BroadShape> shapes_; ///< layerBit 0: takes no part this frame
    std::vector<uint8_t> followed_;  ///< by slot: 1 while a flight row keeps the shape
    std::vector<uint32_t> freeColliderSlots_;
    std::vector<uint32_t> colliderSlotOf_; ///< by a collider's handle index: its slot, for linking
    UpdateRuns updateRuns_; ///< the runs of `updaters_`
    std::vector<FlightRow> flights_;
    std::vector<FlightLinks> flightLinks_; ///< beside `flights_`
    std::vector<uint32_t> freeFlights_;
    uint32_t flightStepBits_ = bitCast<uint32_t>(std::numeric_limits<float>::quiet_NaN()); ///< the frame time the steps are for

    std::vector<uint32_t> refiled_; ///< slots whose layer bit or mask changed since the broadphase looked

    /// Files slot `slot`'s shape `s` under a layer bit (0: it takes no part) and mask, telling
    /// the broadphase when that changed.
    void file(BroadShape& s, uint32_t slot, uint32_t layerBit, uint32_t mask) {
        if ((s.layerBit != layerBit) | (s.mask != mask)) [[unlikely]] {
            s.layerBit = layerBit;
            s.mask = mask;
            refiled_.push_back(slot);
        }
    }

    /// The row stops moving the shape it followed; the shape table works it out again.
    void stopFollowing(FlightRow& r) {
        if (r.shapeSlot == noRow) return;
        followed_[r.shapeSlot] = 0;
        r.shapeSlot = noRow;
        r.state &= uint8_t(~FlightRow::following);
    }
    std::vector<Rigidbody2D*> bodies_;
    std::vector<ShapePair> pairs_;
    SlotPairs contacts_, previousContacts_; ///< the pairs that overlap, this frame and the last
    std::vector<std::pair<Collider2D*, Collider2D*>> enters_;

    std::shared_ptr<Mailbox> mailbox_ = std::make_shared<Mailbox>();
    std::vector<std::function<void()>> runningPosted_;
};

World* World::current() { return currentWorld; }

namespace detail {
double gameTimeNow() { return currentWorld ? currentWorld->time().time : 0.0; }
uint64_t frameNow() { return currentWorld ? currentWorld->time().frameCount : 0; }
} // namespace detail

World::World(WorldServices services)
    : services_(std::move(services)), random_(services_.seed), impl_(std::make_unique<Impl>()) {
    if (!services_.device || !services_.prefs)
        throw std::invalid_argument(std::string("a world needs ") +
                                    (services_.device ? "a preferences store" : "a device"));
    impl_->broadphase_.sortPairs = false; // contacts go out in the order the pairs are found
    if (!services_.audio) services_.audio = std::make_shared<SilentAudio>();
    std::weak_ptr<Mailbox> box = impl_->mailbox_;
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
    impl_->previousContacts_.clear();
    impl_->timers_.clear();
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
        root.transform_.parent_ = parent;
        parent->transform_.adopt(&root);
        root.transform_.poseChanged();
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

void World::registerCollider(Collider2D& c) {
    Impl& m = *impl_;
    const uint32_t slot = takeRow(m.colliderSlots_, m.freeColliderSlots_);
    if (m.shapes_.size() <= slot) {
        m.shapes_.resize(size_t(slot) + 1);
        m.followed_.resize((size_t(slot) + 8) / 8 * 8); // whole words of eight, for the shape table
    }
    ColliderSlot& s = m.colliderSlots_[slot];
    s.collider = &c;
    s.object = c.object_;
    s.id = c.id_.packed();
    s.circle = dynamic_cast<const CircleCollider2D*>(&c) != nullptr;
    const Transform& t = c.object_->transform_;
    if (t.inFlight_) s.flightRow = t.flightRow_;
    m.file(m.shapes_[slot], slot, 0, m.shapes_[slot].mask);
    m.followed_[slot] = 0;
    if (m.colliderSlotOf_.size() <= c.id_.index) m.colliderSlotOf_.resize(size_t(c.id_.index) + 1, noRow);
    m.colliderSlotOf_[c.id_.index] = slot;
}

void World::colliderChanged(const Collider2D& c) {
    Impl& m = *impl_;
    if (c.id_.index >= m.colliderSlotOf_.size()) return; // not in the scene (a template's)
    const uint32_t slot = m.colliderSlotOf_[c.id_.index];
    if (slot == noRow || m.colliderSlots_[slot].collider != &c) return;
    ColliderSlot& s = m.colliderSlots_[slot];
    s.known = false;
    if (m.followed_[slot]) m.stopFollowing(m.flights_[s.flightRow]);
}

uint32_t World::registerFlight(Component& c) {
    Flight* f = c.asFlight();
    GameObject& o = *c.object_;
    if (!f || !f->flies() || o.transform_.inFlight_) return noRow; // it updates itself
    Impl& m = *impl_;
    const uint32_t row = takeRow(m.flights_, m.freeFlights_);
    if (m.flightLinks_.size() < m.flights_.size()) m.flightLinks_.resize(m.flights_.size());
    m.flightLinks_[row] = FlightLinks{&o.transform_, f};
    FlightRow& r = m.flights_[row];
    r.position = lanesOf(o.transform_.localPosition_);
    if (o.transform_.parent_) r.state |= FlightRow::underParent;
    if (o.transform_.hasChildren_) r.state |= FlightRow::withChildren;
    f->flightRow_ = row;
    o.transform_.inFlight_ = true;
    o.transform_.flightRow_ = row;
    syncFlight(o);
    // Colliders the object got before its flight read their position from the row from now on.
    for (auto& other : o.components_)
        if (Collider2D* col = other->asCollider())
            if (col->id_.index < m.colliderSlotOf_.size())
                if (const uint32_t slot = m.colliderSlotOf_[col->id_.index];
                    slot != noRow && m.colliderSlots_[slot].collider == col)
                    m.colliderSlots_[slot].flightRow = row;
    return row;
}

void World::syncFlight(GameObject& o) {
    if (!o.transform_.inFlight_) return;
    Impl& m = *impl_;
    FlightRow& r = m.flights_[o.transform_.flightRow_];
    const bool live = o.activeInHierarchy_ && !o.beingDestroyed_;
    if (live == bool(r.state & FlightRow::live)) return;
    if (live) r.state |= FlightRow::aim; // aimed again
    r.state = uint8_t((r.state & ~FlightRow::live) | (live ? FlightRow::live : 0));
    m.stopFollowing(r); // it takes part, or no longer
}

void World::flightMoved(const Transform& t) {
    Impl& m = *impl_;
    FlightRow& r = m.flights_[t.flightRow_];
    // Whoever writes the position takes the row's moves first; one that turns, scales, parents or
    // adopts does not, and the row's place is then the true one.
    pullFlight(t);
    r.position = lanesOf(t.localPosition_);
    r.state = uint8_t((r.state & ~FlightRow::throughTransform) | (t.parent_ ? FlightRow::underParent : 0) |
                      (t.hasChildren_ ? FlightRow::withChildren : 0));
    m.stopFollowing(r); // it may have turned or scaled: the shape is worked out again
}

void World::pullFlight(const Transform& t) {
    FlightRow& r = impl_->flights_[t.flightRow_];
    if (r.pending == 0) return;
    t.localPosition_ = xyzOf(r.position);
    t.poseVersion_ += r.pending;
    r.pending = 0;
}

void World::reaimFlight(const Flight& f) {
    if (f.flightRow_ != noRow) impl_->flights_[f.flightRow_].state |= FlightRow::aim;
}

void World::flyRun(const UpdateRun& run) {
    Impl& m = *impl_;
    const float dt = time_.deltaTime;
    if (const uint32_t dtBits = bitCast<uint32_t>(dt); dtBits != m.flightStepBits_) [[unlikely]] {
        // Steps are worked out for one frame time: every flight asks for its step again.
        for (FlightRow& r : m.flights_) r.state |= FlightRow::aim;
        m.flightStepBits_ = dtBits;
    }
    const std::vector<UpdateEntry>& list = *run.list_;
    const size_t begin = run.begin_, end = run.end_;
    // Plain pointers into the tables, so that the writes to the rows and shapes do not make the
    // loop read them again; only a component's own update (which may make objects) moves the tables.
    const UpdateEntry* entry = list.data() + begin;
    const UpdateEntry* last = list.data() + end;
    FlightRow* rows = m.flights_.data();
    BroadShape* shapes = m.shapes_.data();
    // A root without children: the row alone moves; its transform takes the moves when it is next
    // read or written (each counts as a change of its pose). A flight that ends outside its band
    // is destroyed.
    auto land = [this, &m](FlightRow& r, uint32_t row, Lanes at) {
        r.position = at;
        ++r.pending;
        if (const float y = at[1]; y < r.band.x || y > r.band.y) [[unlikely]]
            markDestroyed(*m.flightLinks_[row].transform->object_);
    };
    for (; entry != last; ++entry) {
        const uint32_t row = entry->flightRow;
        if (row == noRow) {
            const size_t i = size_t(entry - list.data());
            if (Component* c = run.ready(i - begin)) c->update();
            entry = list.data() + i;
            last = list.data() + end;
            rows = m.flights_.data();
            shapes = m.shapes_.data();
            continue;
        }
        FlightRow& r = rows[row];
        if (r.state != FlightRow::dueFollowing) [[unlikely]] {
            if ((r.state & FlightRow::due) != FlightRow::due) continue;
            const FlightLinks& links = m.flightLinks_[row];
            if (r.state & FlightRow::aim) { // aimed, or the frame time changed
                r.step = lanesOf(links.flight->flightStep(dt));
                r.band = links.flight->flightBand();
                r.state &= uint8_t(~FlightRow::aim);
            }
            if (r.state & FlightRow::throughTransform) {
                Transform& t = *links.transform;
                t.setPosition(t.position() + xyzOf(r.step));
                if (const float y = t.position().y; y < r.band.x || y > r.band.y) [[unlikely]]
                    markDestroyed(*t.object_);
                continue;
            }
            if (!(r.state & FlightRow::following)) {
                land(r, row, r.position + r.step);
                continue;
            }
        }
        // The shape the row follows moves with it, with the sums the shape table makes
        // (`placeCenter` of a shape centred on the position).
        const Lanes at = r.position + r.step;
        const Pair center = __builtin_shufflevector(at, at, 0, 1);
        const Pair corner = center - r.half;
        BroadShape& s = shapes[r.shapeSlot];
        std::memcpy(&s.center, &center, sizeof center);
        std::memcpy(&s.box.x, &corner, sizeof corner); // x, y
        land(r, row, at);
    }
}

void World::registerBody(Rigidbody2D& b) { impl_->bodies_.push_back(&b); }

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
    std::lock_guard lock(impl_->mailbox_->mutex);
    impl_->mailbox_->tasks.push_back(std::move(task));
}

void World::runPosted() {
    {
        std::lock_guard lock(impl_->mailbox_->mutex);
        Mailbox& box = *impl_->mailbox_;
        if (box.tasks.empty() && box.answers.empty()) return;
        impl_->runningPosted_.swap(box.tasks);
        impl_->runningPosted_.insert(impl_->runningPosted_.end(),
                                     std::make_move_iterator(box.answers.begin()),
                                     std::make_move_iterator(box.answers.end()));
        box.answers.clear();
    }
    for (auto& t : impl_->runningPosted_) t();
    impl_->runningPosted_.clear();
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
    refreshShapes();
    findNewPairs();
    deliverContacts();
    moveBodies();
}

void World::refreshShapes() {
    Impl& m = *impl_;
    // Work out the shapes of the colliders that take part, except those their flights keep. What
    // decides taking part and the shape is read again every frame for roots; a collider's setters,
    // the transform and the activity say when the others changed.
    const size_t slotCount = m.colliderSlots_.size();
    constexpr size_t lookAhead = 32;
    // Plain pointers into the tables: nothing in this loop resizes them, and the writes to the
    // shapes then need not read them again.
    ColliderSlot* const slots = m.colliderSlots_.data();
    BroadShape* const shapes = m.shapes_.data();
    FlightRow* const flights = m.flights_.data();
    uint8_t* const followed = m.followed_.data();
    constexpr uint64_t allFollowed = 0x0101010101010101u;
    for (size_t i = 0; i < slotCount; ++i) {
        // Followed slots come in long stretches (a pool's bullets): passed eight at a time.
        if (uint64_t eight; i % 8 == 0 && (std::memcpy(&eight, followed + i, 8), eight == allFollowed)) {
            i += 7;
            continue;
        }
        if (followed[i]) continue;
        if (i + lookAhead < slotCount) {
            const ColliderSlot& ahead = slots[i + lookAhead];
            if (const Collider2D* c = ahead.collider) {
                __builtin_prefetch(&c->offset_); // the collider's fields
                if (ahead.flightRow == noRow) __builtin_prefetch(ahead.object); // the object's flags and pose
            }
        }
        ColliderSlot& slot = slots[i];
        BroadShape& s = shapes[i];
        const Collider2D* c = slot.collider;
        if (!c) continue; // free slots keep layerBit 0
        if (slot.flightRow != noRow) {
            FlightRow& r = flights[slot.flightRow];
            if (!(r.state & FlightRow::underParent)) {
                // A flying root: its row's position and flags. The row follows the shape from now
                // on, unless it follows another collider of the object already or the shape's
                // centre is off the position.
                if (!slot.awoken) slot.awoken = c->awoken_;
                if (!(r.state & FlightRow::live) || !slot.awoken) {
                    m.file(s, uint32_t(i), 0, s.mask);
                    continue;
                }
                const Transform& t = slot.object->transform_;
                const ShapeAround a = c->around(t.localRotation_, t.localScale_, slot.circle);
                placeShape(s, a, Vec2{r.position[0], r.position[1]});
                m.file(s, uint32_t(i), 1u << (unsigned(c->layer_) & 31u), c->mask_);
                slot.known = false;
                if (r.shapeSlot == noRow && !a.offset) {
                    r.shapeSlot = uint32_t(i);
                    r.half = Pair{a.half.x, a.half.y};
                    r.state |= FlightRow::following;
                    followed[i] = 1;
                }
                continue;
            }
        }
        const GameObject& o = *slot.object;
        // Being awoken only ever turns on: once the slot saw it, it reads it no more.
        if (!slot.awoken) slot.awoken = c->awoken_;
        if (!o.activeInHierarchy_ || o.beingDestroyed_ || !slot.awoken) {
            m.file(s, uint32_t(i), 0, s.mask);
            continue;
        }
        const Transform& t = o.transform_;
        if (!t.parent_) {
            // A root's shape is a few sums: cheaper than asking whether it changed.
            c->shapeInto(s, t, slot.circle);
            slot.known = false;
        } else if (!slot.known || slot.poseVersion != t.poseVersion_) {
            c->shapeInto(s, t, slot.circle);
            slot.known = true;
            slot.poseVersion = t.poseVersion_;
        }
        m.file(s, uint32_t(i), 1u << (unsigned(c->layer_) & 31u), c->mask_);
    }
}

void World::findNewPairs() {
    Impl& m = *impl_;
    constexpr size_t lookAhead = 32;
    m.broadphase_.findPairs(m.shapes_, m.refiled_, m.pairs_);
    // New contacts: in this frame's pairs and not in the last frame's. They are delivered in the
    // order of the pair list, which follows the world's own collider slots: handle ids depend on
    // what else the process ran before, and must not decide which contact comes first.
    m.contacts_.clear();
    m.enters_.clear();
    const size_t pairCount = m.pairs_.size();
    for (size_t i = 0; i < pairCount; ++i) {
        // The upper slots of a pair list lie all over the table: ask for them a few pairs ahead.
        if (i + lookAhead < pairCount) __builtin_prefetch(&m.colliderSlots_[m.pairs_[i + lookAhead].b]);
        const ShapePair& p = m.pairs_[i];
        const ColliderSlot& a = m.colliderSlots_[p.a];
        const ColliderSlot& b = m.colliderSlots_[p.b];
        if (a.object == b.object) continue;
        m.contacts_.insert(p.b, a.id, b.id);
        if (!m.previousContacts_.contains(p.b, a.id, b.id)) m.enters_.emplace_back(a.collider, b.collider);
    }
    std::swap(m.contacts_, m.previousContacts_);
}

void World::deliverContacts() {
    for (auto [a, b] : impl_->enters_) {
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
    for (Rigidbody2D* body : impl_->bodies_) {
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
            if (Flight* f = c->asFlight(); f && f->flightRow_ != noRow)
                impl_->flights_[f->flightRow_].state |= FlightRow::started;
        c->start();
    }
    startQueue_.erase(startQueue_.begin(), startQueue_.begin() + std::ptrdiff_t(n));
}

void World::phaseUpdate() {
    // Components made during the pass wait for the next frame.
    runUpdateList(updaters_, updaters_.size(), updatersVersion_, impl_->updateRuns_);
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
            o->transform_.pull();
            o->transform_.localPosition_.x = v;
            o->transform_.poseChanged();
        }
        if (k >= 1) t.duration = -1;
    }
    std::erase_if(tweens_, [](const Tween& t) { return t.duration < 0; });
}

void World::startTimer(Component& owner, std::string_view name, double firstDelay, double period) {
    const Operation* op = owner.findOperation(name);
    if (!op) {
        log_.error("No operation '" + std::string(name) + "' on object '" + owner.object().name() +
                   "' for a timer");
        return;
    }
    impl_->timers_.start(owner, *op, time_.time + std::max(0.0, firstDelay), period);
}

void World::cancelTimers(Component& owner, std::string_view name) { impl_->timers_.cancel(owner, name); }

bool World::hasTimer(const Component& owner, std::string_view name) const {
    return impl_->timers_.has(owner, name);
}

void World::phaseTimers() { impl_->timers_.fire(time_.time); }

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
                    c.removed_ = true;
                }
                for (size_t i = 0; i < o.transform_.children_.size(); ++i)
                    self(self, *o.transform_.children_[i]);
                if (o.transform_.inFlight_) {
                    o.transform_.pull(); // it is read after its row is gone
                    impl_->stopFollowing(impl_->flights_[o.transform_.flightRow_]);
                    impl_->flights_[o.transform_.flightRow_] = FlightRow{};
                    impl_->flightLinks_[o.transform_.flightRow_] = FlightLinks{};
                    impl_->freeFlights_.push_back(o.transform_.flightRow_);
                    o.transform_.inFlight_ = false;
                }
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
    if (std::erase_if(updaters_, [](const UpdateEntry& e) { return e.component->removed_; }) != 0)
        ++updatersVersion_;
    for (size_t i = 0; i < impl_->colliderSlots_.size(); ++i)
        if (Collider2D* c = impl_->colliderSlots_[i].collider; c && c->removed_) {
            if (impl_->followed_[i]) impl_->stopFollowing(impl_->flights_[impl_->colliderSlots_[i].flightRow]);
            impl_->colliderSlots_[i] = ColliderSlot{};
            impl_->file(impl_->shapes_[i], uint32_t(i), 0, impl_->shapes_[i].mask);
            impl_->freeColliderSlots_.push_back(uint32_t(i));
        }
    std::erase_if(impl_->bodies_, [](Rigidbody2D* b) { return b->removed_; });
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
