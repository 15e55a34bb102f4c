/*
 * Turns world events, log lines and store changes into JSON lines in a buffered file. Each handler
 * starts a line with `begin`, adds its fields and passes it to `finish`, which drops it when no
 * file is open. Cloned objects get run ids, so a destroy line can be matched to its clone line.
 * The installed callbacks point to this object, so `detach` has to run before it is destroyed.
 */
#include "app/headless/trace.h"

#include "app/headless/json.h"
#include "platform/audio.h"

#include <cerrno>
#include <cstring>

namespace zv::app {

// Closes a file left open, but a write error found here goes unreported; `close` is the way to
// learn of one.
Trace::~Trace() {
    if (file_) std::fclose(file_);
}

bool Trace::open(const std::string& path, std::string& error) {
    path_ = path;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error = path + ": cannot write the trace (" + std::strerror(errno) + ")";
        return false;
    }
    // A 64 KiB buffer spares a disk write per line. `setvbuf` has to come before any other
    // operation on the stream.
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
    return true;
}

void Trace::attach(World& world) {
    world.observer = this;
    world.log().observer = [this](Log::Level level, std::string_view text) { logged(level, text); };
}

void Trace::watch(Preferences& store) {
    store.onChange = [this](const std::string& key, const std::string& value) { stored(key, value); };
}

void Trace::detach(World& world) {
    // Another observer that has taken this one's place is left alone, whereas the log and store
    // callbacks are cleared whoever set them.
    if (world.observer == this) world.observer = nullptr;
    world.log().observer = nullptr;
    world.prefs().onChange = nullptr;
}

bool Trace::close(std::string& error) {
    if (!file_) return true;
    bool ok = std::ferror(file_) == 0;
    // `ferror` covers earlier writes, `fclose` the last buffered ones. `fclose` stands first in
    // the condition so that the file is closed even after an earlier error.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (!ok) error = path_ + ": writing the trace failed";
    return ok;
}

void Trace::setFrame(int64_t frame) {
    frame_ = frame;
    for (uint64_t key : gone_) ids_.erase(key);
    gone_.clear();
}

JsonObject Trace::begin(const char* event) const {
    JsonObject line;
    // Time follows from the frame number alone: frame 90 at 60 fps is 1.5.
    line.add("ev", event).add("frame", frame_).add("time", double(frame_) / fps_);
    return line;
}

void Trace::finish(const JsonObject& line) {
    if (!file_) return;
    std::string text = line.text();
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), file_);
}

void Trace::sceneLoaded(const std::string& name) { finish(begin("scene").add("name", name)); }

void Trace::remember(const GameObject& object, uint64_t id) {
    ids_[object.id().packed()] = id;
    // Children are numbered depth first after their parent. A clone with two children takes ids 1
    // to 3, so the next clone line shows 4.
    for (const GameObject* child : object.transform().children()) remember(*child, nextId_++);
}

void Trace::cloned(const GameObject& templ, const GameObject& clone) {
    uint64_t id = nextId_++;
    remember(clone, id);
    Vec3 p = clone.transform().position();
    finish(begin("clone")
               .add("template", templ.name())
               .add("name", clone.name())
               .add("id", id)
               .add("x", p.x)
               .add("y", p.y));
}

void Trace::destroyed(const GameObject& object) {
    auto it = ids_.find(object.id().packed());
    if (it == ids_.end()) return; // part of the scene data, not a clone
    uint64_t id = it->second;
    // Forgotten at the next frame: the children, destroyed right after, still look their parent up.
    gone_.push_back(it->first);
    // One line per destroyed clone hierarchy: children that go with their cloned parent are implied.
    const GameObject* parent = object.transform().parent();
    // A child destroyed on its own still gets a line, and so does a clone under a dying scene
    // object, because that parent has no id.
    if (parent && parent->isBeingDestroyed() && ids_.count(parent->id().packed())) return;
    finish(begin("destroy").add("name", object.name()).add("id", id));
}

void Trace::soundPlayed(const AudioSource& source) {
    finish(begin("sound").add("source", source.object().name()));
}

void Trace::buttonPressed(const GameObject& button) { finish(begin("press").add("object", button.name())); }

void Trace::logged(Log::Level level, std::string_view text) {
    finish(begin(level == Log::Level::Error ? "error" : "log").add("text", text));
}

void Trace::stored(const std::string& key, const std::string& value) {
    JsonObject line = begin("store");
    line.add("key", key);
    // The store gives its values as text; numbers go out as JSON numbers, anything else quoted.
    JsonValue parsed;
    std::string why;
    // A value of 12 is written bare. Text such as true parses as JSON too but is no number, so it
    // is quoted.
    if (parseJson(value, parsed, why) && parsed.isNumber())
        line.addRaw("value", value);
    else
        line.add("value", value);
    finish(line);
}

} // namespace zv::app
