// The account side of the backend manager against the real service: device login, the name
// window, e-mail accounts, the recovery mail, and where errors go.
#include "tests/online/online_fixture.h"

#include <httplib.h>

using namespace zv;
using namespace zv::testing;

namespace {

/// The game's scenes, with `storedScore` in the store for the main menu to read when it starts.
std::function<void(World&)> menuWithScore(int storedScore) {
    // The score goes into the store before the scenes are registered, so it is there by the time
    // the main menu starts and reads it. It is captured by value because the builder runs after
    // this function has returned.
    return [storedScore](World& w) {
        w.prefs().setInt("Score", storedScore);
        scenes::registerAll(w);
    };
}

/// A scene of another name whose manager waits for the buttons.
void quietScene(World& w) {
    // Registering the scene under a name, instead of building it directly, lets a test load
    // "Account" again and get a fresh manager. As this is not the main menu, a login here sends no
    // score.
    w.registerScene("Account", 5, [](World& world) { onlineScene(world, false); });
}

} // namespace

// Two runs with one data directory stand for one device started twice. The first start creates the
// account, sends 500 and gets a name; the second must find that same account, so it has a name
// already and its lower score does not replace the best.
TEST(DeviceLogin, SubmitsTheMenusScoreAndAsksForANameOnlyWhileThePlayerHasNone) {
    TestService service;
    Wire wire(service.address);
    HarnessOptions sameDevice;
    sameDevice.dataDir = makeTempDir("zelvora-device");
    {
        // Nothing is pressed before settle: the menu's own start sets off the login and what
        // follows it. The enclosing block ends this run before the second one opens the same data
        // directory.
        OnlineRun first(service.address, &wire, menuWithScore(500), "Main Menu", sameDevice);
        first.settle();
        EXPECT_TRUE(first.logged("Login Successfull"));
        EXPECT_TRUE(first.logged("Leaderboard Updated Successfully"));
        EXPECT_TRUE(first.shown("NameWindow")) << "a new account has no display name";
        ASSERT_EQ(wire.sentTo("/v1/inventory").size(), 1u) << "the currencies are read after the login";

        Json login = wire.sentTo("/v1/login/custom-id").at(0);
        EXPECT_EQ(login["CustomId"], first.h.device().uniqueId());
        EXPECT_EQ(login["CreateAccount"], true);
        EXPECT_EQ(login["InfoRequestParameters"]["GetPlayerProfile"], true);
        EXPECT_EQ(login["TitleId"], "ZELVO");

        first.type("NameInput", "Ace");
        ASSERT_TRUE(first.h.press("SubmitNameButton"));
        first.settle();
        EXPECT_TRUE(first.logged("Updated Display Name"));
        EXPECT_FALSE(first.shown("NameWindow"));
    }
    // The same device later, with a lower stored score: no name window; the score is still sent.
    OnlineRun again(service.address, &wire, menuWithScore(120), "Main Menu", sameDevice);
    again.settle();
    EXPECT_TRUE(again.logged("Login Successfull"));
    EXPECT_FALSE(again.shown("NameWindow"));
    // The wire is declared outside both runs and so has recorded both. Entry 0 is the first
    // start's 500 and entry 1 the second start's 120, which shows that the client sends a lower
    // score too and leaves the choice of the best to the service.
    std::vector<Json> scores = wire.sentTo("/v1/statistics/update");
    ASSERT_EQ(scores.size(), 2u);
    EXPECT_EQ(scores[0]["Statistics"], Json::parse(R"([{"StatisticName":"HighScore","Value":500}])"));
    EXPECT_EQ(scores[1]["Statistics"][0]["Value"], 120);
    // The board is read by another player who has sent no score and so adds no row. A size of 1
    // therefore means that both starts counted as the same player.
    std::vector<LeaderboardEntry> top = OtherPlayer(service.address, "onlooker").top();
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].DisplayName.value_or("<none>"), "Ace");
    EXPECT_EQ(top[0].StatValue, 500) << "the service keeps the best";
    std::filesystem::remove_all(sameDevice.dataDir);
}

