// Score sharing (a picture of the screen with the share panel) and the rating prompt.
#include "level/game_manager.h"
#include "online/front_end_runs.h"

#include "platform/audio.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/png.h"
#include "platform/widgets.h"
#include "platform/world.h"

#include <filesystem>
#include <string>

namespace zv {

// Fills in the score and the date before the panel is shown, because the picture is taken at the
// end of this same frame. The date is month/day/year without leading zeros, so 7 March 2031 reads
// 3/7/2031.
void GameManager::ShareScore() {
    clickSound->play();
    scoreDisplayAtSharePanel->text = scoreDisplayAtLevel->get<Text>()->text;
    const LocalDateTime today = device().now();
    dateText->text =
        std::to_string(today.month) + "/" + std::to_string(today.day) + "/" + std::to_string(today.year);
    show(scoreSharePanel, true);
    startSequence(TakeScreenshotAndShare());
}

namespace {
constexpr float shareNoticeSeconds = 4;
}

Sequence GameManager::TakeScreenshotAndShare() {
    co_await endOfFrame(); // the drawn frame shows the share panel
    const std::string file = (std::filesystem::path(device().cacheDir()) / "Zelvora.png").string();
    std::string says;
    if (Renderer* renderer = world().renderer()) {
        const Vec2 screen = device().screenSize();
        RgbImage image;
        image.resize(int(screen.x), int(screen.y));
        if (!renderer->readPixels(0, 0, image.width, image.height, image)) {
            log().error("The score picture was not taken: the screen's pixels could not be read");
            says = "The picture could not be taken";
        } else if (!writePng(image, file)) {
            log().error("The score picture could not be written: no Zelvora.png in the cache folder");
            says = "The picture could not be saved in " + device().cacheDir();
        } else {
            says = "Saved to " + FrontEndRuns::of(world()).pictureSaved(file);
        }
    } else {
        says = "No screen here to take a picture of";
    }
    show(scoreSharePanel, false);
    shareNoticeText->text = says;
    startSequence(showFor(shareNotice, shareNoticeSeconds));
}

// Goes through Later so that the prompt is closed here too.
void GameManager::RateNow() {
    device().openUrl(storePageUrl);
    Later();
}

void GameManager::Later() {
    show(rateBox, false);
    show(gameOverPanel, true);
}

} // namespace zv
