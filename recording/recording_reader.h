#pragma once
// Reads a recording back record by record. `open` checks the whole file first (its kind, its
// format version, its checksum and every record), so playing it can no longer fail halfway. The
// check costs a bounded amount of work whatever the file holds: a record of many quiet frames is
// counted at once, and the count stops at the limit it is given.

#include "recording/recording.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zv::replay {

/// What a recording may hold to be read at all. The defaults take whatever the game can record;
/// a service that re-plays recordings from anyone narrows them.
struct RecordingLimits {
    int64_t maxFrames = INT64_MAX; ///< frames at most; the check stops counting past them
    /// The longest frame, in seconds (every frame must also last more than nothing, and a finite
    /// time); 0 takes any.
    double maxFrameSeconds = 0;
};

/// Why `open` refused a file.
enum class RecordingFault {
    None,
    NotARecording, ///< not a recording at all, or damaged anywhere
    OtherVersion,  ///< a recording of another format version
    TooLong,       ///< more frames than the limit
    BadFrameTime,  ///< a frame of a time the game cannot produce
};

class RecordingReader {
public:
    /// What `next` found.
    enum class Next { Frame, Sample, Answer, RunKey, End };

    /// Reads the file at `path`; on failure `error` is one line naming the file and what is wrong.
    bool load(const std::string& path, std::string& error);
    /// Takes a whole file's bytes; `name` is how errors refer to it.
    bool open(std::vector<uint8_t> bytes, const std::string& name, std::string& error,
              const RecordingLimits& limits = {});
    /// Why the last `open` failed (None after a success).
    RecordingFault fault() const { return fault_; }

    /// How the recorded run began.
    const RecordingHeader& header() const { return header_; }
    /// Frames the recording holds.
    int64_t frames() const { return frames_; }
    /// The game time its frames add up to, in seconds.
    double seconds() const { return seconds_; }

    /// Moves to the next record: a frame (then `frame()` holds it), a sample (`sample()`), an
    /// answer from outside (`answer()`), a run's key (`runKey()`), or the end, where it stays.
    Next next();
    /// Back to the first frame.
    void rewind();
    const RecordedFrame& frame() const { return frame_; }
    const StateSample& sample() const { return sample_; }
    const ServiceAnswer& answer() const { return answer_; }
    const RunKeyRecord& runKey() const { return runKey_; }

private:
    bool readHeader(std::string& why);
    /// Decodes the record at the cursor; false when it is malformed.
    bool decode(Next& found);

    std::vector<uint8_t> bytes_;
    size_t body_ = 0; ///< where the first record starts
    size_t end_ = 0;  ///< where the checksum starts
    size_t at_ = 0;
    RecordingHeader header_;
    RecordingFault fault_ = RecordingFault::None;
    int64_t frames_ = 0;
    double seconds_ = 0;
    int heldLeft_ = 0; ///< frames of the current run still to hand out
    bool heldRun_ = false;
    RecordedFrame frame_;
    std::vector<Touch> before_; ///< the touches of the frame before, while one is read
    StateSample sample_;
    ServiceAnswer answer_;
    RunKeyRecord runKey_;
};

} // namespace zv::replay
