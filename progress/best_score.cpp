/*
 * Each update folds the stored latest score into the stored best and rewrites the label only when
 * the result differs from the one last shown.
 */
#include "progress/best_score.h"

#include "platform/object.h"
#include "platform/prefs.h"
#include "platform/widgets.h"
#include "progress/prefs_keys.h"

#include <algorithm>

namespace zv {

int BestScoreLine::record(Preferences& store) {
    static const std::string bestKey{keys::BestScore.name}, scoreKey{keys::Score.name};
    const int best = std::max(0, store.getInt(bestKey, keys::BestScore.fallback));
    const int latest = store.getInt(scoreKey, keys::Score.fallback);
    if (latest <= best) return best;
    store.setInt(bestKey, latest);
    store.save();
    return latest;
}

std::string BestScoreLine::grouped(int value) {
    std::string digits = std::to_string(value);
    const size_t first = value < 0 ? 1 : 0;
    // Working from the right keeps earlier insertions from shifting later positions: 1234567 gets
    // a comma at 4, then at 1.
    for (size_t at = digits.size(); at > first + 3; at -= 3) digits.insert(at - 3, 1, ',');
    return digits;
}

void BestScoreLine::update() {
    const int best = record(prefs());
    if (best == shown_) return;
    shown_ = best;
    if (Text* t = label.get()) t->text = "Best " + grouped(best);
}

} // namespace zv
