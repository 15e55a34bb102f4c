#pragma once
// Reads a recording back record by record. `open` checks the whole file first (its kind, its
// format version, its checksum and every record), so playing it can no longer fail halfway.

#include "recording/recording.h"

#include <string>
#include <vector>

namespace zv::replay {

class RecordingReader {
public:
    /// What `next` found.
    enum class Next { Frame, Sample, Answer, End };

    /// Reads the file at `path`; on failure `error` is one line naming the file and what is wrong.
    bool load(const std::string& path, std::string& error);
    /// Takes a whole file's bytes; `name` is how errors refer to it.
    bool open(std::vector<uint8_t> bytes, const std::string& name, std::string& error);

    /// How the recorded run began.
    const RecordingHeader& header() const { return header_; }
    /// Frames the recording holds.
    int64_t frames() const { return frames_; }

    /// Moves to the next record: a frame (then `frame()` holds it), a sample (`sample()`), an
    /// answer from outside (`answer()`), or the end, where it stays.
    Next next();
    /// Back to the first frame.
    void rewind();
    const RecordedFrame& frame() const { return frame_; }
    const StateSample& sample() const { return sample_; }
    const ServiceAnswer& answer() const { return answer_; }

private:
    bool readHeader(std::string& why);
    /// Decodes the record at the cursor; false when it is malformed.
    bool decode(Next& found);

    std::vector<uint8_t> bytes_;
    size_t body_ = 0; ///< where the first record starts
    size_t end_ = 0;  ///< where the checksum starts
    size_t at_ = 0;
    RecordingHeader header_;
    int64_t frames_ = 0;
    int heldLeft_ = 0; ///< frames of the current run still to hand out
    bool heldRun_ = false;
    RecordedFrame frame_;
    std::vector<Touch> before_; ///< the touches of the frame before, while one is read
    StateSample sample_;
    ServiceAnswer answer_;
};

} // namespace zv::replay
