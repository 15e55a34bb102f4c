// The account side of the backend manager: device login, e-mail accounts, the recovery mail, the
// display name and the currency read that follows a login.
#include "online/backend_manager.h"

#include "online/front_end_runs.h"

#include "platform/device.h"
#include "platform/fields.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "services/backend_client.h"

#include <utility>

namespace zv {

namespace {
/// Passwords this short are not sent for registration; the service asks for at least six.
constexpr size_t longestRefusedPassword = 5;

/// What the account window says for each refusal the player can do something about.
struct AccountRefusal {
    const char* code;
    const char* says;
};
// Searched by `OnAccountError` for the error's code; a code without a row here gets
// `otherRefusal`.
constexpr AccountRefusal accountRefusals[] = {
    {"WrongCredentials", "Wrong e-mail or password"},
    {"InvalidEmail", "That is not an e-mail address"},
    {"InvalidPassword", "Passwords have 6 to 128 characters"},
    {"EmailTaken", "That e-mail already has an account"},
    {"TooManyAttempts", "Too many tries: wait a little"},
    {"NoAnswer", "No connection: try again later"},
};
constexpr const char* otherRefusal = "That did not work: try again later";

/// Characters, not bytes: each UTF-8 sequence counts once.
size_t characterCount(const std::string& text) {
    size_t n = 0;
    // UTF-8 continuation bytes start with the bits 10, so masking with 0xC0 leaves 0x80 and they
    // add nothing. "é" is the bytes C3 A9: C3 counts, A9 does not, giving 1.
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}
} // namespace

void BackendManager::awake() {
    // Set here so that the title id is in place before `start` may send the device login.
    device().backend().setTitleId(backendTitleId);
    instance.replace(*this);
}

void BackendManager::start() {
    if (loginOnStart) Login();
    if (refillKeysOnStart) RefillKeys();
    // Back from a watched run: the board it came from opens again, once the login that reads it
    // has answered.
    if (std::string back = FrontEndRuns::of(world()).boardToReopen(); !back.empty()) {
        board = back;
        if (loginOnStart)
            reopenBoardAfterLogin_ = true;
        else
            LeaderboardButton();
    }
}

void BackendManager::reopenBoard() {
    if (!std::exchange(reopenBoardAfterLogin_, false)) return;
    LeaderboardButton();
}

void BackendManager::fields(FieldVisitor& v) {
    v("nameWindow", nameWindow)("messageText", messageText)("nameInput", nameInput)("emailInput", emailInput);
    v("nameMessage", nameMessage)("passwordInput", passwordInput)("loginOnStart", loginOnStart)(
        "backendTitleId", backendTitleId);
    v("refillKeysOnStart", refillKeysOnStart)("boardTitle", boardTitle)("playerPlace", playerPlace);
    v("playTodayButton", playTodayButton)("board", board)("boardSwitchCaption", boardSwitchCaption)(
        "allTimeOnly", allTimeOnly);
    v("recoveryTitleId", recoveryTitleId)("connectivityProbeUrl", connectivityProbeUrl);
    v("leaderboardWindow", leaderboardWindow)("networkErrorPanel", networkErrorPanel);
    v("topPosParent", topPosParent)("emptyBoardNote", emptyBoardNote);
    v("firstPosTemplate", firstPosTemplate)("secondPosTemplate", secondPosTemplate);
    v("thirdPosTemplate", thirdPosTemplate)("fourthPosTemplate", fourthPosTemplate);
    v("fifthPosTemplate", fifthPosTemplate)("sixthPosTemplate", sixthPosTemplate);
    v("seventhPosTemplate", seventhPosTemplate)("eightPosTemplate", eightPosTemplate);
    v("ninthPosTemplate", ninthPosTemplate)("tenthPosTemplate", tenthPosTemplate);
}

Operations BackendManager::operations() const {
    static const Operation ops[] = {
        ZV_OP(BackendManager, Login),
        ZV_OP(BackendManager, SubmitNameButton),
        ZV_OP(BackendManager, RegisterButton),
        ZV_OP(BackendManager, LoginButton),
        ZV_OP(BackendManager, ResetPasswordButton),
        ZV_OP(BackendManager, GetVirtualCurrencies),
        ZV_OP(BackendManager, LeaderboardButton),
        ZV_OP(BackendManager, GetLeaderboard),
        ZV_OP(BackendManager, ShowAllTime),
        ZV_OP(BackendManager, ShowToday),
        ZV_OP(BackendManager, SwitchBoard),
    };
    return ops;
}

void BackendManager::Login() {
    deviceLogin(handler(&BackendManager::OnSuccess), handler(&BackendManager::OnLoginError));
}

void BackendManager::deviceLogin(std::function<void(const LoginResult&)> answered,
                                 std::function<void(const BackendError&)> failed) {
    CustomIdLoginRequest request;
    request.CustomId = device().uniqueId();
    request.CreateAccount = true;
    request.InfoRequestParameters = CombinedInfoRequest{.GetPlayerProfile = true};
    device().backend().loginWithCustomId(request, std::move(answered), std::move(failed));
}

void BackendManager::OnLoginError(const BackendError& error) {
    OnError(error);
    reopenBoard(); // it says itself that there is no connection
    if (error.httpStatus == 0) startSequence(LoginAgain());
}

Sequence BackendManager::LoginAgain() {
    co_await seconds(loginRetrySeconds);
    Login();
}

void BackendManager::OnSuccess(const LoginResult& result) {
    log().debug("Login Successfull");
    reopenBoard();
    // Without a main menu (a level opened on its own) there is no stored score to submit.
    if (std::optional<int> score = menuScore()) {
        SendLeaderboard(*score);
        // The best run kept under a key and not sent yet (one played offline, say), if any: the
        // request goes out either way, so that a replay of this session makes the same ones.
        std::optional<KeptRun> kept = FrontEndRuns::of(world()).bestUnsentRun();
        SubmitRun(kept ? kept->score : *score, kept ? std::move(kept->recording) : std::vector<uint8_t>{},
                  kept ? kept->key.key : std::string());
    }
    RefillKeys();
    GetVirtualCurrencies();
    const bool named = result.InfoResultPayload && result.InfoResultPayload->PlayerProfile &&
                       result.InfoResultPayload->PlayerProfile->DisplayName;
    if (named) return;
    ++nameRequests_;
    nameWindow->setActive(true);
}

void BackendManager::GetVirtualCurrencies() {
    device().backend().getUserInventory(InventoryRequest{},
                                        handler(&BackendManager::OnGetUserInventorySuccess), errorHandler());
}

void BackendManager::OnGetUserInventorySuccess(const InventoryResult& result) {
    // The gem balance is looked up and left: the game keeps its gems in the store.
    [[maybe_unused]] auto gems = result.VirtualCurrency.find("GM");
}

void BackendManager::SubmitNameButton() {
    const std::string& name = nameInput->text;
    // True for an empty name as well as for one made only of spaces. A name such as " Al " passes
    // and is sent with its spaces.
    if (name.find_first_not_of(' ') == std::string::npos) {
        nameMessage->text = "Type a name first";
        return;
    }
    // Clears the notice of an earlier try, so an old refusal does not stand there while the new
    // request is under way.
    nameMessage->text.clear();
    device().backend().updateDisplayName(DisplayNameRequest{name},
                                         handler(&BackendManager::OnDisplayNameUpdate),
                                         handler(&BackendManager::OnNameError));
}

void BackendManager::OnNameError(const BackendError& error) {
    nameMessage->text =
        error.code == "InvalidDisplayName" ? "Names have 1 to 32 characters, one visible" : otherRefusal;
    OnError(error);
}

// The window waits for the service's answer before closing, so a refused name leaves it open with
// the reason showing.
void BackendManager::OnDisplayNameUpdate(const DisplayNameResult&) {
    log().debug("Updated Display Name");
    nameWindow->setActive(false);
}

void BackendManager::RegisterButton() {
    // Counted in characters: "ééé" takes 6 bytes but counts as 3 and is refused, where a byte
    // count would let it through. Five characters are refused, six are sent.
    if (characterCount(passwordInput->text) <= longestRefusedPassword) {
        messageText->text = "Email too short";
        return;
    }
    RegisterRequest request;
    request.Email = emailInput->text;
    request.Password = passwordInput->text;
    request.RequireBothUsernameAndEmail = false;
    // Logged in as this device: the device comes along to the account, so it stays one player.
    if (device().backend().deviceSession()) request.CustomId = device().uniqueId();
    device().backend().registerUser(request, handler(&BackendManager::OnRegisterSuccess),
                                    handler(&BackendManager::OnAccountError));
}

void BackendManager::OnRegisterSuccess(const LoginResult&) {
    messageText->text = "Registered & Logged in Successfully";
}

// Unlike registration, checks nothing itself: empty or short fields are sent as they are, and a
// refusal comes back through `OnAccountError`.
void BackendManager::LoginButton() {
    EmailLoginRequest request;
    request.Email = emailInput->text;
    request.Password = passwordInput->text;
    if (device().backend().deviceSession()) request.CustomId = device().uniqueId();
    device().backend().loginWithEmail(request, handler(&BackendManager::OnLoginSuccess),
                                      handler(&BackendManager::OnAccountError));
}

void BackendManager::OnLoginSuccess(const LoginResult&) {
    messageText->text = "Logged in Success";
    log().debug("Successful Login");
}

void BackendManager::ResetPasswordButton() {
    RecoveryMailRequest request;
    request.Email = emailInput->text;
    // The recovery request carries its own title id, separate from the one `awake` gave the
    // client.
    request.TitleId = recoveryTitleId;
    device().backend().sendAccountRecoveryEmail(request, handler(&BackendManager::OnPasswordReset),
                                                handler(&BackendManager::OnAccountError));
}

void BackendManager::OnPasswordReset(const EmptyResult&) { messageText->text = "Password reset mail sent"; }

void BackendManager::OnAccountError(const BackendError& error) {
    // Starts from the general answer, which stands unless a row matches. The codes in the table
    // are distinct, so at most one row replaces it.
    const char* says = otherRefusal;
    for (const AccountRefusal& r : accountRefusals)
        if (error.code == r.code) says = r.says;
    messageText->text = says;
    OnError(error);
}

void BackendManager::OnError(const BackendError& error) {
    unreachable_ = error.httpStatus == 0;
    log().debug("Error while logging In/Creating account");
    log().debug(error.report());
}

} // namespace zv
