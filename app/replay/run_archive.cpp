#include "app/replay/run_archive.h"

#include "recording/byte_io.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace zv::replay {

RunArchive::RunArchive(std::string dataDir) : folder_(std::move(dataDir) + "/replays") {}

std::string RunArchive::save(const std::vector<uint8_t>& recording, int64_t startClock, int bestScore,
                             std::string& error) {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    // The clock already holds local time, so gmtime_r splits it up without a second time zone
    // shift.
    std::time_t t = std::time_t(startClock);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    const std::string path =
        folder_ + "/run-" + stamp + "-" + std::to_string(std::max(0, bestScore)) + ".zvr";
    if (!writeWholeFile(path, recording, error)) return {};
    prune();
    return path;
}

std::vector<RunArchive::Entry> RunArchive::entries() const {
    std::vector<Entry> out;
    std::error_code ec;
    // A missing folder sets `ec` and gives an empty range, hence an empty list.
    for (const fs::directory_entry& f : fs::directory_iterator(folder_, ec)) {
        // run-YYYYMMDD-HHMMSS-SCORE.zvr
        const std::string name = f.path().filename().string();
        // 25 is the shortest full name: prefix 4, stamp 15, a dash, one digit, suffix 4.
        if (!name.starts_with("run-") || !name.ends_with(".zvr") || name.size() < 25) continue;
        Entry e{f.path().string(), name.substr(4, 15), 0};
        // The score starts at 4 + 15 + 1 = 20; a name of 27 characters leaves 27 - 24 = 3 digits.
        const std::string score = name.substr(20, name.size() - 24);
        auto [end, bad] = std::from_chars(score.data(), score.data() + score.size(), e.score);
        // Trailing text or a number too big for an int drops the file from the list, so prune()
        // leaves it alone too.
        if (bad != std::errc() || end != score.data() + score.size()) continue;
        out.push_back(std::move(e));
    }
    // Newest first; of two runs in the same second, the later name.
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.path > b.path;
    });
    return out;
}

namespace {
/// The highest score; of equal scores, the newest.
template <class It> It bestOf(It first, It last) {
    return std::max_element(first, last, [](const auto& a, const auto& b) {
        return a.score < b.score || (a.score == b.score && a.stamp < b.stamp);
    });
}
} // namespace

void RunArchive::prune() const {
    std::vector<Entry> all = entries();
    if (all.size() <= kKeepNewest) return;
    const auto best = bestOf(all.begin(), all.end());
    std::error_code ec;
    // The best run may be among these older ones, which leaves eleven files, or among the newest
    // ten, which leaves ten.
    for (size_t i = kKeepNewest; i < all.size(); ++i)
        if (all[i].path != best->path) fs::remove(all[i].path, ec);
}

std::vector<std::string> RunArchive::runs() const {
    std::vector<std::string> out;
    for (const Entry& e : entries()) out.push_back(e.path);
    return out;
}

std::string RunArchive::best() const {
    std::vector<Entry> all = entries();
    if (all.empty()) return {};
    return bestOf(all.begin(), all.end())->path;
}

std::vector<RunArchive::Kept> RunArchive::kept() const {
    std::vector<Kept> out;
    for (const Entry& e : entries()) out.push_back(Kept{e.path, e.score});
    return out;
}

std::vector<uint8_t> RunArchive::recordingOf(int score) const {
    for (const Entry& entry : entries()) // newest first
        if (entry.score == score) {
            std::ifstream in(entry.path, std::ios::binary);
            return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
    return {};
}

} // namespace zv::replay
