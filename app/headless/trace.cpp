#include "app/headless/trace.h"

#include "app/headless/json.h"
#include "platform/audio.h"

#include <cerrno>
#include <cstring>

namespace zv::app {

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
    if (world.observer == this) world.observer = nullptr;
    world.log().observer = nullptr;
    world.prefs().onChange = nullptr;
}

bool Trace::close(std::string& error) {
    if (!file_) return true;
    bool ok = std::ferror(file_) == 0;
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

void Trace::begin(const char* event) {
    line_.clear();
    line_ += "{\"ev\":\"";
    line_ += event;
    line_ += "\",\"frame\":";
    line_ += std::to_string(frame_);
    line_ += ",\"time\":";
    appendJsonNumber(line_, double(frame_) / fps_);
}

void Trace::finish() {
    line_ += "}\n";
    if (file_) std::fwrite(line_.data(), 1, line_.size(), file_);
}

namespace {
void member(std::string& line, const char* key) {
    line += ",\"";
    line += key;
    line += "\":";
}
void member(std::string& line, const char* key, std::string_view text) {
    member(line, key);
    appendJsonString(line, text);
}
} // namespace

void Trace::sceneLoaded(const std::string& name) {
    begin("scene");
    member(line_, "name", name);
    finish();
}

void Trace::remember(const GameObject& object, uint64_t id) {
    ids_[object.id().packed()] = id;
    for (const GameObject* child : object.transform().children()) remember(*child, nextId_++);
}

void Trace::cloned(const GameObject& templ, const GameObject& clone) {
    uint64_t id = nextId_++;
    remember(clone, id);
    Vec3 p = clone.transform().position();
    begin("clone");
    member(line_, "template", templ.name());
    member(line_, "name", clone.name());
    member(line_, "id");
    line_ += std::to_string(id);
    member(line_, "x");
    appendJsonNumber(line_, p.x);
    member(line_, "y");
    appendJsonNumber(line_, p.y);
    finish();
}

void Trace::destroyed(const GameObject& object) {
    auto it = ids_.find(object.id().packed());
    if (it == ids_.end()) return; // part of the scene data, not a clone
    uint64_t id = it->second;
    // Forgotten at the next frame: the children, destroyed right after, still look their parent up.
    gone_.push_back(it->first);
    // One line per destroyed clone hierarchy: children that go with their cloned parent are implied.
    const GameObject* parent = object.transform().parent();
    if (parent && parent->isBeingDestroyed() && ids_.count(parent->id().packed())) return;
    begin("destroy");
    member(line_, "name", object.name());
    member(line_, "id");
    line_ += std::to_string(id);
    finish();
}

void Trace::soundPlayed(const AudioSource& source) {
    begin("sound");
    member(line_, "source", source.object().name());
    finish();
}

void Trace::buttonPressed(const GameObject& button) {
    begin("press");
    member(line_, "object", button.name());
    finish();
}

void Trace::logged(Log::Level level, std::string_view text) {
    begin(level == Log::Level::Error ? "error" : "log");
    member(line_, "text", text);
    finish();
}

void Trace::stored(const std::string& key, const std::string& value) {
    begin("store");
    member(line_, "key", key);
    member(line_, "value");
    // The store gives its values as text; numbers go out as JSON numbers, anything else quoted.
    JsonValue parsed;
    std::string why;
    if (parseJson(value, parsed, why) && parsed.isNumber())
        line_ += value;
    else
        appendJsonString(line_, value);
    finish();
}

} // namespace zv::app
