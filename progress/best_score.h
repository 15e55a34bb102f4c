#pragma once
// The best score ever reached, kept in the store beside the latest run's "Score", and the line that
// shows it on the menu and the game-over panel ("Best 2,340"). The line also keeps the record: a
// stored "Score" above the best becomes the best the same frame.

#include "platform/component.h"
#include "platform/handle.h"

#include <string>

namespace zv {

class Preferences;
class Text;

class BestScoreLine final : public ComponentOf<BestScoreLine> {
public:
    Ref<Text> label; ///< shows "Best " and the best score with its thousands grouped

    /// The best score, raised to the latest run's score when that is higher.
    static int record(Preferences& store);
    /// `value` with its thousands grouped by commas ("2,340", "-1,000").
    static std::string grouped(int value);

    void start() override { update(); }
    /// Raises the record and writes the line when the best changed.
    void update() override;
    void fields(FieldVisitor& v) override { v("label", label)("shown", shown_); }

private:
    int shown_ = -1; ///< the best the label shows (-1: none yet)
};

} // namespace zv