TEST(DeviceLogin, OutsideTheMenuSubmitsNoScore) {
    TestService service;
    Wire wire(service.address);
    OnlineRun run(service.address, &wire, quietScene, "Account");
    // find passes over inactive objects, so null here means that the window is closed. The tests
    // that open it have to reach it with findIncludingInactive.
    ASSERT_TRUE(run.h.find("AccountWindow") == nullptr);
    run.manager().Login();
    run.settle();
    EXPECT_TRUE(run.logged("Login Successfull"));
    EXPECT_TRUE(wire.sentTo("/v1/statistics/update").empty());
    EXPECT_TRUE(run.shown("NameWindow"));
}

TEST(AccountWindow, RegistersLogsInAndAsksForTheRecoveryMail) {
    TestService service;
    Wire wire(service.address);
    OnlineRun run(service.address, &wire, quietScene, "Account");
    run.h.world().findIncludingInactive("AccountWindow")->setActive(true);
    auto message = [&] { return run.h.find("MessageText")->get<Text>()->text; };

    run.type("EmailInput", "pilot@zelvora.example");
    run.type("PasswordInput", "runway42");
    ASSERT_TRUE(run.h.press("RegisterButton"));
    run.settle();
    EXPECT_EQ(message(), "Registered & Logged in Successfully");

    // The fields still hold what was typed for the registration, so this logs in to the account
    // just made, and the recovery request below takes its address from the same field.
    ASSERT_TRUE(run.h.press("LoginButton"));
    run.settle();
    EXPECT_EQ(message(), "Logged in Success");
    EXPECT_TRUE(run.logged("Successful Login"));

    ASSERT_TRUE(run.h.press("ResetPasswordButton"));
    run.settle();
    EXPECT_EQ(message(), "Password reset mail sent");
    Json recovery = wire.sentTo("/v1/account/recovery").at(0);
    EXPECT_EQ(recovery["TitleId"], "ZLVRC") << "the recovery request names the second title";
    EXPECT_EQ(recovery["Email"], "pilot@zelvora.example");
    EXPECT_EQ(wire.sentTo("/v1/login/email").at(0)["TitleId"], "ZELVO");
}

TEST(AccountWindow, TheDeviceKeepsItsTokenSoStrangersGuessesDoNotLockItsOwnerOut) {
    TestService service;
    const std::string tokens = makeTempDir("zelvora-device-tokens") + "/device-tokens";
    auto game = [&](Wire& wire) {
        auto run = std::make_unique<OnlineRun>(service.address, &wire, quietScene, "Account");
        run->h.device().backendClient->keepDeviceTokensIn(tokens);
        run->h.world().findIncludingInactive("AccountWindow")->setActive(true);
        run->type("EmailInput", "owner@zelvora.example");
        run->type("PasswordInput", "runway42");
        return run;
    };
    auto message = [](OnlineRun& run) { return run.h.find("MessageText")->get<Text>()->text; };
    {
        Wire wire(service.address);
        auto first = game(wire);
        std::vector<ServiceAnswer> told;
        first->h.device().observeAnswers([&](const ServiceAnswer& a) { told.push_back(a); });
        ASSERT_TRUE(first->h.press("RegisterButton"));
        first->settle();
        ASSERT_EQ(message(*first), "Registered & Logged in Successfully");
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].body.find(R"j("DeviceToken":"(left out of recordings)")j"), std::string::npos)
            << "a recording keeps no token: " << told[0].body;
    }
    // Strangers from six addresses use up the address's attempts.
    for (int source = 2; source < 8; ++source) {
        httplib::Client stranger("127.0.0.1", std::stoi(service.address.substr(service.address.rfind(':') + 1)));
        stranger.set_interface("127.0.0." + std::to_string(source));
        for (int guess = 0; guess < 5; ++guess)
            stranger.Post("/v1/login/email",
                          Json{{"TitleId", "ZELVO"}, {"Email", "owner@zelvora.example"}, {"Password", "guess"}}.dump(),
                          "application/json");
    }
    // The owner's game, started again, shows the token it kept and gets in.
    Wire wire(service.address);
    auto again = game(wire);
    ASSERT_TRUE(again->h.press("LoginButton"));
    again->settle();
    EXPECT_EQ(message(*again), "Logged in Success");
    ASSERT_EQ(wire.sentTo("/v1/login/email").size(), 1u);
    EXPECT_EQ(wire.sentTo("/v1/login/email")[0].value("DeviceToken", "").size(), 96u);
    // Another device, without one, waits like the strangers.
    std::filesystem::remove(tokens);
    Wire otherWire(service.address);
    auto other = game(otherWire);
    ASSERT_TRUE(other->h.press("LoginButton"));
    other->settle();
    EXPECT_EQ(message(*other), "Too many tries: wait a little");
    std::filesystem::remove_all(std::filesystem::path(tokens).parent_path());
}

