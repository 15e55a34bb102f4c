#pragma once
// Writes a recording frame by frame into memory; `finish` seals it with its end and checksum.
// Frames without input and frames whose fingers only keep moving are run-length coded, so a
// quiet frame costs a byte or less.

#include "recording/byte_io.h"
#include "recording/recording.h"

#include <span>

namespace zv::replay {

class RecordingWriter {
public:
    /// Starts a recording with its header.
    explicit RecordingWriter(const RecordingHeader& header);

    /// Adds one frame's input.
    void frame(double frameSeconds, std::span<const Touch> touches, std::span<const WidgetAction> actions);
    /// Adds a state sample taken after the frames so far.
    void sample(const StateSample& s);
    /// Adds an answer from outside that reaches the game at the start of the next frame (longer
    /// bodies than kMaxAnswerBytes are cut there).
    void answer(const ServiceAnswer& a);
    /// Adds the key the level that loads at the end of the next frame is played under.
    void runKey(const RunKeyRecord& key);
    /// The whole file: everything so far, the end record and the checksum. The writer may go on
    /// afterwards; a later `finish` gives the longer file.
    std::vector<uint8_t> finish() const;
    /// Frames added so far.
    int64_t frames() const { return frames_; }

private:
    enum class Run : uint8_t { None, Empty, Held };
    void flushRun(ByteWriter& out) const;
    /// Ends the run of frames being counted: a record other than a frame follows.
    void endRun();
    static bool held(std::span<const Touch> before, std::span<const Touch> now);

    ByteWriter out_;
    double frameSeconds_;
    std::vector<Touch> last_;   ///< the touches of the last frame
    std::vector<Touch> before_; ///< the frame before that, while a frame is written
    Run run_ = Run::None;
    int runLength_ = 0;
    int64_t frames_ = 0;
};

} // namespace zv::replay
