#include "services/prefs.h"

#include "platform/log.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace zv {

// File format (text, one entry a line):
//   zelvora-prefs 1
//   generation <n>
//   i <key> <integer>
//   f <key> <float, 9 significant digits>
//   end <entry count> <crc32 of everything before this line, hex>
// Keys are percent-encoded outside [A-Za-z0-9_.-]. A file without a matching end line is damaged.

namespace {

uint32_t checksum(const std::string& s) {
    return uint32_t(
        ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(s.data()), uInt(s.size())));
}

// The empty key is written as a lone "%" (a literal '%' is always "%25").
std::string encodeKey(const std::string& key) {
    if (key.empty()) return "%";
    std::string out;
    for (unsigned char c : key) {
        if (std::isalnum(c) || c == '_' || c == '.' || c == '-')
            out += char(c);
        else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

bool decodeKey(const std::string& in, std::string& out) {
    out.clear();
    if (in == "%") return true;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        if (i + 2 >= in.size()) return false;
        unsigned v = 0;
        if (std::sscanf(in.c_str() + i + 1, "%2X", &v) != 1) return false;
        out += char(v);
        i += 2;
    }
    return true;
}

uint64_t generationOf(const std::string& text) {
    unsigned long long g = 0;
    size_t at = text.find("\ngeneration ");
    if (at != std::string::npos) std::sscanf(text.c_str() + at + 12, "%llu", &g);
    return g;
}

/// What reading one copy of the store found.
enum class Copy { Absent, Read, Unreadable };

/// A store file is a few kilobytes; anything far larger is not one of ours.
constexpr off_t maxStoreBytes = 16 << 20;

/// Reads `file` whole. Absent means there is no such file (or no such folder); Unreadable means
/// something is there but cannot be read as a file, with `why` saying what.
Copy readCopy(const std::string& file, std::string& out, std::string& why) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return Copy::Absent;
        why = std::strerror(errno);
        return Copy::Unreadable;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? "a folder is in its place" : "not a regular file";
        ::close(fd);
        return Copy::Unreadable;
    }
    out.clear();
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            ::close(fd);
            return Copy::Unreadable;
        }
        if (n == 0) break;
        out.append(buf, size_t(n));
        if (off_t(out.size()) > maxStoreBytes) break; // parse reports it as damaged
    }
    ::close(fd);
    return Copy::Read;
}

bool writeDurably(const std::string& file, const std::string& text, const FilePreferences::FaultHook& fault) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    if (fault && !fault("write")) {
        ::close(fd);
        return false;
    }
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += size_t(n);
    }
    bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

void syncDirectory(const std::string& file) {
    const std::string dir = std::filesystem::path(file).parent_path().string();
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::string FilePreferences::serialize(const std::map<std::string, Value>& values) {
    std::string body = "zelvora-prefs 1\n";
    body += "generation 0\n"; // patched by the writer
    char buf[64];
    for (const auto& [key, v] : values) {
        if (const int32_t* i = std::get_if<int32_t>(&v)) {
            std::snprintf(buf, sizeof buf, " %" PRId32 "\n", *i);
            body += "i " + encodeKey(key) + buf;
        } else {
            std::snprintf(buf, sizeof buf, " %.9g\n", double(std::get<float>(v)));
            body += "f " + encodeKey(key) + buf;
        }
    }
    return body;
}

bool FilePreferences::parse(const std::string& text, std::map<std::string, Value>& out, std::string& why) {
    out.clear();
    if (text.size() > size_t(maxStoreBytes)) {
        why = "far too large for a preferences file";
        return false;
    }
    if (text.rfind("zelvora-prefs 1\n", 0) != 0) {
        why = "not a preferences file";
        return false;
    }
    size_t endAt = text.rfind("end ");
    if (endAt == std::string::npos || (endAt > 0 && text[endAt - 1] != '\n')) {
        why = "the file is cut short";
        return false;
    }
    unsigned long count = 0;
    unsigned crc = 0;
    if (std::sscanf(text.c_str() + endAt, "end %lu %x", &count, &crc) != 2) {
        why = "the closing line is unreadable";
        return false;
    }
    std::string body = text.substr(0, endAt);
    if (checksum(body) != crc) {
        why = "the checksum does not match";
        return false;
    }
    std::istringstream in(body);
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        if (line.rfind("generation ", 0) == 0) continue;
        std::istringstream ls(line);
        std::string kind, encoded, value, key;
        if (!(ls >> kind >> encoded >> value) || !decodeKey(encoded, key)) {
            why = "an entry is unreadable";
            return false;
        }
        char* endp = nullptr;
        errno = 0;
        if (kind == "i") {
            long long v = std::strtoll(value.c_str(), &endp, 10);
            if (*endp || errno || v < INT32_MIN || v > INT32_MAX) {
                why = "an integer is unreadable";
                return false;
            }
            out[key] = int32_t(v);
        } else if (kind == "f") {
            float v = std::strtof(value.c_str(), &endp);
            if (*endp) {
                why = "a float is unreadable";
                return false;
            }
            out[key] = v;
        } else {
            why = "an entry has an unknown kind";
            return false;
        }
    }
    if (out.size() != count) {
        why = "entries are missing";
        return false;
    }
    return true;
}

