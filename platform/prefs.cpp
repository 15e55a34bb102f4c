/*
 * Keeps integers and floats in memory and stores them as checksummed text from a background
 * thread. save() turns the values into a snapshot with the next generation number and hands it to
 * writerLoop, which completes the text, writes it to a temporary file and renames that into place.
 * The constructor reads the same format back and starts from the newest valid copy. mutex_ guards
 * the hand-over fields and generation counters, while values_ and dirty_ are used without it, so
 * the calls that touch them must not overlap. With an empty path no thread is started and nothing
 * reaches the disk.
 */
#include "platform/prefs.h"

#include "platform/log.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace zv {

// File format (text, one entry a line):
//   zelvora-prefs 1
//   generation <n>
//   i <key> <integer>
//   f <key> <float, 9 significant digits>
//   end <entry count> <crc32 of everything before this line, hex>
// Keys are percent-encoded outside [A-Za-z0-9_.-]. A file without a matching end line is damaged.

namespace {

// Reflected CRC-32, one table lookup a byte. The text "123456789" gives cbf43926, a quick check
// after any change here.
uint32_t crc32(const std::string& s) {
    // Built once, safely even when stores on several threads need it first at the same time.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xffffffffu;
    for (unsigned char ch : s) c = table[(c ^ ch) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

// The empty key is written as a lone "%" (a literal '%' is always "%25").
std::string encodeKey(const std::string& key) {
    if (key.empty()) return "%";
    std::string out;
    // The unsigned type matters: isalnum needs a non-negative argument, and %02X then yields at
    // most two digits, which fits buf. Escaping also keeps spaces and newlines out of the file's
    // fields: "a b" becomes "a%20b".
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
        // Both hex digits must be present. For "a%2" the sign is at i = 1 and the size is 3, so 1
        // + 2 >= 3 refuses it.
        if (i + 2 >= in.size()) return false;
        unsigned v = 0;
        if (std::sscanf(in.c_str() + i + 1, "%2X", &v) != 1) return false;
        out += char(v);
        i += 2;
    }
    return true;
}

// The leading newline ties the match to the start of a line, and 12 is the length of the searched
// text. Without such a line the result is 0, which loses to any higher generation.
uint64_t generationOf(const std::string& text) {
    unsigned long long g = 0;
    size_t at = text.find("\ngeneration ");
    if (at != std::string::npos) std::sscanf(text.c_str() + at + 12, "%llu", &g);
    return g;
}

bool readWhole(const std::string& file, std::string& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

bool writeDurably(const std::string& file, const std::string& text) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    // write() may take only part of the data or be interrupted by a signal, so this goes on from
    // `done` until all of it is handed over.
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += size_t(n);
    }
    // The data must be on disk before the caller renames the file, or a power cut could leave the
    // final name on incomplete contents. The close below stands left of && so that it runs even
    // when fsync failed.
    bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// Syncs the directory that holds `file`, since a rename is recorded there and not in the file
// itself. This is best effort: errors are not reported.
void syncDirectory(const std::string& file) {
    const std::string dir = std::filesystem::path(file).parent_path().string();
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// Produces an unfinished text: writerLoop still has to fill in the generation and append the
// closing line, and parse refuses the text until then.
std::string Preferences::serialize(const std::map<std::string, Value>& values) {
    std::string body = "zelvora-prefs 1\n";
    body += "generation 0\n"; // patched by the writer
    char buf[64];
    for (const auto& [key, v] : values) {
        if (const int32_t* i = std::get_if<int32_t>(&v)) {
            std::snprintf(buf, sizeof buf, " %" PRId32 "\n", *i);
            body += "i " + encodeKey(key) + buf;
        } else {
            // Nine significant digits are enough for a float to read back as exactly the same
            // value.
            std::snprintf(buf, sizeof buf, " %.9g\n", double(std::get<float>(v)));
            body += "f " + encodeKey(key) + buf;
        }
    }
    return body;
}

// Checks the header, closing line and checksum before it looks at any entry. On failure `out` may
// already hold some entries, so the caller must discard it.
bool Preferences::parse(const std::string& text, std::map<std::string, Value>& out, std::string& why) {
    out.clear();
    size_t endAt = text.rfind("end ");
    if (text.rfind("zelvora-prefs 1\n", 0) != 0) {
        why = "not a preferences file";
        return false;
    }
    // "end " must begin a line. In a file cut off after "i end 5" the last match lies inside an
    // entry, with a space before it, and is refused here.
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
    if (crc32(body) != crc) {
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
        // strtoll sets errno on overflow but does not clear it on success, so an old error would
        // otherwise reject a good number.
        errno = 0;
        if (kind == "i") {
            long long v = std::strtoll(value.c_str(), &endp, 10);
            // The range test covers what fits a long long but not an int32_t, such as 2147483648.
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
    // Repeated keys are caught here too: two lines with the same key fill one slot in the map,
    // which leaves it smaller than the count.
    if (out.size() != count) {
        why = "entries are missing";
        return false;
    }
    return true;
}

Preferences::Preferences(std::string path, Log* log) : path_(std::move(path)), log_(log) {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    // The newest readable of the file, the one being written and the previous one wins.
    struct Candidate {
        std::string file;
        std::map<std::string, Value> values;
        uint64_t generation = 0;
        bool ok = false;
    };
    Candidate best;
    bool mainDamaged = false;
    std::string why;
    for (const std::string& file : {path_, path_ + ".tmp", path_ + ".bak"}) {
        std::string text;
        if (!readWhole(file, text)) continue;
        Candidate c;
        c.file = file;
        std::string reason;
        c.ok = parse(text, c.values, reason);
        if (!c.ok) {
            if (file == path_) {
                mainDamaged = true;
                why = reason;
            }
            continue;
        }
        c.generation = generationOf(text);
        // Only a strictly higher generation replaces the choice, so on a tie the earlier file in
        // the list stays. With the main file at 7 and a complete .tmp at 8, the .tmp wins.
        if (!best.ok || c.generation > best.generation) best = std::move(c);
    }
    if (mainDamaged && log_)
        log_->error("Preferences file " + path_ + " is damaged (" + why + "); " +
                    (best.ok ? "using the last good copy" : "no good copy left, starting empty"));
    if (best.ok) {
        values_ = std::move(best.values);
        // Numbering goes on from the loaded generation, so the next save outranks the copy it came
        // from.
        durableGeneration_ = writtenGeneration_ = handedGeneration_ = best.generation;
    }
    // A damaged file is not worth keeping as the backup: the next write leaves the backup alone.
    mainGood_ = !mainDamaged;
    // Started last, because the loop relies on the fields set above.
    writer_ = std::thread([this] { writerLoop(); });
}

Preferences::~Preferences() {
    if (path_.empty()) return;
    log_ = nullptr; // the log may already be gone (a world's log outlives its store only until then)
    // The order matters: flush waits for the final write, stop_ is set under the mutex so the
    // writer cannot miss it between its test and its sleep, and join keeps the members alive until
    // the thread has ended.
    flush();
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    writer_.join();
}

int Preferences::getInt(const std::string& key, int fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (const int32_t* v = std::get_if<int32_t>(&it->second)) return *v;
    return fallback;
}

float Preferences::getFloat(const std::string& key, float fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (const float* v = std::get_if<float>(&it->second)) return *v;
    return fallback;
}

bool Preferences::hasKey(const std::string& key) const { return values_.count(key) != 0; }

void Preferences::set(const std::string& key, Value v) {
    auto it = values_.find(key);
    // An equal value neither marks the store dirty nor calls onChange. The type is compared as
    // well, so integer 1 over float 1 is a change; a NaN never equals itself and so counts as one
    // each time.
    if (it != values_.end() && it->second == v) return;
    values_[key] = v;
    dirty_ = true;
    if (onChange) {
        char buf[32];
        if (const int32_t* i = std::get_if<int32_t>(&v))
            std::snprintf(buf, sizeof buf, "%" PRId32, *i);
        else
            std::snprintf(buf, sizeof buf, "%.9g", double(std::get<float>(v)));
        onChange(key, buf);
    }
}

void Preferences::setInt(const std::string& key, int value) { set(key, int32_t(value)); }
void Preferences::setFloat(const std::string& key, float value) { set(key, value); }

void Preferences::save() {
    // After a failed write the values may be unchanged, yet they still have to be written; retry_
    // lets such a save through.
    if (!dirty_ && !retry_.load(std::memory_order_relaxed)) return;
    dirty_ = false;
    retry_.store(false, std::memory_order_relaxed);
    if (path_.empty()) return;
    std::string snapshot = serialize(values_);
    {
        std::lock_guard lock(mutex_);
        // The writer only sets failed_, and the message is logged here or in flush, on the
        // caller's thread. It appears once until a write succeeds again.
        if (failed_ && !failureReported_ && log_) {
            log_->error("Preferences could not be written to " + path_);
            failureReported_ = true;
        }
        // Each snapshot holds all values, so it may replace one not yet taken by the writer. If 5
        // and 6 are handed over within the gathering time, only 6 is written and
        // writtenGeneration_ goes from 4 to 6.
        pending_ = std::move(snapshot);
        pendingGeneration_ = ++handedGeneration_;
    }
    wake_.notify_one();
}

void Preferences::flush() {
    if (path_.empty()) return;
    if (dirty_) save();
    std::unique_lock lock(mutex_);
    // Cuts short the writer's gathering pause, so a flush need not sit through the 100 ms.
    flushing_ = true;
    wake_.notify_one();
    written_.wait(lock, [&] { return writtenGeneration_ >= handedGeneration_; });
    flushing_ = false;
    if (failed_ && !failureReported_ && log_) {
        log_->error("Preferences could not be written to " + path_);
        failureReported_ = true;
    }
}

uint64_t Preferences::durableGeneration() const {
    std::lock_guard lock(mutex_);
    return durableGeneration_;
}

// Holds the mutex except during file work, so save() is not held up by the disk. A snapshot handed
// over meanwhile has a higher generation than the one just written, and the loop picks it up on
// its next round.
void Preferences::writerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || pendingGeneration_ > writtenGeneration_; });
        // stop_ ends the loop only when nothing is pending; a snapshot still waiting is written
        // first.
        if (pendingGeneration_ <= writtenGeneration_) {
            if (stop_) return;
            continue;
        }
        // Gather changes for a moment unless someone waits for them.
        wake_.wait_for(lock, std::chrono::milliseconds(100), [&] { return stop_ || flushing_; });
        // Text and number are taken together under the lock, after the pause, so they belong to
        // the same, latest save.
        std::string text = std::move(pending_);
        uint64_t generation = pendingGeneration_;
        lock.unlock();

        // The number must go in before the checksum is computed, since the checksum covers this
        // line. 14 is the length of the searched text.
        size_t at = text.find("\ngeneration 0\n");
        if (at != std::string::npos)
            text.replace(at, 14, "\ngeneration " + std::to_string(generation) + "\n");
        size_t entries = 0;
        for (size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1))
            if (i + 2 < text.size() && (text[i + 1] == 'i' || text[i + 1] == 'f') && text[i + 2] == ' ')
                ++entries;
        char closing[64];
        std::snprintf(closing, sizeof closing, "end %zu %08x\n", entries, crc32(text));
        text += closing;

        const std::string tmp = path_ + ".tmp", bak = path_ + ".bak";
        bool ok = writeDurably(tmp, text);
        if (ok) {
            // Until the new copy is in place, a kill leaves the old file (or, between the two
            // renames, the backup and the complete new copy): loading picks the newest valid one.
            std::error_code ec;
            // The main file may be missing, on a first run or after a failed second rename, hence
            // the exists test.
            if (mainGood_ && std::filesystem::exists(path_, ec)) std::filesystem::rename(path_, bak, ec);
            ok = ::rename(tmp.c_str(), path_.c_str()) == 0;
            syncDirectory(path_);
        }
        lock.lock();
        // A failed write is not durable; flush does not wait for it, and the next save tries again
        // with everything (and says so in the log).
        writtenGeneration_ = generation;
        if (ok) {
            durableGeneration_ = generation;
            mainGood_ = true;
            failed_ = false;
            failureReported_ = false;
        } else {
            failed_ = true;
            retry_.store(true, std::memory_order_relaxed);
        }
        written_.notify_all();
    }
}

} // namespace zv
