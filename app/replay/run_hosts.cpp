#include "app/replay/run_hosts.h"

#include "app/replay/run_archive.h"
#include "recording/byte_io.h"
#include "recording/recording_reader.h"
#include "services/private_files.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>

namespace zv::replay {

namespace {

int64_t unixNow() { return int64_t(std::time(nullptr)); }

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

PlayedRuns::PlayedRuns(std::string dataDir, bool keepRuns) : dataDir_(std::move(dataDir)), keepRuns_(keepRuns) {}

void PlayedRuns::recordWith(Recorder* recorder) {
    recorder_ = recorder;
    if (recorder_) recorder_->runEnded = [this](RecordedRun run) { ended(std::move(run)); };
}

RunKeyStock PlayedRuns::load() const {
    if (dataDir_.empty()) return {};
    const std::string path = dataDir_ + "/run-keys";
    std::ifstream in(path);
    if (!in) return {};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int dropped = 0;
    RunKeyStock stock = RunKeyStock::parse(text, dropped);
    if (dropped > 0)
        std::fprintf(stderr, "zelvora: %s: %d unreadable line(s) left out\n", path.c_str(), dropped);
    return stock;
}

void PlayedRuns::store(const RunKeyStock& stock) const {
    if (dataDir_.empty()) return;
    // The keys are issued to this player: nobody else on the machine may read them.
    if (!writePrivateFile(dataDir_ + "/run-keys", stock.text()))
        std::fprintf(stderr, "zelvora: the run keys are not kept: %s/run-keys cannot be written\n", dataDir_.c_str());
}

std::optional<RunKey> PlayedRuns::takeKey() {
    RunKeyStock stock = load();
    stock.prune(unixNow());
    std::optional<RunKey> key;
    if (next_) {
        key = std::move(next_);
        next_.reset();
        stock.add({*key}); // remembered as taken
    } else {
        key = stock.take(unixNow());
    }
    store(stock);
    return key;
}

void PlayedRuns::runBegan(World&, const std::optional<RunKey>& key) {
    current_ = key;
    if (recorder_) recorder_->beginRun(key ? std::optional<RunKeyRecord>(RunKeyRecord{key->key, key->seed}) : std::nullopt);
}

int PlayedRuns::keysKept() const { return load().good(unixNow()); }

void PlayedRuns::keepKeys(const std::vector<RunKey>& keys) {
    RunKeyStock stock = load();
    stock.prune(unixNow());
    stock.add(keys);
    store(stock);
}

void PlayedRuns::playNextUnder(const RunKey& key) { next_ = key; }

std::vector<uint8_t> PlayedRuns::runRecording() {
    if (!recorder_) return {};
    std::optional<RecordedRun> run = recorder_->runSoFar();
    return run ? std::move(run->recording) : std::vector<uint8_t>{};
}

std::optional<KeptRun> PlayedRuns::bestUnsentRun() {
    if (!keepRuns_) return std::nullopt;
    const RunKeyStock stock = load();
    std::vector<RunArchive::Kept> kept = RunArchive(dataDir_).kept();
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.score > b.score; }); // best first
    for (const auto& [path, score] : kept) {
        RecordingReader reader;
        std::string error;
        if (!reader.open(fileBytes(path), path, error)) continue; // another version's, or damaged
        const RecordingHeader& h = reader.header();
        if (h.runKey.empty() || !stock.unsent(h.runKey, unixNow())) continue;
        KeptRun run;
        run.recording = fileBytes(path);
        run.score = score;
        run.key.key = h.runKey;
        run.key.seed = h.seed;
        return run;
    }
    return std::nullopt;
}

void PlayedRuns::runSent(const std::string& runKey) {
    RunKeyStock stock = load();
    stock.sent(runKey);
    store(stock);
}

std::string PlayedRuns::pictureSaved(const std::string& file) { return savePicture ? savePicture(file) : file; }

void PlayedRuns::watch(std::vector<uint8_t> recording, std::string caption, std::string board) {
    watchAsked = Watch{std::move(recording), std::move(caption), std::move(board)};
}

std::string PlayedRuns::boardToReopen() { return std::exchange(reopen, std::string()); }

std::vector<uint8_t> PlayedRuns::lastRun() {
    if (recorder_)
        if (std::optional<RecordedRun> run = recorder_->runSoFar()) return std::move(run->recording);
    return lastEnded_;
}

void PlayedRuns::ended(RecordedRun run) {
    lastEnded_ = run.recording;
    if (!keepRuns_ || run.recording.empty()) return;
    RecordingReader reader;
    std::string error;
    int64_t started = 0;
    if (reader.open(run.recording, "run", error))
        started = reader.header().startClock + int64_t(reader.header().worldUnscaledTime);
    if (RunArchive(dataDir_).save(run.recording, started, run.score, error).empty())
        std::fprintf(stderr, "zelvora: the run is not kept: %s\n", error.c_str());
}

std::optional<RunKey> ReplayedRuns::takeKey() { return std::exchange(next_, std::nullopt); }

} // namespace zv::replay