FilePreferences::FilePreferences(std::string path, Log* log, FaultHook fault)
    : path_(std::move(path)), log_(log), fault_(std::move(fault)) {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    load();
    writer_ = std::thread([this] { writerLoop(); });
}

void FilePreferences::load() {
    // The newest valid of the file, the one being written and the previous one wins.
    struct Candidate {
        std::string file;
        std::map<std::string, Value> values;
        uint64_t generation = 0;
        bool ok = false;
    };
    Candidate best;
    bool mainValid = false, mainDamaged = false;
    std::vector<std::pair<std::string, std::string>> damaged, unreadable; // file, why
    for (const std::string& file : {path_, path_ + ".tmp", path_ + ".bak"}) {
        std::string text, why;
        const Copy copy = readCopy(file, text, why);
        if (copy == Copy::Absent) continue;
        if (copy == Copy::Unreadable) {
            unreadable.emplace_back(file, why);
            continue;
        }
        Candidate c;
        c.file = file;
        c.ok = parse(text, c.values, why);
        if (!c.ok) {
            damaged.emplace_back(file, why);
            if (file == path_) mainDamaged = true;
            continue;
        }
        if (file == path_) mainValid = true;
        c.generation = generationOf(text);
        if (!best.ok || c.generation > best.generation) best = std::move(c);
    }
    const std::string outcome = best.ok ? "using the last good copy" : "no good copy left, starting empty";
    if (log_) {
        for (const auto& [file, why] : damaged)
            log_->error("Preferences file " + file + " is damaged (" + why + "); " + outcome);
        for (const auto& [file, why] : unreadable)
            log_->error("Preferences file " + file + " cannot be read (" + why +
                        "); progress will not be saved in this run, so that nothing is lost");
    }
    readOnly_ = !unreadable.empty();
    if (best.ok) {
        values_ = std::move(best.values);
        durableGeneration_ = writtenGeneration_ = handedGeneration_ = best.generation;
    }
    // A damaged file is not worth keeping as the backup: the next write leaves the backup alone.
    mainGood_ = !mainDamaged;
    if (best.ok && best.file == path_ + ".tmp" && !readOnly_) recoverNewCopy(mainValid);
}

void FilePreferences::recoverNewCopy(bool mainValid) {
    // The next write truncates ".tmp" first; until its rename the newest state would live only in
    // memory. Put it in place now, the older file becoming the backup as a write would leave it.
    const std::string tmp = path_ + ".tmp", bak = path_ + ".bak";
    bool ok = !fault_ || fault_("recover");
    if (ok && mainValid) ok = ::rename(path_.c_str(), bak.c_str()) == 0;
    if (ok) ok = ::rename(tmp.c_str(), path_.c_str()) == 0;
    if (ok) {
        syncDirectory(path_);
        mainGood_ = true;
        return;
    }
    readOnly_ = true;
    if (log_)
        log_->error("Preferences file " + tmp + " could not be moved into place (" + std::strerror(errno) +
                    "); progress will not be saved in this run, so that nothing is lost");
}

FilePreferences::~FilePreferences() {
    if (path_.empty()) return;
    log_ = nullptr; // the log may already be gone (a world's log outlives its store only until then)
    flush();
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    writer_.join();
}

int FilePreferences::getInt(const std::string& key, int fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (const int32_t* v = std::get_if<int32_t>(&it->second)) return *v;
    return fallback;
}

float FilePreferences::getFloat(const std::string& key, float fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (const float* v = std::get_if<float>(&it->second)) return *v;
    return fallback;
}

