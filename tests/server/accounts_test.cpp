// Device and e-mail accounts: logins, registration, the failed-login brake, recovery and reset.
#include "tests/server/service_fixture.h"

#include <algorithm>
#include <functional>
#include <future>
#include <latch>
#include <regex>

namespace zv::test {
namespace {

using nlohmann::json;

// Sends requests to the account endpoints of a server whose store is the test parameter, and
// checks the replies, the database rows and the mails waiting in the outbox. Time passes by
// `advanceClock`, so waits of an hour or a day cost nothing. Failed logins are expected to count
// per pair of source and e-mail address, with a looser cap per address over all sources; tests
// therefore play several clients through different 127.0.0.x sources. Counts, tickets and codes
// carry over from step to step within a test, so the order of its requests matters.
class Accounts : public ServiceTest {
protected:
    // Turns off the demand for a user name, so the address and password are enough.
    Reply registerUser(const std::string& email, const std::string& password) {
        return post("/v1/register",
                    {{"Email", email}, {"Password", password}, {"RequireBothUsernameAndEmail", false}});
    }
    Reply login(const std::string& email, const std::string& password) {
        return post("/v1/login/email", {{"Email", email}, {"Password", password}});
    }
    Reply loginFrom(const std::string& source, const std::string& email, const std::string& password) {
        return postFrom(source, "/v1/login/email", {{"Email", email}, {"Password", password}});
    }
    Reply askRecovery(const std::string& email, const std::string& source = "127.0.0.1") {
        return postFrom(source, "/v1/account/recovery", {{"TitleId", "ZLVRC"}, {"Email", email}});
    }
    /// Runs `request` `count` times at once, each on a thread and connection of its own.
    std::vector<Reply> inParallel(int count, const std::function<Reply()>& request) {
        // Every thread waits for the others before it sends: on a busy machine with few cores,
        // the first would otherwise be answered before the last is even made.
        std::latch ready(count);
        // `launch::async` is needed: a deferred call would run only inside `get()` and wait at the
        // latch for threads that never start. The futures are declared after the latch and so
        // destroyed before it, and their destructors wait for the threads that still use it.
        std::vector<std::future<Reply>> answers;
        for (int i = 0; i < count; ++i)
            answers.push_back(std::async(std::launch::async, [&] {
                ready.arrive_and_wait();
                return request();
            }));
        std::vector<Reply> replies;
        // Replies come in the order the threads were made, not the order the server answered, so
        // callers count them and do not rely on positions.
        for (auto& answer : answers) replies.push_back(answer.get());
        return replies;
    }
    /// How many of `replies` have the status `status`.
    static int countStatus(const std::vector<Reply>& replies, int status) {
        return static_cast<int>(std::count_if(replies.begin(), replies.end(),
                                              [&](const Reply& r) { return r.status == status; }));
    }
    /// The reset code of the newest mail in the outbox.
    std::string lastResetCode() {
        auto rows = readTable("SELECT body FROM outbox ORDER BY id DESC LIMIT 1");
        std::smatch match;
        static const std::regex code("reset code: ([0-9a-f]{64})");
        // The empty check comes first because `rows[0][0]` needs a row.
        if (rows.empty() || !std::regex_search(rows[0][0], match, code)) {
            // ASSERT cannot be used in a function that returns a value, so the failure is recorded
            // and the caller goes on with an empty code.
            ADD_FAILURE() << "no reset code in the outbox";
            return "";
        }
        // Group 1 is the 64 hex digits without the words before them. Returning it copies the
        // text, which matters because `match` only points into `rows`.
        return match[1];
    }
};

TEST_P(Accounts, DeviceLoginCreatesOnceAndReturnsTheProfileWithItsName) {
    // Sent unchanged twice: `CreateAccount` is true the second time as well, so `NewlyCreated`
    // being false shows that an existing account is found before one is made.
    json request = {{"CustomId", "device-1"},
                    {"CreateAccount", true},
                    {"InfoRequestParameters", {{"GetPlayerProfile", true}}}};
    Reply first = post("/v1/login/custom-id", request);
    ASSERT_EQ(first.status, 200) << first.body.dump();
    EXPECT_TRUE(first.body["NewlyCreated"].get<bool>());
    EXPECT_EQ(first.body["SessionTicket"].get<std::string>().size(), 64u);
    const json& profile = first.body["InfoResultPayload"]["PlayerProfile"];
    EXPECT_EQ(profile["PlayerId"], first.body["PlayerId"]);
    EXPECT_FALSE(profile.contains("DisplayName")) << "a new account has no name";

    Reply named = post("/v1/profile/display-name", {{"DisplayName", "Ace"}}, first.body["SessionTicket"]);
    ASSERT_EQ(named.status, 200) << named.body.dump();

    Reply again = post("/v1/login/custom-id", request);
    ASSERT_EQ(again.status, 200);
    EXPECT_FALSE(again.body["NewlyCreated"].get<bool>());
    EXPECT_EQ(again.body["PlayerId"], first.body["PlayerId"]);
    EXPECT_EQ(again.body["InfoResultPayload"]["PlayerProfile"]["DisplayName"], "Ace");
    // Each login opens a session of its own, even for the same player.
    EXPECT_NE(again.body["SessionTicket"], first.body["SessionTicket"]);

    // The payload is still there when no profile is asked for, as an empty object and not null.
    Reply noProfile = post("/v1/login/custom-id", {{"CustomId", "device-1"}});
    EXPECT_EQ(noProfile.body["InfoResultPayload"], json::object()) << "profile only when asked";

    Reply unknown = post("/v1/login/custom-id", {{"CustomId", "device-2"}, {"CreateAccount", false}});
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.code(), "AccountNotFound");
}

TEST_P(Accounts, DeviceIdentifiersAreStoredOnlyHashed) {
    deviceTicket("very-recognisable-device-id");
    for (const auto& row : readTable("SELECT device_hash FROM device_logins"))
        EXPECT_EQ(row[0].find("recognisable"), std::string::npos);
    // The loop above would pass on an empty table; this makes sure there was a row to look at.
    ASSERT_EQ(readTable("SELECT 1 FROM device_logins").size(), 1u);
}

TEST_P(Accounts, RegistrationLogsInAndRefusesTheSameAddressInAnyCase) {
    Reply made = registerUser("Pilot@Example.com", "secret-1");
    ASSERT_EQ(made.status, 200) << made.body.dump();
    Reply inventory = post("/v1/inventory", json::object(), made.body["SessionTicket"]);
    EXPECT_EQ(inventory.status, 200) << "the registration's ticket works";

    // The first spelling repeats the registration exactly, the others differ only in case; all
    // three must hit the same account.
    for (const char* again : {"Pilot@Example.com", "pilot@example.com", "PILOT@EXAMPLE.COM"}) {
        Reply refused = registerUser(again, "other-secret");
        EXPECT_EQ(refused.status, 409) << again;
        EXPECT_EQ(refused.code(), "EmailTaken") << again;
    }
    // A fourth spelling with the first password: the refused registrations must not have replaced
    // it with "other-secret".
    Reply loggedIn = login("pilot@EXAMPLE.com", "secret-1");
    ASSERT_EQ(loggedIn.status, 200) << loggedIn.body.dump();
    EXPECT_EQ(loggedIn.body["PlayerId"], made.body["PlayerId"]);
}

TEST_P(Accounts, WrongPasswordAndUnknownAddressGetTheSameRefusal) {
    ASSERT_EQ(registerUser("a@example.com", "secret-1").status, 200);
    Reply wrong = login("a@example.com", "secret-2");
    // The password is one that would be right for the other address, so only the missing account
    // can cause the refusal.
    Reply nobody = login("b@example.com", "secret-1");
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(wrong.code(), "WrongCredentials");
    // Whole bodies are compared, since any difference would tell a caller which addresses have
    // accounts.
    EXPECT_EQ(nobody.body, wrong.body);
    EXPECT_EQ(nobody.status, wrong.status);
}

TEST_P(Accounts, AddressesAndPasswordsAreChecked) {
    // A named string, because the table keeps only a pointer to its characters and must not
    // outlive them.
    const std::string tooLong(129, 'p');
    struct Case {
        const char* email;
        const char* password;
        const char* code;
    };
    // Only the first entry names its type; the list takes it from there. The passwords here have 5
    // and 129 characters, and six are accepted further down.
    for (auto [email, password, code] : {
             Case{"no-at-sign.example.com", "secret-1", "InvalidEmail"},
             {"a@nodot", "secret-1", "InvalidEmail"},
             {"two words@example.com", "secret-1", "InvalidEmail"},
             {"a@@example.com", "secret-1", "InvalidEmail"},
             {"@example.com", "secret-1", "InvalidEmail"},
             {"a@example..com", "secret-1", "InvalidEmail"},
             {"short@example.com", "12345", "InvalidPassword"},
             {"long@example.com", tooLong.c_str(), "InvalidPassword"},
         }) {
        Reply reply = registerUser(email, password);
        EXPECT_EQ(reply.status, 400) << email;
        EXPECT_EQ(reply.code(), code) << email;
    }
    // 64 + 1 + 190 + 4 = 259 characters.
    std::string longAddress = std::string(64, 'a') + "@" + std::string(190, 'b') + ".com";
    EXPECT_EQ(registerUser(longAddress, "secret-1").code(), "InvalidEmail") << "over 254 characters";
    EXPECT_EQ(registerUser("o'hara+zv@mail.example.com", "123456").status, 200) << "quote and plus are fine";
}

TEST_P(Accounts, RepeatedFailuresForOneAddressAreSlowedDown) {
    ASSERT_EQ(registerUser("target@example.com", "right-password").status, 200);
    // Five failures are free: each is still checked and answered as a wrong password.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(login("target@example.com", "guess").code(), "WrongCredentials");

    // The right password is refused too, because the brake answers before the password is looked
    // at. If it were let through, the brake would tell a guesser when a guess was right.
    Reply braked = login("target@example.com", "right-password");
    EXPECT_EQ(braked.status, 429);
    EXPECT_EQ(braked.code(), "TooManyAttempts");
    EXPECT_EQ(braked.retryAfter, "2");
    EXPECT_EQ(login("other@example.com", "guess").code(), "WrongCredentials") << "other addresses unaffected";

    advanceClock(2);
    // Once the wait is over one more guess is checked. It is the sixth failure and starts the next
    // wait, 4 seconds instead of 2.
    EXPECT_EQ(login("target@example.com", "guess").code(), "WrongCredentials");
    EXPECT_EQ(login("target@example.com", "right-password").retryAfter, "4") << "the wait doubles";
    advanceClock(4);
    // The attempt refused during the wait did not lengthen it: 4 seconds after the sixth failure
    // the login goes through.
    EXPECT_EQ(login("target@example.com", "right-password").status, 200);
    EXPECT_EQ(login("target@example.com", "guess").code(), "WrongCredentials")
        << "a success clears the count";
}

TEST_P(Accounts, AnAddressIdleForADayStartsAfresh) {
    ASSERT_EQ(registerUser("target@example.com", "right-password").status, 200);
    // Uses up the free guesses, so that the next one would have to wait.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(login("target@example.com", "guess").status, 401);
    advanceClock(24 * 3600);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(login("target@example.com", "guess").status, 401) << "free guess " << i << " again";
    // Ten wrong guesses have been made by now, yet the wait is the first step of 2 seconds, so the
    // five from the day before no longer count.
    EXPECT_EQ(login("target@example.com", "guess").retryAfter, "2") << "counted from zero";
}

TEST_P(Accounts, ParallelGuessesCheckNoMorePasswordsThanTheBrakeAllows) {
    ASSERT_EQ(registerUser("target@example.com", "right-password").status, 200);
    // All forty arrive together, so an attempt has to be counted before its password is checked.
    // Counting afterwards would let many requests see a count below five and pass.
    auto guesses = inParallel(40, [&] { return loginFrom("127.0.0.1", "target@example.com", "guess"); });
    // Each 401 is a password that was checked; a 429 was refused before its hash.
    EXPECT_EQ(countStatus(guesses, 401), 5);
    EXPECT_EQ(countStatus(guesses, 429), 35);

    EXPECT_EQ(loginFrom("127.0.0.1", "target@example.com", "right-password").code(), "TooManyAttempts")
        << "the guessing source waits, whatever it sends";
    Reply owner = loginFrom("127.0.0.2", "target@example.com", "right-password");
    EXPECT_EQ(owner.status, 200) << "the owner elsewhere is not locked out: " << owner.body.dump();
    EXPECT_EQ(loginFrom("127.0.0.1", "target@example.com", "guess").code(), "TooManyAttempts")
        << "the owner's login does not clear the stranger's count";
}

TEST_P(Accounts, LoginsAnsweredBusyAreGivenBackToTheBrake) {
    // The options are read when the server starts, so they are set before `restart()`. Real
    // hashing is slow enough for five requests to overlap on the single worker.
    options.fastHashing = false; // interactive limits, about 0.1 s a hash
    options.hashWorkers = 1;
    // With no queue, a request that finds the worker taken is answered 503 at once.
    options.hashQueue = 0;
    restart();
    ASSERT_EQ(registerUser("target@example.com", "right-password").status, 200);
    auto first = inParallel(5, [&] { return loginFrom("127.0.0.1", "target@example.com", "guess"); });
    // The split depends on timing, so only the sum is fixed; each of the five is either checked or
    // turned away.
    int checked = countStatus(first, 401), busy = countStatus(first, 503);
    EXPECT_GE(busy, 1) << "one worker and no queue cannot take five hashes at once";
    EXPECT_EQ(checked + busy, 5);
    // Only the passwords checked count: the rest of the five free guesses remain.
    int more = 0;
    while (more < 10 && login("target@example.com", "guess").status == 401) ++more;
    // If 2 were checked and 3 were busy, three more guesses must get a 401 before the brake
    // closes. Had the busy ones been counted, `more` would be 0 and the sum 2. The loop stops at
    // 10, so a brake that never closes fails here instead of running on.
    EXPECT_EQ(checked + more, 5);
}

TEST_P(Accounts, GuessesFromManySourcesMeetTheLooserCapOfTheAddress) {
    ASSERT_EQ(registerUser("target@example.com", "right-password").status, 200);
    // Six sources with five free guesses each use up the address's thirty per quarter hour.
    for (int source = 2; source < 8; ++source)
        for (int guess = 0; guess < 5; ++guess)
            ASSERT_EQ(loginFrom("127.0.0." + std::to_string(source), "target@example.com", "guess").status,
                      401)
                << "source " << source << " guess " << guess;
    // This source has made no attempt yet, so a refusal can only come from the thirty failures of
    // the address. The sources before it stopped at five each, since a sixth would have met their
    // own wait.
    Reply braked = loginFrom("127.0.0.9", "target@example.com", "right-password");
    EXPECT_EQ(braked.code(), "TooManyAttempts") << "even a fresh source waits once the address is capped";
    // The whole quarter hour, 15 times 60, as the test has not moved the clock since the first
    // guess.
    EXPECT_EQ(braked.retryAfter, "900");
    EXPECT_EQ(loginFrom("127.0.0.9", "other@example.com", "guess").code(), "WrongCredentials")
        << "other addresses unaffected";

    advanceClock(900);
    EXPECT_EQ(loginFrom("127.0.0.9", "target@example.com", "right-password").status, 200);
}

TEST_P(Accounts, ADeviceThatLoggedInBeforeIsNotHeldByStrangersGuesses) {
    Reply made = registerUser("owner@example.com", "right-password");
    ASSERT_EQ(made.status, 200);
    const std::string registered = made.body.value("DeviceToken", "");
    EXPECT_EQ(registered.size(), 96u);
    Reply logged = login("owner@example.com", "right-password");
    ASSERT_EQ(logged.status, 200);
    const std::string token = logged.body.value("DeviceToken", "");
    ASSERT_EQ(token.size(), 96u);
    EXPECT_NE(token, registered) << "each login hands out a token of its own";
    ASSERT_EQ(registerUser("other@example.com", "other-password").status, 200);
    const std::string othersToken = login("other@example.com", "other-password").body.value("DeviceToken", "");

    // Strangers from six sources fill the address's thirty attempts.
    for (int source = 2; source < 8; ++source)
        for (int guess = 0; guess < 5; ++guess)
            loginFrom("127.0.0." + std::to_string(source), "owner@example.com", "guess");
    auto withToken = [&](const std::string& source, const std::string& password, const std::string& shown) {
        return postFrom(source, "/v1/login/email",
                        {{"Email", "owner@example.com"}, {"Password", password}, {"DeviceToken", shown}});
    };
    EXPECT_EQ(loginFrom("127.0.0.9", "owner@example.com", "right-password").code(), "TooManyAttempts")
        << "without its token the owner is a stranger too";
    std::string forged = token;
    forged.back() = forged.back() == '0' ? '1' : '0';
    const struct {
        const char* what;
        std::string shown;
    } strangers[] = {
        {"a forged token", forged},
        {"another account's token", othersToken},
        {"a token cut short", token.substr(0, 95)},
        {"garbage", "not-a-token"},
    };
    for (const auto& s : strangers)
        EXPECT_EQ(withToken("127.0.0.9", "right-password", s.shown).code(), "TooManyAttempts") << s.what;

    // From the stranger's own held source, and from anywhere else: the device's token lets it in.
    for (const char* source : {"127.0.0.2", "127.0.0.10"}) {
        Reply in = withToken(source, "right-password", token);
        EXPECT_EQ(in.status, 200) << source << " " << in.body.dump();
        EXPECT_EQ(in.body.value("DeviceToken", "").size(), 96u);
    }
    EXPECT_EQ(withToken("127.0.0.9", "right-password", registered).status, 200) << "the registration's token too";

    // The device's own guesses meet a brake of its own, as tight as a source's.
    for (int guess = 0; guess < 5; ++guess)
        EXPECT_EQ(withToken("127.0.0.11", "wrong", token).code(), "WrongCredentials") << guess;
    EXPECT_EQ(withToken("127.0.0.12", "right-password", token).code(), "TooManyAttempts");
    EXPECT_EQ(withToken("127.0.0.12", "right-password", registered).status, 200) << "another device of the owner";

    // A new password ends the old tokens.
    ASSERT_EQ(askRecovery("owner@example.com").status, 200);
    ASSERT_EQ(post("/v1/account/reset", {{"Token", lastResetCode()}, {"Password", "new-password"}}).status, 200);
    for (int source = 2; source < 8; ++source)
        for (int guess = 0; guess < 5; ++guess)
            loginFrom("127.0.0." + std::to_string(source + 20), "owner@example.com", "guess");
    EXPECT_EQ(withToken("127.0.0.13", "new-password", registered).code(), "TooManyAttempts");
}

TEST_P(Accounts, RecoveryMailsAreLimitedPerAddressAndPerSource) {
    ASSERT_EQ(registerUser("flooded@example.com", "old-secret").status, 200);
    // All from one source for one address, so the address's cap of three an hour is the first to
    // close.
    auto flood = inParallel(60, [&] { return askRecovery("flooded@example.com"); });
    EXPECT_EQ(countStatus(flood, 200), 3);
    EXPECT_EQ(countStatus(flood, 429), 57);
    // Counts the stored mails and not only the replies: a refused request must not leave a mail
    // behind.
    EXPECT_EQ(readTable("SELECT 1 FROM outbox").size(), 3u) << "one mail per admitted request";
    Reply later = askRecovery("flooded@example.com", "127.0.0.2");
    EXPECT_EQ(later.code(), "TooManyAttempts") << "the address's cap holds from any source";
    EXPECT_EQ(later.retryAfter, "3600");

    // One source asking for many addresses, known or not, is capped too; others are not.
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(askRecovery("nobody" + std::to_string(i) + "@example.com").status, 200) << i;
    // The source's cap is 20 requests an hour: three admitted for the flooded address and
    // seventeen for unknown ones. The 57 refused requests took nothing from it, or the seventeen
    // would not have passed.
    EXPECT_EQ(askRecovery("nobody-else@example.com").code(), "TooManyAttempts");
    // The same address passes from another source, so it was the source that was capped.
    EXPECT_EQ(askRecovery("nobody-else@example.com", "127.0.0.3").status, 200);

    advanceClock(3600);
    EXPECT_EQ(askRecovery("flooded@example.com").status, 200) << "a new hour, a new allowance";
    // Three from the first hour and one from now; the unknown addresses added none.
    EXPECT_EQ(readTable("SELECT 1 FROM outbox").size(), 4u);
}

TEST_P(Accounts, KnownAndUnknownAddressesAskingForRecoveryDoTheSameWork) {
    ASSERT_EQ(registerUser("known@example.com", "old-secret").status, 200);
    Reply known = askRecovery("known@example.com");
    Reply unknown = askRecovery("unknown@example.com");
    EXPECT_EQ(known.status, 200);
    // Compared with the known address's reply, so the two cannot drift apart unnoticed.
    EXPECT_EQ(unknown.status, known.status);
    EXPECT_EQ(unknown.body, known.body);
    // Both were counted in the same transaction as the mail would have been: the same write,
    // and so the same disk sync, for either.
    auto counted =
        readTable("SELECT name, attempts FROM brake_counts WHERE name LIKE 'recovery%' ORDER BY name");
    // One row for each address asked about and one for the source, which stands at 2 because both
    // requests came from it. The unknown address is counted although it has no account.
    EXPECT_EQ(counted, (std::vector<std::vector<std::string>>{{"recovery known@example.com", "1"},
                                                              {"recovery unknown@example.com", "1"},
                                                              {"recovery-from 127.0.0.1", "2"}}));
    EXPECT_EQ(readTable("SELECT address FROM outbox"),
              (std::vector<std::vector<std::string>>{{"known@example.com"}}));
}

TEST_P(Accounts, ANewResetCodeVoidsTheOlderAndAResetVoidsAll) {
    ASSERT_EQ(registerUser("twice@example.com", "old-secret").status, 200);
    // Two requests stay below the cap of three an hour for one address.
    ASSERT_EQ(askRecovery("twice@example.com").status, 200);
    std::string first = lastResetCode();
    ASSERT_EQ(askRecovery("twice@example.com").status, 200);
    std::string second = lastResetCode();
    ASSERT_NE(first, second);
    // Asking again replaces the row instead of adding a second.
    EXPECT_EQ(readTable("SELECT 1 FROM reset_codes").size(), 1u) << "one live code per account";

    EXPECT_EQ(post("/v1/account/reset", {{"Token", first}, {"Password", "first-secret"}}).code(),
              "InvalidResetToken")
        << "the newer mail voided the older code";
    // The second code still works after the failed try with the first one, so a refused reset does
    // not use up the live code.
    ASSERT_EQ(post("/v1/account/reset", {{"Token", second}, {"Password", "new-secret"}}).status, 200);
    EXPECT_TRUE(readTable("SELECT 1 FROM reset_codes").empty()) << "the reset voided every code";
    EXPECT_EQ(login("twice@example.com", "new-secret").status, 200);
}

TEST_P(Accounts, AResetLiftsTheBrakeOfItsSourceOnly) {
    ASSERT_EQ(registerUser("forgot@example.com", "old-secret").status, 200);
    // Five failures from each source use up the free guesses of both, so either would be refused
    // next.
    for (const char* source : {"127.0.0.1", "127.0.0.2"})
        for (int i = 0; i < 5; ++i) loginFrom(source, "forgot@example.com", "wrong-guess");
    ASSERT_EQ(askRecovery("forgot@example.com").status, 200);
    ASSERT_EQ(post("/v1/account/reset", {{"Token", lastResetCode()}, {"Password", "new-secret"}}).status,
              200);
    // The clock has not moved, so without the reset this login would still be refused.
    EXPECT_EQ(loginFrom("127.0.0.1", "forgot@example.com", "new-secret").status, 200);
    EXPECT_EQ(loginFrom("127.0.0.2", "forgot@example.com", "new-secret").code(), "TooManyAttempts")
        << "another source's failures stay";
}

TEST_P(Accounts, RecoveryMailUnlocksOneResetAndEndsOldTickets) {
    Reply made = registerUser("lost@example.com", "old-secret");
    ASSERT_EQ(made.status, 200);
    std::string oldTicket = made.body["SessionTicket"];

    Reply asked = post("/v1/account/recovery", {{"TitleId", "ZLVRC"}, {"Email", "Lost@example.com"}});
    Reply stranger = post("/v1/account/recovery", {{"TitleId", "ZLVRC"}, {"Email", "nobody@example.com"}});
    ASSERT_EQ(asked.status, 200);
    EXPECT_EQ(stranger.status, asked.status) << "no hint whether the address has an account";
    EXPECT_EQ(stranger.body, asked.body);
    auto outbox = readTable("SELECT address, title_id FROM outbox");
    ASSERT_EQ(outbox.size(), 1u) << "only the real account gets a mail";
    EXPECT_EQ(outbox[0], (std::vector<std::string>{"lost@example.com", "ZLVRC"}));

    std::string code = lastResetCode();
    for (const std::string& line : logLines()) EXPECT_EQ(line.find(code), std::string::npos) << line;
    // The old ticket is in use when the reset comes: the service remembers it, and its board page.
    const json board = {{"StatisticName", "HighScore"}};
    for (int i = 0; i < 2; ++i) ASSERT_EQ(post("/v1/leaderboard", board, oldTicket).status, 200);

    Reply reset = post("/v1/account/reset", {{"Token", code}, {"Password", "new-secret"}});
    ASSERT_EQ(reset.status, 200) << reset.body.dump();
    EXPECT_EQ(login("lost@example.com", "old-secret").code(), "WrongCredentials");
    EXPECT_EQ(login("lost@example.com", "new-secret").status, 200);
    EXPECT_EQ(post("/v1/leaderboard", board, oldTicket).code(), "InvalidTicket");
    EXPECT_EQ(post("/v1/inventory", json::object(), oldTicket).code(), "InvalidTicket");

    Reply reused = post("/v1/account/reset", {{"Token", code}, {"Password", "third-secret"}});
    EXPECT_EQ(reused.status, 400);
    EXPECT_EQ(reused.code(), "InvalidResetToken");
    EXPECT_EQ(post("/v1/account/reset", {{"Token", std::string(64, 'a')}, {"Password", "x-secret"}}).code(),
              "InvalidResetToken");
}

TEST_P(Accounts, ResetCodesExpireAfterAnHour) {
    ASSERT_EQ(registerUser("slow@example.com", "old-secret").status, 200);
    // The title is left out here, and the request is still accepted.
    ASSERT_EQ(post("/v1/account/recovery", {{"Email", "slow@example.com"}}).status, 200);
    std::string code = lastResetCode();
    // Exactly one hour: the code is already expired at 3600 seconds, not only after them.
    advanceClock(3600);
    EXPECT_EQ(post("/v1/account/reset", {{"Token", code}, {"Password", "new-secret"}}).code(),
              "InvalidResetToken");
    // The refused reset must not have changed the password.
    EXPECT_EQ(login("slow@example.com", "old-secret").status, 200);
}

TEST_P(Accounts, InventoryHoldsTheGameCurrency) {
    Reply inventory = post("/v1/inventory", json::object(), deviceTicket("device-gm"));
    ASSERT_EQ(inventory.status, 200);
    // The whole object is compared, so a second currency would fail this as well. A new account
    // starts at 0.
    EXPECT_EQ(inventory.body["VirtualCurrency"], (json{{"GM", 0}}));
    // With no items the list is an empty array, not null or absent.
    EXPECT_EQ(inventory.body["Inventory"], json::array());
}

TEST_P(Accounts, UnknownTitlesAreRefusedEverywhere) {
    std::string ticket = deviceTicket("device-title");
    // One body serves all nine paths although it lacks fields that several of them need, such as
    // the address or password. The title must therefore be checked before the other fields, or
    // some paths would answer 400. The ticket is valid, so it cannot be the cause either.
    for (const char* path : {"/v1/login/custom-id", "/v1/register", "/v1/login/email", "/v1/account/recovery",
                             "/v1/account/reset", "/v1/profile/display-name", "/v1/inventory",
                             "/v1/statistics/update", "/v1/leaderboard"}) {
        Reply reply = post(path, {{"TitleId", "OTHER"}, {"CustomId", "device-title"}}, ticket);
        EXPECT_EQ(reply.status, 403) << path;
        EXPECT_EQ(reply.code(), "UnknownTitle") << path;
    }
    // The same ticket works once the title is a served one.
    EXPECT_EQ(post("/v1/inventory", {{"TitleId", "ZLVRC"}}, ticket).status, 200)
        << "the second title is served";
}

TEST_P(Accounts, NoSecretReachesTheLog) {
    Reply made = registerUser("quiet@example.com", "hush-hush-secret");
    ASSERT_EQ(made.status, 200);
    std::string ticket = made.body["SessionTicket"];
    // A failed login is included because error paths log too.
    login("quiet@example.com", "wrong-hush-secret");
    post("/v1/inventory", json::object(), ticket);
    auto lines = logLines();
    // The search below would pass on an empty log, so there must first be lines to search.
    EXPECT_GE(lines.size(), 3u) << "debug logs a line per request";
    // Two of the three are fragments, so a password or address that was logged only in part is
    // found as well.
    for (const std::string& line : lines)
        for (const std::string& secret : {std::string("hush-hush"), ticket, std::string("quiet@")})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST_P(Accounts, AnEmailLoginFromADeviceBringsTheDeviceAndItsBestAlong) {
    // A player on a device: named, with a best of 1,370.
    std::string device = deviceTicket("phone-1");
    // Name and score are set while the player exists only as a device, so whatever the e-mail
    // account shows of them later must have come over from it.
    ASSERT_EQ(post("/v1/profile/display-name", {{"DisplayName", "Ace"}}, device).status, 200);
    sendScore(device, 1370);
    ASSERT_EQ(registerUser("ace@example.com", "secret-1").status, 200);

    // Only the device's own session moves it; the login itself is then refused, not half done.
    std::string stranger = deviceTicket("phone-2");
    // Right password and valid ticket, but the ticket is phone-2's while the request names
    // phone-1. Without this check, knowing a device's identifier would be enough to take its
    // player over.
    Reply foreign =
        post("/v1/login/email",
             {{"Email", "ace@example.com"}, {"Password", "secret-1"}, {"CustomId", "phone-1"}}, stranger);
    EXPECT_EQ(foreign.status, 403) << foreign.body.dump();
    EXPECT_EQ(foreign.code(), "DeviceNotYours");
    // The same request without any ticket has a code of its own, as there is no session to compare
    // the device with.
    Reply anonymous = post("/v1/login/email",
                           {{"Email", "ace@example.com"}, {"Password", "secret-1"}, {"CustomId", "phone-1"}});
    EXPECT_EQ(anonymous.code(), "TicketRequired");
    Reply wrong =
        post("/v1/login/email",
             {{"Email", "ace@example.com"}, {"Password", "wrong-one"}, {"CustomId", "phone-1"}}, device);
    // Holding the device's ticket does not replace the password. None of the three refusals may
    // move anything: the same ticket still links the device in the next step.
    EXPECT_EQ(wrong.code(), "WrongCredentials");

    Reply linked =
        post("/v1/login/email",
             {{"Email", "ace@example.com"}, {"Password", "secret-1"}, {"CustomId", "phone-1"}}, device);
    ASSERT_EQ(linked.status, 200) << linked.body.dump();
    EXPECT_TRUE(linked.body["DeviceLinked"].get<bool>());
    // The e-mail account's id; the checks below expect it wherever the device's own player stood
    // before.
    const json account = linked.body["PlayerId"];

    // The device now logs in as the e-mail account, which took the name and the best score: one row.
    Reply again = post("/v1/login/custom-id",
                       {{"CustomId", "phone-1"}, {"InfoRequestParameters", {{"GetPlayerProfile", true}}}});
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(again.body["PlayerId"], account);
    EXPECT_EQ(again.body["InfoResultPayload"]["PlayerProfile"]["DisplayName"], "Ace");
    // This ticket was opened by the device but belongs to the e-mail account.
    const std::string deviceAgain = again.body["SessionTicket"].get<std::string>();
    // Sends the same best again, which must neither add a row nor change the value.
    sendScore(deviceAgain, 1370);
    json rows = board(deviceAgain);
    // A second row here would be the old device player, left on the board beside the account that
    // took its score.
    ASSERT_EQ(rows.size(), 1u) << rows.dump();
    EXPECT_EQ(rows[0]["PlayerId"], account);
    EXPECT_EQ(rows[0]["StatValue"], 1370);
    EXPECT_EQ(rows[0]["DisplayName"], "Ace");

    // A login without a device moves nothing and says nothing of it.
    Reply plain = login("ace@example.com", "secret-1");
    // The field is absent, not false, when the login names no device.
    EXPECT_FALSE(plain.body.contains("DeviceLinked"));
}

TEST_P(Accounts, RegisteringFromADeviceLinksItAndAnOwnedAccountKeepsItsBetterScore) {
    std::string device = deviceTicket("phone-1");
    sendScore(device, 500);
    // Registration takes a `CustomId` under the device's own ticket, just as the e-mail login
    // does.
    Reply made =
        post("/v1/register",
             {{"Email", "new@example.com"}, {"Password", "secret-1"}, {"CustomId", "phone-1"}}, device);
    ASSERT_EQ(made.status, 200) << made.body.dump();
    EXPECT_TRUE(made.body["DeviceLinked"].get<bool>());
    const std::string account = made.body["SessionTicket"].get<std::string>();
    json rows = board(account);
    // The score was sent by the device player, yet the only row carries the new account's id.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["PlayerId"], made.body["PlayerId"]);
    EXPECT_EQ(rows[0]["StatValue"], 500);
    // The device was never given a name, so there is none to bring along.
    EXPECT_FALSE(rows[0].contains("DisplayName"));

    // A second e-mail account on the same device: the first keeps its login and its row.
    sendScore(account, 900);
    ASSERT_EQ(registerUser("other@example.com", "secret-2").status, 200);
    // The device now logs in as the first e-mail account, and moving it on takes a ticket of that
    // account.
    const std::string deviceNow =
        post("/v1/login/custom-id", {{"CustomId", "phone-1"}}).body["SessionTicket"].get<std::string>();
    Reply moved =
        post("/v1/login/email",
             {{"Email", "other@example.com"}, {"Password", "secret-2"}, {"CustomId", "phone-1"}}, deviceNow);
    ASSERT_EQ(moved.status, 200) << moved.body.dump();
    // Scored by the second account, so that it has a row of its own to compare.
    sendScore(moved.body["SessionTicket"].get<std::string>(), 100);
    rows = board(account);
    // The device's former player is not folded in this time: it has an e-mail login, so its owner
    // can still come back to it. In the step before, the player had only the device and would have
    // been out of reach.
    ASSERT_EQ(rows.size(), 2u) << "two accounts that can both log in are two players";
    // The rows come best first: 900 for the first account, then 100 for the second.
    EXPECT_EQ(rows[0]["StatValue"], 900);
    EXPECT_EQ(rows[1]["PlayerId"], moved.body["PlayerId"]);
}

TEST_P(Accounts, ADeviceBroughtToAnAccountBringsTheRunKeysOfItsStock) {
    std::string device = deviceTicket("phone-keys");
    Reply stock = post("/v1/runs/start", {{"Count", 2}}, device);
    ASSERT_EQ(stock.status, 200) << stock.body.dump();
    Reply made = post("/v1/register",
                      {{"Email", "keys@example.com"}, {"Password", "secret-1"}, {"CustomId", "phone-keys"}}, device);
    ASSERT_EQ(made.status, 200) << made.body.dump();
    const std::string account = made.body["SessionTicket"].get<std::string>();
    // A run played under a key of the stock is the account's now: its key is taken, and only
    // then is the (empty) recording looked at.
    for (const json& key : stock.body["Keys"])
        EXPECT_EQ(post("/v1/runs/submit", {{"Score", 10}, {"RunKey", key["RunKey"]}, {"Recording", "AAAA"}}, account)
                      .code(),
                  "InvalidRecording")
            << key.dump();
}

TEST_P(Accounts, OneSourceMakesAFewNewAccountsAnHourAndDevicesSeenBeforeAlwaysLogIn) {
    options.accountsPerSourceHour = 4;
    restart();
    auto device = [](const std::string& id) {
        return nlohmann::json{{"CustomId", id}, {"CreateAccount", true}};
    };
    auto registration = [](const std::string& email) {
        return nlohmann::json{{"Email", email}, {"Password", "secret-pw"}};
    };
    // Devices and registrations share the source's count.
    ASSERT_EQ(postFrom("127.0.0.2", "/v1/login/custom-id", device("farm-1")).status, 200);
    ASSERT_EQ(postFrom("127.0.0.2", "/v1/login/custom-id", device("farm-2")).status, 200);
    ASSERT_EQ(postFrom("127.0.0.2", "/v1/register", registration("farm-1@example.com")).status, 200);
    ASSERT_EQ(postFrom("127.0.0.2", "/v1/login/custom-id", device("farm-3")).status, 200);
    struct Case {
        const char* what;
        const char* path;
        nlohmann::json body;
    };
    const Case refused[] = {
        {"a fifth device", "/v1/login/custom-id", device("farm-5")},
        {"a fifth account by e-mail", "/v1/register", registration("farm-5@example.com")},
    };
    for (const Case& c : refused) {
        Reply reply = postFrom("127.0.0.2", c.path, c.body);
        EXPECT_EQ(reply.status, 429) << c.what;
        EXPECT_EQ(reply.code(), "TooManyAttempts") << c.what;
        EXPECT_EQ(reply.retryAfter, "3600") << c.what;
    }
    EXPECT_EQ(postFrom("127.0.0.2", "/v1/login/custom-id", device("farm-1")).status, 200)
        << "a device seen before logs in whatever the count";
    EXPECT_EQ(postFrom("127.0.0.3", "/v1/login/custom-id", device("other-1")).status, 200)
        << "another source has a count of its own";
    advanceClock(3600);
    EXPECT_EQ(postFrom("127.0.0.2", "/v1/login/custom-id", device("farm-5")).status, 200) << "an hour on";
}

TEST_P(Accounts, APlayerKeepsItsNewestSessionsAndOlderOnesEnd) {
    std::vector<std::string> tickets;
    for (int i = 0; i < 12; ++i) {
        tickets.push_back(deviceTicket("device-many"));
        // Read once, so that this process remembers it too.
        ASSERT_EQ(post("/v1/inventory", json::object(), tickets.back()).status, 200);
        if (i % 3 == 0) advanceClock(1);
    }
    const size_t kept = 8;
    for (size_t i = 0; i < tickets.size(); ++i) {
        Reply reply = post("/v1/inventory", json::object(), tickets[i]);
        bool live = i >= tickets.size() - kept;
        EXPECT_EQ(reply.status, live ? 200 : 401) << "ticket " << i;
        if (!live) {
            EXPECT_EQ(reply.code(), "InvalidTicket") << "ticket " << i;
        }
    }
    auto rows = readTable("SELECT COUNT(*) FROM sessions");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], std::to_string(kept));
}

// Runs every test above once for each store, so a rule that holds in one store but not in the
// other shows up under that store's name.
INSTANTIATE_TEST_SUITE_P(Stores, Accounts, bothStores, storeName);

} // namespace
} // namespace zv::test