TEST(AccountWindow, APasswordOfFiveCharactersOrFewerIsNotSent) {
    TestService service;
    Wire wire(service.address);
    OnlineRun run(service.address, &wire, quietScene, "Account");
    struct Case {
        const char* password;
        bool sent;
    };
    // Characters count, not bytes: five accented letters are ten bytes and still too short.
    for (auto [password, sent] : {Case{"", false},
                                  {"abcde", false},
                                  {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", false},
                                  {"abcdef", true}}) {
        // The count serves twice: as the base for the number of requests this row sends, and as
        // part of the address. It stays 0 until a registration goes out, so all four rows here use
        // p0, and a further row after the accepted one would use p1, an address not yet taken.
        size_t before = wire.sentTo("/v1/register").size();
        // Three rows in a row expect the same refusal. Without clearing the line, the text left by
        // one row would satisfy the next even if that call wrote nothing.
        run.manager().messageText->text = "";
        run.type("EmailInput", std::string("p") + std::to_string(before) + "@zelvora.example");
        run.type("PasswordInput", password);
        run.manager().RegisterButton();
        run.settle();
        EXPECT_EQ(wire.sentTo("/v1/register").size() - before, sent ? 1u : 0u) << password;
        EXPECT_EQ(run.manager().messageText->text,
                  sent ? "Registered & Logged in Successfully" : "Email too short")
            << password;
    }
}

TEST(BackendErrors, EveryFailureWritesTheTwoLinesAndChangesNothingOnScreen) {
    TestService service;
    OtherPlayer(service.address, "someone"); // the service is up and has a player
    struct Case {
        const char* what;
        std::function<void(OnlineRun&)> act;
        const char* code; ///< in the report line
    };
    const Case cases[] = {
        {"display name before a login",
         [](OnlineRun& r) {
             r.type("NameInput", "Ace");
             r.manager().SubmitNameButton();
         },
         "TicketRequired"},
        {"score before a login", [](OnlineRun& r) { r.manager().SendLeaderboard(10); }, "TicketRequired"},
        {"board before a login", [](OnlineRun& r) { r.manager().GetLeaderboard(); }, "TicketRequired"},
        {"currencies before a login", [](OnlineRun& r) { r.manager().GetVirtualCurrencies(); },
         "TicketRequired"},
        {"recovery for a malformed address",
         [](OnlineRun& r) {
             r.type("EmailInput", "not an address");
             r.manager().ResetPasswordButton();
         },
         "InvalidEmail"},
        {"a display name the service refuses",
         [](OnlineRun& r) {
             r.manager().Login();
             r.settle();
             r.type("NameInput", std::string(40, 'x'));
             r.manager().SubmitNameButton();
         },
         "InvalidDisplayName"},
    };
    for (const Case& c : cases) {
        OnlineRun run(service.address, nullptr, quietScene, "Account");
        run.manager().messageText->text = "as it was";
        c.act(run);
        run.settle();
        std::vector<std::string> lines = run.debugLines();
        auto at = std::find(lines.begin(), lines.end(), "Error while logging In/Creating account");
        ASSERT_NE(at, lines.end()) << c.what;
        ASSERT_NE(at + 1, lines.end()) << c.what;
        EXPECT_NE((at + 1)->find(c.code), std::string::npos) << c.what << ": " << *(at + 1);
        if (std::string(c.code) == "InvalidDisplayName") {
            EXPECT_TRUE(run.shown("NameWindow")) << "the name window waits for a name the service takes";
            EXPECT_EQ(run.manager().nameMessage->text, "Names have 1 to 32 characters, one visible");
        } else if (std::string(c.code) != "InvalidEmail") {
            EXPECT_EQ(run.manager().messageText->text, "as it was") << c.what;
        }
    }
}

TEST(AccountWindow, EveryRefusalOfTheAccountWindowSaysWhyOnItsMessageLine) {
    TestService service;
    OtherPlayer(service.address, "someone");
    struct Case {
        const char* email;
        const char* password;
        const char* button;
        const char* says;
    };
    const Case cases[] = {
        {"nobody@zelvora.example", "wrong-password", "LoginButton", "Wrong e-mail or password"},
        {"not an address", "runway42", "LoginButton", "That is not an e-mail address"},
        {"taken@zelvora.example", "runway42", "RegisterButton", "That e-mail already has an account"},
        {"not an address", "", "ResetPasswordButton", "That is not an e-mail address"},
    };
    // One run serves all the cases, and this registration is what makes the third one fail with an
    // address already in use. Neighbouring cases expect different texts, so a message left over
    // from the case before cannot pass for the new one.
    OnlineRun run(service.address, nullptr, quietScene, "Account");
    run.h.world().findIncludingInactive("AccountWindow")->setActive(true);
    run.type("EmailInput", "taken@zelvora.example");
    run.type("PasswordInput", "runway42");
    ASSERT_TRUE(run.h.press("RegisterButton"));
    run.settle();
    ASSERT_EQ(run.manager().messageText->text, "Registered & Logged in Successfully");
    for (const Case& c : cases) {
        run.type("EmailInput", c.email);
        run.type("PasswordInput", c.password);
        ASSERT_TRUE(run.h.press(c.button));
        run.settle();
        EXPECT_EQ(run.manager().messageText->text, c.says) << c.email << " " << c.button;
        EXPECT_TRUE(run.logged("Error while logging In/Creating account")) << "the log still has it";
    }
    // A success after a refusal replaces the message.
    run.type("EmailInput", "taken@zelvora.example");
    run.type("PasswordInput", "runway42");
    ASSERT_TRUE(run.h.press("LoginButton"));
    run.settle();
    EXPECT_EQ(run.manager().messageText->text, "Logged in Success");
}

TEST(NameWindow, ABlankNameIsNotSentAndTheWindowSaysWhy) {
    TestService service;
    Wire wire(service.address);
    OnlineRun run(service.address, &wire, quietScene, "Account");
    run.manager().Login();
    run.settle();
    ASSERT_TRUE(run.shown("NameWindow"));
    // A name of spaces alone counts as blank, just like an empty one. The window answers both by
    // itself, so the wire must have seen no display-name request; that is checked before "Ace" is
    // submitted, which does send one.
    for (const char* blank : {"", "   "}) {
        run.type("NameInput", blank);
        ASSERT_TRUE(run.h.press("SubmitNameButton"));
        run.settle(1);
        EXPECT_EQ(run.manager().nameMessage->text, "Type a name first") << "'" << blank << "'";
        EXPECT_TRUE(run.shown("NameWindow"));
    }
    EXPECT_TRUE(wire.sentTo("/v1/profile/display-name").empty());
    run.type("NameInput", "Ace");
    ASSERT_TRUE(run.h.press("SubmitNameButton"));
    run.settle();
    EXPECT_FALSE(run.shown("NameWindow"));
}

// Three runs: another device registers the e-mail account, this device plays as its own player and
// then logs in by e-mail, and this device starts again. Unless the e-mail login ties the device to
// the account, the last start would return to the device's first player and the board would show
// two rows of 1,370.
TEST(AccountLink, AnEmailLoginOnThisDeviceMakesTheDeviceThatPlayerSoTheBoardHasOneRow) {
    TestService service;
    Wire wire(service.address);
    HarnessOptions sameDevice;
    sameDevice.dataDir = makeTempDir("zelvora-device");
    {
        // No options are passed, so this run does not use the data directory shared by the two
        // runs below, and the account exists before this device has ever logged in.
        OnlineRun made(service.address, nullptr, quietScene, "Account");
        made.type("EmailInput", "ace@zelvora.example");
        made.type("PasswordInput", "runway42");
        made.manager().RegisterButton();
        made.settle();
        ASSERT_EQ(made.manager().messageText->text, "Registered & Logged in Successfully");
    }
    {
        // This device: a menu start logs it in and sends 1,370 under its own name.
        OnlineRun first(service.address, &wire, menuWithScore(1370), "Main Menu", sameDevice);
        first.settle();
        first.type("NameInput", "Ace");
        ASSERT_TRUE(first.h.press("SubmitNameButton"));
        first.settle();
        // Then the player logs in with the e-mail account from the account window.
        first.type("EmailInput", "ace@zelvora.example");
        first.type("PasswordInput", "runway42");
        first.manager().LoginButton();
        first.settle();
        EXPECT_EQ(first.manager().messageText->text, "Logged in Success");
        // The e-mail login carries the device's id along. That is how the service can link the
        // two, so that the later login by device id alone ends in the e-mail account.
        EXPECT_EQ(wire.sentTo("/v1/login/email").at(0)["CustomId"], first.h.device().uniqueId());
        first.manager().SendLeaderboard(1370); // the game-over SUBMIT
        first.settle();
    }
    // The next menu start of this device logs in as the e-mail account and sends the run again.
    OnlineRun again(service.address, &wire, menuWithScore(1370), "Main Menu", sameDevice);
    again.settle();
    EXPECT_FALSE(again.shown("NameWindow")) << "the account took the device's name";
    std::vector<LeaderboardEntry> top = OtherPlayer(service.address, "onlooker").top();
    ASSERT_EQ(top.size(), 1u) << "one player, one row";
    EXPECT_EQ(top[0].StatValue, 1370);
    EXPECT_EQ(top[0].DisplayName.value_or("<none>"), "Ace");
    // Name and score would be the same for either player, so they can't tell whose row is left.
    // The player id can: it must be the one this device's new login was given.
    EXPECT_EQ(top[0].PlayerId, again.h.device().backend().playerId());
    std::filesystem::remove_all(sameDevice.dataDir);
}

TEST(BackendErrors, WithoutAServiceEveryRequestFailsInALaterFrame) {
    TestService service;
    std::string address = service.address;
    service.stop();
    for (const std::string& to : {address, std::string()}) {
        OnlineRun run(to, nullptr, quietScene, "Account");
        run.manager().Login();
        run.manager().SendLeaderboard(5);
        EXPECT_TRUE(run.debugLines().empty()) << "the handlers run later, never inside the call";
        run.settle(1);
        std::vector<std::string> lines = run.debugLines();
        // Two requests with two lines each make four, in the order of the calls: headlines at 0
        // and 2, reports at 1 and 3. The login fails with NoAnswer because nothing replied, as
        // opposed to a refusal by the service.
        ASSERT_EQ(lines.size(), 4u) << to;
        EXPECT_EQ(lines[0], "Error while logging In/Creating account");
        EXPECT_NE(lines[1].find("NoAnswer"), std::string::npos) << lines[1];
        EXPECT_EQ(lines[2], "Error while logging In/Creating account");
        EXPECT_FALSE(run.shown("NameWindow"));
    }
}

TEST(Network, AHeldAnswerLeavesTheFramesRunning) {
    TestService service;
    Wire wire(service.address);
    OnlineRun run(service.address, &wire, quietScene, "Account");
    // Holding has to begin before the login, or the answer could get through first.
    // waitUntilHolding then makes sure that the request has reached the wire, so the two seconds
    // of frames really run with an answer outstanding.
    wire.hold();
    run.manager().Login();
    ASSERT_TRUE(wire.waitUntilHolding(1));
    const double before = run.h.world().time().time;
    run.h.stepSeconds(2);
    EXPECT_NEAR(run.h.world().time().time - before, 2.0, 1e-3);
    EXPECT_EQ(wire.waiting(), 1) << "the login is still at the wire while the frames went on";
    EXPECT_FALSE(run.logged("Login Successfull"));
    wire.release();
    run.settle();
    EXPECT_TRUE(run.logged("Login Successfull"));
}

TEST(Network, AnAnswerForAManagerThatIsGoneIsDropped) {
    TestService service;
    Wire wire(service.address);
    OnlineRun run(service.address, &wire, quietScene, "Account");
    wire.hold();
    run.manager().Login();
    // The step after loadScene completes the change of scene while the answer is still held, so
    // the answer arrives only once the manager that asked is gone. The new manager does not log in
    // by itself, so a success line or a name window could come only from the old request.
    run.h.world().loadScene("Account"); // a fresh manager replaces the old one
    run.h.step();
    wire.release();
    run.settle();
    EXPECT_FALSE(run.logged("Login Successfull"));
    EXPECT_FALSE(run.shown("NameWindow"));
}

TEST(DeviceLogin, WithNoAnswerTheMenuSaysSoTriesAgainAndResumesWhenTheServiceIsBack) {
    TestService service;
    const int port = service.port();
    service.stop();
    OnlineRun run(service.address, nullptr, menuWithScore(300), "Main Menu");
    run.settle();
    EXPECT_TRUE(run.shown("OfflineNotice")) << "an offline start says so";
    EXPECT_FALSE(run.shown("NameWindow"));
    ASSERT_TRUE(run.h.press("Settings"));
    run.h.stepSeconds(0.3);
    EXPECT_FALSE(run.shown("OfflineNotice")) << "a side panel takes the room around PLAY";
    ASSERT_TRUE(run.h.press("ClosePanels"));
    run.h.step();
    EXPECT_TRUE(run.shown("OfflineNotice"));
    const auto failures = [&run] {
        const std::vector<std::string> lines = run.debugLines();
        return std::count(lines.begin(), lines.end(), "Error while logging In/Creating account");
    };
    const auto before = failures();
    // The leaderboard answers the first tap: the notice that there is no connection.
    ASSERT_TRUE(run.h.press("LeaderboardButton"));
    run.settle(2);
    EXPECT_TRUE(run.shown("NetworkErrorPanel"));
    run.h.stepSeconds(BackendManager::loginRetrySeconds);
    run.settle(1);
    EXPECT_EQ(failures(), before + 1) << "the login again after " << BackendManager::loginRetrySeconds << " s";

    service.start(port);
    run.h.stepSeconds(BackendManager::loginRetrySeconds);
    run.settle();
    EXPECT_TRUE(run.logged("Login Successfull")) << "back by itself";
    EXPECT_TRUE(run.logged("Leaderboard Updated Successfully")) << "the stored score goes up";
    EXPECT_FALSE(run.shown("OfflineNotice"));
    EXPECT_TRUE(run.shown("NameWindow"));
    run.h.stepSeconds(3 * BackendManager::loginRetrySeconds);
    run.settle(1);
    const std::vector<std::string> lines = run.debugLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Login Successfull"), 1) << "logged in once, and no more tries";
}