bool FilePreferences::hasKey(const std::string& key) const { return values_.count(key) != 0; }

void FilePreferences::set(const std::string& key, Value v) {
    auto it = values_.find(key);
    if (it != values_.end() && it->second == v) return;
    values_[key] = v;
    dirty_ = true;
    changed_ = true;
    if (onChange) {
        char buf[32];
        if (const int32_t* i = std::get_if<int32_t>(&v))
            std::snprintf(buf, sizeof buf, "%" PRId32, *i);
        else
            std::snprintf(buf, sizeof buf, "%.9g", double(std::get<float>(v)));
        onChange(key, buf);
    }
}

void FilePreferences::setInt(const std::string& key, int value) { set(key, int32_t(value)); }
void FilePreferences::setFloat(const std::string& key, float value) { set(key, value); }

void FilePreferences::save() {
    if (!dirty_ && !retry_.load(std::memory_order_relaxed)) return;
    dirty_ = false;
    retry_.store(false, std::memory_order_relaxed);
    if (path_.empty() || readOnly_) return;
    std::string snapshot = serialize(values_);
    {
        std::lock_guard lock(mutex_);
        reportWriteFailure();
        pending_ = std::move(snapshot);
        pendingGeneration_ = ++handedGeneration_;
    }
    wake_.notify_one();
}

void FilePreferences::flush() {
    if (path_.empty()) return;
    if (dirty_) save();
    std::unique_lock lock(mutex_);
    flushing_ = true;
    wake_.notify_one();
    written_.wait(lock, [&] { return writtenGeneration_ >= handedGeneration_; });
    flushing_ = false;
    reportWriteFailure();
}

void FilePreferences::reportWriteFailure() {
    if (!failed_.load(std::memory_order_relaxed) || failureReported_ || !log_) return;
    log_->error("Preferences could not be written to " + path_);
    failureReported_ = true;
}

uint64_t FilePreferences::durableGeneration() const {
    std::lock_guard lock(mutex_);
    return durableGeneration_;
}

bool FilePreferences::allSaved() const {
    if (path_.empty()) return true;
    if (readOnly_) return !changed_;
    std::lock_guard lock(mutex_);
    return !dirty_ && !failed_.load(std::memory_order_relaxed) && durableGeneration_ == handedGeneration_;
}

void FilePreferences::writerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || pendingGeneration_ > writtenGeneration_; });
        if (pendingGeneration_ <= writtenGeneration_) {
            if (stop_) return;
            continue;
        }
        // Gather changes for a moment unless someone waits for them.
        wake_.wait_for(lock, std::chrono::milliseconds(100), [&] { return stop_ || flushing_; });
        std::string text = std::move(pending_);
        uint64_t generation = pendingGeneration_;
        lock.unlock();

        size_t at = text.find("\ngeneration 0\n");
        if (at != std::string::npos)
            text.replace(at, 14, "\ngeneration " + std::to_string(generation) + "\n");
        size_t entries = 0;
        for (size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1))
            if (i + 2 < text.size() && (text[i + 1] == 'i' || text[i + 1] == 'f') && text[i + 2] == ' ')
                ++entries;
        char closing[64];
        std::snprintf(closing, sizeof closing, "end %zu %08x\n", entries, checksum(text));
        text += closing;

        const std::string tmp = path_ + ".tmp", bak = path_ + ".bak";
        bool ok = writeDurably(tmp, text, fault_);
        if (ok) {
            // Until the new copy is in place, a kill leaves the old file (or, between the two
            // renames, the backup and the complete new copy): loading picks the newest valid one.
            std::error_code ec;
            if (mainGood_ && std::filesystem::exists(path_, ec) && (!fault_ || fault_("backup")))
                std::filesystem::rename(path_, bak, ec);
            ok = (!fault_ || fault_("rename")) && ::rename(tmp.c_str(), path_.c_str()) == 0;
            syncDirectory(path_);
        }
        lock.lock();
        // A failed write is not durable; flush does not wait for it, and the next save tries again
        // with everything (and says so in the log).
        writtenGeneration_ = generation;
        if (ok) {
            durableGeneration_ = generation;
            mainGood_ = true;
            failed_.store(false, std::memory_order_relaxed);
            failureReported_ = false;
        } else {
            failed_.store(true, std::memory_order_relaxed);
            retry_.store(true, std::memory_order_relaxed);
        }
        written_.notify_all();
    }
}

} // namespace zv
