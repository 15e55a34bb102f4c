#include "services/prefs.h"

#include "platform/compat.h"
#include "platform/log.h"

#include <algorithm>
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

/// Whether `text` is what a save leaves when it is cut off while writing: nothing, part of the
/// header, or a file without its whole closing line. The writer puts a copy in place only once it
/// is complete, so such a ".tmp" held nothing that was ever saved.
bool unfinishedWrite(const std::string& text) {
    const std::string_view header = "zelvora-prefs 1\n";
    if (text.size() < header.size()) return header.starts_with(text);
    if (!text.starts_with(header)) return false;
    const size_t endAt = text.rfind("\nend ");
    return endAt == std::string::npos || !text.ends_with('\n');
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
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || (fault && !fault("write"))) { // the player's alone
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

std::atomic<StoreSyncedHook> storeSynced{nullptr};

} // namespace

void setStoreSyncedHook(StoreSyncedHook hook) { storeSynced.store(hook); }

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

FilePreferences::FilePreferences(std::string path, Log* log, FaultHook fault, Writer writer)
    : path_(std::move(path)), log_(log), fault_(std::move(fault)), writerKind_(writer) {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    load();
    if (writerKind_ == Writer::Thread) writer_ = std::thread([this] { writerLoop(); });
}

void FilePreferences::load() {
    // The newest valid of the file, the one being written and the previous one wins.
    struct Candidate {
        std::string file;
        std::map<std::string, Value> values;
        uint64_t generation = 0;
        int age = -1;
        bool ok = false;
    };
    struct Damaged {
        std::string file, why;
        int age; ///< -1: a save that never finished, older than anything
    };
    Candidate best;
    bool mainValid = false;
    std::vector<Damaged> damaged;
    std::vector<std::pair<std::string, std::string>> unreadable; // file, why
    // Ages: the backup is the oldest copy, a ".tmp" the newest (a write not yet in place).
    const std::pair<std::string, int> copies[] = {{path_, 1}, {path_ + ".tmp", 2}, {path_ + ".bak", 0}};
    for (const auto& [file, age] : copies) {
        std::string text, why;
        const Copy copy = readCopy(file, text, why);
        if (copy == Copy::Absent) continue;
        if (copy == Copy::Unreadable) {
            unreadable.emplace_back(file, why);
            continue;
        }
        Candidate c;
        c.file = file;
        c.age = age;
        c.ok = parse(text, c.values, why);
        if (!c.ok) {
            // A save cut off while writing its ".tmp" loses nothing that was saved.
            const bool unfinished = age == 2 && unfinishedWrite(text);
            damaged.push_back(
                {file, unfinished ? why + ": a save that never finished" : why, unfinished ? -1 : age});
            continue;
        }
        if (file == path_) mainValid = true;
        c.generation = generationOf(text);
        if (!best.ok || c.generation > best.generation) best = std::move(c);
    }
    readOnly_ = !unreadable.empty();
    for (const Damaged& d : damaged) newestLost_ = newestLost_ || d.age > best.age;
    const std::string outcome = !best.ok ? "no good copy left, starting empty: the newest progress is lost"
                                : newestLost_ ? "using the last good copy, " + best.file +
                                                    ", which is older: the newest progress is lost"
                                              : "using the last good copy";
    // Damaged copies go aside before anything is written, so that no write can ever replace one.
    for (const Damaged& d : damaged) {
        std::string where, why;
        if (!readOnly_) where = setAside(d.file, why);
        if (readOnly_ || !where.empty()) {
            if (log_)
                log_->error("Preferences file " + d.file + " is damaged (" + d.why + "); " +
                            (where.empty() ? std::string() : "kept as " + where + "; ") + outcome);
            continue;
        }
        readOnly_ = true;
        if (log_)
            log_->error("Preferences file " + d.file + " is damaged (" + d.why +
                        ") and could not be moved aside (" + why + "); " + outcome +
                        "; progress will not be saved in this run, so that nothing is lost");
    }
    if (log_)
        for (const auto& [file, why] : unreadable)
            log_->error("Preferences file " + file + " cannot be read (" + why +
                        "); progress will not be saved in this run, so that nothing is lost");
    if (best.ok) {
        values_ = std::move(best.values);
        durableGeneration_ = writtenGeneration_ = handedGeneration_ = best.generation;
    }
    if (best.ok && best.file == path_ + ".tmp" && !readOnly_) recoverNewCopy(mainValid);
}

std::string FilePreferences::setAside(const std::string& file, std::string& why) {
    // One above the highest number already there: a name once used is never used again.
    const std::filesystem::path dir = std::filesystem::path(path_).parent_path();
    const std::string prefix = std::filesystem::path(path_).filename().string() + ".damaged-";
    unsigned long highest = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size() || name.size() > prefix.size() + 9)
            continue;
        if (name.find_first_not_of("0123456789", prefix.size()) != std::string::npos) continue;
        highest = std::max(highest, std::stoul(name.substr(prefix.size())));
    }
    if (ec) {
        why = ec.message();
        return {};
    }
    if (fault_ && !fault_("aside")) {
        why = "the disk refused";
        return {};
    }
    for (unsigned long n = highest + 1;; ++n) {
        const std::string aside = path_ + ".damaged-" + std::to_string(n);
        // Never over an existing name, even one made since the folder was read.
        if (renameNoReplace(file.c_str(), aside.c_str()) == 0) {
            syncDirectory(path_);
            return aside;
        }
        if (errno != EEXIST) {
            why = std::strerror(errno);
            return {};
        }
    }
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
    if (writer_.joinable()) writer_.join();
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
    if (writerKind_ == Writer::Paced) {
        const auto now = std::chrono::steady_clock::now();
        if (wroteOnce_ && now - lastWrite_ < pacedInterval) return; // a save after the interval writes it
        wroteOnce_ = true;
        lastWrite_ = now;
    }
    saveNow();
}

void FilePreferences::saveNow() {
    if (!dirty_ && !retry_.load(std::memory_order_relaxed)) return;
    dirty_ = false;
    retry_.store(false, std::memory_order_relaxed);
    if (path_.empty() || readOnly_) return;
    std::string snapshot = serialize(values_);
    std::unique_lock lock(mutex_);
    reportWriteFailure();
    pending_ = std::move(snapshot);
    pendingGeneration_ = ++handedGeneration_;
    if (writerKind_ != Writer::Thread) {
        writePending(lock);
        reportWriteFailure();
        return;
    }
    lock.unlock();
    wake_.notify_one();
}

void FilePreferences::flush() {
    if (path_.empty()) return;
    if (dirty_) saveNow();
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
        writePending(lock);
    }
}

void FilePreferences::writePending(std::unique_lock<std::mutex>& lock) {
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
        // The file is valid: a damaged one was moved aside on load.
        std::error_code ec;
        if (std::filesystem::exists(path_, ec) && (!fault_ || fault_("backup")))
            std::filesystem::rename(path_, bak, ec);
        ok = (!fault_ || fault_("rename")) && ::rename(tmp.c_str(), path_.c_str()) == 0;
        syncDirectory(path_);
        if (StoreSyncedHook hook = storeSynced.load(); ok && hook) hook();
    }
    lock.lock();
    // A failed write is not durable; flush does not wait for it, and the next save tries again
    // with everything (and says so in the log).
    writtenGeneration_ = generation;
    if (ok) {
        durableGeneration_ = generation;
        failed_.store(false, std::memory_order_relaxed);
        failureReported_ = false;
    } else {
        failed_.store(true, std::memory_order_relaxed);
        retry_.store(true, std::memory_order_relaxed);
    }
    written_.notify_all();
}

} // namespace zv
