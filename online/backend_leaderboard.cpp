// The leaderboard side of the backend manager: score submission, the runs' keys, the top-ten
// rows of the all-time and the day's boards with their WATCH buttons, and the connectivity probe
// that guards the leaderboard window.
#include "online/backend_manager.h"

#include "online/front_end_runs.h"
#include "online/run_keys.h"
#include "platform/fields.h"

#include "platform/device.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "services/backend_client.h"

#include <memory>

namespace zv {

namespace {
constexpr const char* highScore = "HighScore";
constexpr const char* daily = "Daily";
constexpr int topCount = 10;
constexpr float noticeSeconds = 3;
/// The tint of the logged-in player's own row.
constexpr Color ownRowColor{1.0f, 0.82f, 0.25f, 0.35f};
constexpr float runCheckSeconds = 1; ///< between two questions after a submitted run

/// The labels of a row whose objects are switched on, the row itself first, in hierarchy order.
/// "Switched on" counts the objects' own flags inside the row, so a row laid out while its window
/// is hidden finds the same labels as one laid out in view.
std::vector<Text*> shownLabels(GameObject& row) {
    std::vector<Text*> labels;
    for (Text* t : row.getAllInChildren<Text>()) {
        bool on = true;
        for (GameObject* o = &t->object(); on && o; o = o == &row ? nullptr : o->transform().parent())
            on = o->activeSelf();
        if (on) labels.push_back(t);
    }
    return labels;
}

bool probeFailed(const HttpResponse& r) { return r.status == 0 || r.status >= 400; }
} // namespace

const std::array<Ref<GameObject> BackendManager::*, 10> BackendManager::rankTemplates = {
    &BackendManager::firstPosTemplate,   &BackendManager::secondPosTemplate,
    &BackendManager::thirdPosTemplate,   &BackendManager::fourthPosTemplate,
    &BackendManager::fifthPosTemplate,   &BackendManager::sixthPosTemplate,
    &BackendManager::seventhPosTemplate, &BackendManager::eightPosTemplate,
    &BackendManager::ninthPosTemplate,   &BackendManager::tenthPosTemplate,
};

void BackendManager::LeaderboardButton() { startSequence(CheckNetworkConnection()); }

Sequence BackendManager::CheckNetworkConnection() {
    const std::string probe =
        connectivityProbeUrl.empty() ? device().backend().healthUrl() : connectivityProbeUrl;
    auto answer = std::make_shared<std::optional<HttpResponse>>();
    device().httpGet(probe, [answer](HttpResponse r) { *answer = std::move(r); });
    // The wait's condition captures a plain pointer: GCC 12 mishandles the lifetime of a capture with
    // a destructor inside a co_await expression (ASan caught it freed early). `answer` keeps it alive.
    const std::optional<HttpResponse>* arrived = answer.get();
    co_await until([arrived] { return arrived->has_value(); });
    if (probeFailed(**answer)) {
        networkErrorPanel->setActive(true);
        co_await seconds(noticeSeconds);
        networkErrorPanel->setActive(false);
        co_return;
    }
    leaderboardWindow->setActive(true);
    showBoardChoice();
    GetLeaderboard(); // a window that opens shows the board as it is now
}

void BackendManager::SendLeaderboard(int score) {
    StatisticsUpdateRequest request;
    request.Statistics.push_back(StatisticUpdate{highScore, score});
    device().backend().updatePlayerStatistics(request, handler(&BackendManager::OnLeaderboardUpdate),
                                              errorHandler());
}

namespace {
/// Whether a submission's failure is for good: the service answered and will answer the same
/// again. No answer, no ticket, a brake and the service's own faults are for later.
bool refusedForGood(const BackendError& error) {
    return error.httpStatus >= 400 && error.httpStatus < 500 && error.httpStatus != 401 && error.httpStatus != 408 &&
           error.httpStatus != 429;
}
} // namespace

void BackendManager::SubmitRun(int score, std::vector<uint8_t> recording, std::string runKey, Ref<Text> status) {
    if (Text* label = status.get()) label->text = "CHECKING";
    auto say = [status](std::string text) {
        if (Text* label = status.get()) label->text = std::move(text);
    };
    const bool sealed = !runKey.empty() && !recording.empty();
    auto taken = [self = Ref<BackendManager>(*this), sealed, key = runKey] {
        if (BackendManager* m = self.get(); m && sealed) FrontEndRuns::of(m->world()).runSent(key);
    };
    device().backend().submitRun(
        RunSubmission{score, std::move(runKey), std::move(recording)},
        [self = Ref<BackendManager>(*this), status, taken](const RunQueuedResult& queued) {
            taken();
            if (BackendManager* m = self.get()) m->startSequence(m->WatchRun(queued.RunId, status));
        },
        [say, taken](const BackendError& error) {
            if (refusedForGood(error)) taken();
            // The claim went with the statistic update; without its run it stays off the board.
            say(error.code == "NoRecording" ? "SENT" : "NOT SENT");
        });
}

void BackendManager::WhenLoggedIn(std::function<void()> then, std::function<void()> failed) {
    if (device().backend().loggedIn()) {
        then();
        return;
    }
    deviceLogin(
        [answered = handler(&BackendManager::OnSuccess), then = std::move(then)](const LoginResult& result) {
            answered(result);
            then();
        },
        [answered = handler(&BackendManager::OnLoginError), failed = std::move(failed)](const BackendError& error) {
            answered(error);
            failed();
        });
}

Sequence BackendManager::WatchRun(int64_t runId, Ref<Text> status) {
    auto say = [status](std::string text) {
        if (Text* label = status.get()) label->text = std::move(text);
    };
    for (;;) {
        co_await seconds(runCheckSeconds);
        auto answer = std::make_shared<std::optional<RunStatusResult>>();
        auto failed = std::make_shared<bool>(false);
        device().backend().getRunStatus(
            RunStatusRequest{runId}, [answer](const RunStatusResult& r) { *answer = r; },
            [failed](const BackendError&) { *failed = true; });
        // Plain pointers in the wait (see CheckNetworkConnection); the shared ones keep them alive.
        const std::optional<RunStatusResult>* arrived = answer.get();
        const bool* refused = failed.get();
        co_await until([arrived, refused] { return arrived->has_value() || *refused; });
        if (*failed) {
            say("NOT SENT");
            co_return;
        }
        const RunStatusResult& run = **answer;
        if (run.Status == "Queued") continue;
        const std::string rank = run.Position ? std::to_string(*run.Position + 1) : std::string("-");
        if (run.Status == "Verified") {
            log().debug("Run verified: rank " + rank);
            say(run.DayPosition ? "RANK " + rank + " TODAY " + std::to_string(*run.DayPosition + 1) : "RANK " + rank);
        } else {
            log().debug("Run refused: " + run.Code);
            say("REFUSED");
        }
        co_return;
    }
}

void BackendManager::OnLeaderboardUpdate(const EmptyResult&) {
    log().debug("Leaderboard Updated Successfully");
}

void BackendManager::RefillKeys() {
    // Asked at every login and level start, answered or not: the keys it brings are for later runs.
    const int wanted = std::max(0, RunKeyStock::kWanted - FrontEndRuns::of(world()).keysKept());
    device().backend().startRuns(RunKeysRequest{wanted, false}, handler(&BackendManager::OnRunKeys),
                                 [](const BackendError&) {}); // offline, or not logged in: later
}

namespace {
RunKey keyOf(const IssuedRunKey& k) { return RunKey{k.RunKey, k.Seed, k.ExpiresAt, k.Day, k.Ranked}; }
} // namespace

void BackendManager::OnRunKeys(const RunKeysResult& result) {
    std::vector<RunKey> keys;
    for (const IssuedRunKey& k : result.Keys) keys.push_back(keyOf(k));
    FrontEndRuns::of(world()).keepKeys(keys);
}

void BackendManager::AskDailyKey(std::function<void()> then) {
    device().backend().startRuns(
        RunKeysRequest{1, true},
        [self = Ref<BackendManager>(*this), then = std::move(then)](const RunKeysResult& result) {
            BackendManager* m = self.get();
            if (!m || result.Keys.empty()) return;
            FrontEndRuns::of(m->world()).playNextUnder(keyOf(result.Keys.front()));
            m->log().debug(std::string("The day's run: ") + (result.Keys.front().Ranked ? "ranked" : "practice"));
            then();
        },
        [self = Ref<BackendManager>(*this)](const BackendError& error) {
            if (BackendManager* m = self.get()) {
                if (Text* place = m->playerPlace.get()) place->text = "THE DAY'S RUN NEEDS A CONNECTION";
                m->OnError(error);
            }
        });
}

void BackendManager::ShowAllTime() {
    board = highScore;
    showBoardChoice();
    GetLeaderboard();
}

void BackendManager::ShowToday() {
    board = daily;
    showBoardChoice();
    GetLeaderboard();
}

void BackendManager::SwitchBoard() {
    if (board == daily)
        ShowAllTime();
    else
        ShowToday();
}

void BackendManager::showBoardChoice() {
    const bool today = board == daily;
    if (GameObject* play = playTodayButton.get()) play->setActive(today);
    if (GameObject* other = allTimeOnly.get()) other->setActive(!today);
    if (Text* title = boardTitle.get()) title->text = today ? "TODAY" : "TOP TEN";
    if (Text* other = boardSwitchCaption.get()) other->text = today ? "ALL TIME" : "TODAY";
    if (Text* place = playerPlace.get()) place->text.clear();
}

void BackendManager::WatchRow(int position) {
    device().backend().getRunRecording(
        RunRecordingRequest{board, position},
        [self = Ref<BackendManager>(*this)](const RunRecordingResult& run) {
            BackendManager* m = self.get();
            if (!m) return;
            const std::string caption = run.DisplayName.value_or("A PLAYER") + " - " + std::to_string(run.StatValue);
            m->log().debug("Watching the run of position " + std::to_string(run.Position));
            FrontEndRuns::of(m->world()).watch(run.Recording, caption, m->board);
        },
        [self = Ref<BackendManager>(*this)](const BackendError& error) {
            if (BackendManager* m = self.get()) {
                if (Text* place = m->playerPlace.get()) place->text = "THAT RUN CANNOT BE WATCHED";
                m->OnError(error);
            }
        });
}

void RowWatch::Watch() {
    if (BackendManager* manager = BackendManager::instance.get()) manager->WatchRow(position);
}

void RowWatch::fields(FieldVisitor& v) { v("position", position); }

Operations RowWatch::operations() const {
    static const Operation ops[] = {ZV_OP(RowWatch, Watch)};
    return ops;
}

void BackendManager::GetLeaderboard() {
    LeaderboardRequest request;
    request.StatisticName = board == daily ? daily : highScore;
    request.StartPosition = 0;
    request.MaxResultsCount = topCount;
    device().backend().getLeaderboard(request, handler(&BackendManager::OnLeaderboardGet), errorHandler());
}

void BackendManager::OnLeaderboardGet(const LeaderboardResult& result) {
    if (Text* place = playerPlace.get(); place && !result.Day.empty())
        place->text = result.Day + (result.Player ? " - YOUR PLACE: " + std::to_string(result.Player->Position + 1)
                                                  : std::string(" - NOT ON TODAY'S BOARD YET"));
    GameObject& rows = *topPosParent;
    for (GameObject* old : rows.transform().children()) destroy(*old);
    const std::string me = device().backend().playerId();
    int i = 0;
    for (const LeaderboardEntry& entry : result.Leaderboard) {
        if (i == topCount) break; // the board asked for ten; anything more is ignored
        const GameObject& templ = *(this->*rankTemplates[size_t(i)]);
        GameObject& row =
            instantiate(templ, rows.transform().position(), templ.transform().rotation(), &rows);
        std::vector<Text*> labels = shownLabels(row);
        const std::string texts[3] = {std::to_string(entry.Position + 1), entry.DisplayName.value_or(""),
                                      std::to_string(entry.StatValue)};
        for (size_t k = 0; k < labels.size() && k < 3; ++k) labels[k]->text = texts[k];
        if (Panel* strip = row.get<Panel>(); strip && !me.empty() && entry.PlayerId == me)
            strip->color = ownRowColor;
        if (RowWatch* watch = row.get<RowWatch>()) watch->position = entry.Position;
        log().debug("Position: " + std::to_string(entry.Position) + " | Name: " + entry.PlayerId +
                    " | Score: " + std::to_string(entry.StatValue));
        ++i;
    }
    if (GameObject* note = emptyBoardNote.get()) note->setActive(i == 0);
}

} // namespace zv
