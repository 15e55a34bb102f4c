// Broken and hostile requests each get a clear refusal, and the service keeps serving.
#include "tests/server/service_fixture.h"

namespace zv::test {
namespace {

using nlohmann::json;

// Adds one check to the fixture: a refusal counts as clean only when the service still answers a
// plain health request after it. The suite runs once for each store in `bothStores`, so what is
// refused or accepted here must not depend on the store.
class HostileInput : public ServiceTest {
protected:
    // `after` names the input just sent and appears only in the failure message. Both checks are
    // EXPECT, so a wrong status and a wrong body are reported together.
    void expectStillServing(const std::string& after) {
        Reply health = get("/v1/health");
        EXPECT_EQ(health.status, 200) << "after " << after;
        // The whole object is compared, so an added member in the health answer fails too. The
        // outer parentheses are needed: the preprocessor would take the comma inside the braces as
        // a new macro argument.
        EXPECT_EQ(health.body, (json{{"status", "ok"}}));
    }
};

TEST_P(HostileInput, MalformedBodiesAreBadRequests) {
    std::string ticket = deviceTicket("device-m");
    // Three kinds: text that is not JSON, JSON that is not an object (`[]`, `null`, `42`, a
    // string), and bytes JSON forbids. Bodies with a NUL give their length, since a plain literal
    // would end at the NUL: 19 bytes of object, the NUL, 0x01 and the 7 letters of "garbage" make
    // 28. The 5000 brackets test deep nesting and stay well under the size limit, so the answer is
    // 400 and not 413.
    const std::vector<std::string> bodies = {"",
                                             "{",
                                             "[]",
                                             "null",
                                             "42",
                                             "\"text\"",
                                             R"({"TitleId":"ZELVO",})",
                                             R"({"TitleId":"ZELVO"} trailing)",
                                             std::string("{\"TitleId\":\"ZELVO\"}\0\x01garbage", 28),
                                             std::string("{\"TitleId\":\"ZE\0LVO\"}", 20),
                                             std::string("{\"TitleId\":\"\xff\xfe\"}"),
                                             std::string(5000, '[')};
    for (const std::string& body : bodies) {
        // One path that creates sessions and one that needs a session. The ticket is valid, so a
        // refusal at `/v1/inventory` can only be about the body.
        for (const char* path : {"/v1/login/custom-id", "/v1/inventory"}) {
            Reply reply = postRaw(path, body, ticket);
            EXPECT_EQ(reply.status, 400) << path << " " << body.substr(0, 40);
            EXPECT_EQ(reply.code(), "BadRequest") << path << " " << body.substr(0, 40);
            // A missing message reads as empty text here, so it fails like an empty one.
            EXPECT_FALSE(reply.body.value("message", "").empty());
        }
    }
    expectStillServing("malformed bodies");
}

// The two sizes bracket the limit: a body a little over 20,000 bytes gets 413, one a little over
// 15,000 gets 200. Moving the limit out of that range means changing these numbers. The second
// body also shows that a field the service does not know, `Padding`, is no reason to refuse.
TEST_P(HostileInput, OversizedBodiesAreRefusedBeforeReading) {
    std::string big = json{{"TitleId", title}, {"CustomId", std::string(20000, 'x')}}.dump();
    Reply reply = postRaw("/v1/login/custom-id", big);
    EXPECT_EQ(reply.status, 413);
    EXPECT_EQ(reply.code(), "BodyTooLarge");
    expectStillServing("an oversized body");
    EXPECT_EQ(postRaw("/v1/login/custom-id", json{{"TitleId", title},
                                                  {"CustomId", "ok"},
                                                  {"CreateAccount", true},
                                                  {"Padding", std::string(15000, ' ')}}
                                                 .dump())
                  .status,
              200)
        << "just under the limit";
}

TEST_P(HostileInput, WrongTypesNameTheField) {
    struct Case {
        const char* path;
        json body;
        const char* field;
    };
    // The cases cover a wrong type, a missing field (`json::object()` lacks `CustomId`), a null,
    // and a field nested in another, where the inner name must be reported.
    // `RequireBothUsernameAndEmail` differs: its value is a proper boolean, but the body has no
    // username, and the refusal names the flag.
    const std::vector<Case> cases = {
        {"/v1/login/custom-id", {{"TitleId", 7}}, "TitleId"},
        {"/v1/login/custom-id", {{"CustomId", 12345}}, "CustomId"},
        {"/v1/login/custom-id", {{"CustomId", "d"}, {"CreateAccount", "yes"}}, "CreateAccount"},
        {"/v1/login/custom-id",
         {{"CustomId", "d"}, {"InfoRequestParameters", true}},
         "InfoRequestParameters"},
        {"/v1/login/custom-id",
         {{"CustomId", "d"}, {"InfoRequestParameters", {{"GetPlayerProfile", 1}}}},
         "GetPlayerProfile"},
        {"/v1/login/custom-id", json::object(), "CustomId"},
        {"/v1/register", {{"Email", json::array()}, {"Password", "secret-1"}}, "Email"},
        {"/v1/register", {{"Email", "a@example.com"}, {"Password", nullptr}}, "Password"},
        {"/v1/register",
         {{"Email", "a@example.com"}, {"Password", "x"}, {"RequireBothUsernameAndEmail", true}},
         "RequireBothUsernameAndEmail"},
        {"/v1/login/email", {{"Email", "a@example.com"}}, "Password"},
        {"/v1/account/recovery", {{"Email", 1}}, "Email"},
        {"/v1/account/reset", {{"Token", 5}, {"Password", "secret-1"}}, "Token"},
        {"/v1/profile/display-name", {{"DisplayName", nullptr}}, "DisplayName"},
        {"/v1/profile/display-name", {{"DisplayName", {{"nested", "x"}}}}, "DisplayName"},
    };
    std::string ticket = deviceTicket("device-w");
    // The ticket goes along with each case so that the display-name ones are refused for their
    // field and not for a missing session.
    for (const auto& [path, body, field] : cases) {
        Reply reply = post(path, body, ticket);
        EXPECT_EQ(reply.status, 400) << path << " " << body.dump();
        EXPECT_EQ(reply.code(), "InvalidField") << path << " " << body.dump();
        // The client learns which field was wrong only from the message text, so the exact field
        // name must occur in it.
        EXPECT_NE(reply.body.value("message", "").find(field), std::string::npos) << reply.body.dump();
    }
    expectStillServing("wrong types");
}

TEST_P(HostileInput, HostileStringsAreStoredAsTextOrRefused) {
    std::string ticket = deviceTicket("device-x");
    // Puts the player on the board. The checks below read the name back from row 0, which would
    // not exist without a score.
    sendScore(ticket, 1);
    std::string accents;
    for (int i = 0; i < 32; ++i) accents += "\xc3\xa9"; // e-acute: 32 characters in 64 bytes
    struct Case {
        std::string name;
        bool accepted;
    };
    // The limit counts characters, not bytes: `accents` has 32 characters in 64 bytes and passes,
    // 33 times `n` does not. The 12,500-letter name still fits in a request body, so the name
    // check refuses it and not the size limit. SQL and markup are accepted as ordinary text; the
    // UNION line fails only for its length. The last entry starts with U+0085, a control character
    // written in two bytes.
    const std::vector<Case> cases = {
        {"Robert'); DROP TABLE players;--", true},
        {"\" OR 1=1 --", true},
        {"x' UNION SELECT password_hash FROM email_logins --", false}, // over 32 characters
        {"<script>alert(1)</script>", true},
        {"名前は長い飛行機乗り", true},
        {accents, true},
        {std::string(33, 'n'), false},
        {std::string(100000 / 8, 'n'), false},
        {std::string("nul\0byte", 8), false},
        {"tab\there", false},
        {"", false},
        {"   ", false},
        {"\xc2\x85next line", false},
    };
    for (const auto& [name, accepted] : cases) {
        Reply reply = post("/v1/profile/display-name", {{"DisplayName", name}}, ticket);
        // A refused name leaves the earlier one in place, so there is nothing new to read back
        // from the board.
        if (!accepted) {
            EXPECT_EQ(reply.status, 400) << name.substr(0, 40);
            EXPECT_EQ(reply.code(), "InvalidDisplayName") << name.substr(0, 40);
            continue;
        }
        // ASSERT, since the next line would compare the board with a name that was never stored.
        ASSERT_EQ(reply.status, 200) << name << " " << reply.body.dump();
        EXPECT_EQ(board(ticket)[0]["DisplayName"], name) << "stored and read back unchanged";
    }
    // Hostile device identifiers and addresses are only ever values.
    for (const std::string id : {"'OR'1'='1", "1;DELETE/**/FROM/**/sessions", "\"quoted\""})
        EXPECT_EQ(post("/v1/login/custom-id", {{"CustomId", id}, {"CreateAccount", true}}).status, 200) << id;
    // Identifiers have rules of their own: a NUL or 129 characters gives InvalidField, where a
    // display name gives InvalidDisplayName.
    EXPECT_EQ(post("/v1/login/custom-id", {{"CustomId", std::string("a\0b", 3)}}).code(), "InvalidField");
    EXPECT_EQ(post("/v1/login/custom-id", {{"CustomId", std::string(129, 'd')}}).code(), "InvalidField");
    // The account must exist before the login below. Only then is there a row that a password read
    // as SQL could match, and WrongCredentials shows that it was compared as a value.
    EXPECT_EQ(post("/v1/register", {{"Email", "x'--@example.com"}, {"Password", "secret-1"}}).status, 200);
    EXPECT_EQ(post("/v1/login/email", {{"Email", "x'--@example.com"}, {"Password", "' OR ''='"}}).code(),
              "WrongCredentials");
    // Exactly one row: the player's score survived, and the accounts created above, having no
    // score, added none.
    EXPECT_EQ(board(ticket).size(), 1u) << "the tables are all still there";
    EXPECT_EQ(post("/v1/inventory", json::object(), ticket).status, 200) << "the sessions too";
    expectStillServing("hostile strings");
}

TEST_P(HostileInput, NamesRefuseCharactersThatHideOrReorderText) {
    // Control (Cc) and format (Cf) characters fake other names on the board; their neighbours
    // in the code charts, and right-to-left letters themselves, are fine.
    std::string ticket = deviceTicket("device-names");
    struct Case {
        const char* character;
        bool accepted;
        const char* what;
    };
    // Only the first entry spells out `Case`; the element type is deduced from it and the bare
    // braces follow. Refused and accepted entries often differ by one in the last byte: c2 ad is
    // the soft hyphen and refused, c2 ae the registered sign and accepted. A check on lead bytes
    // or on whole blocks would therefore fail here.
    for (auto [character, accepted, what] : {
             Case{"\xe2\x80\xae", false, "U+202E right-to-left override"},
             {"\xe2\x81\xa6", false, "U+2066 left-to-right isolate"},
             {"\xe2\x80\x8b", false, "U+200B zero-width space"},
             {"\xe2\x80\x8d", false, "U+200D zero-width joiner"},
             {"\xe2\x80\x8e", false, "U+200E left-to-right mark"},
             {"\xef\xbb\xbf", false, "U+FEFF byte order mark"},
             {"\xc2\xad", false, "U+00AD soft hyphen"},
             {"\xd8\x9c", false, "U+061C Arabic letter mark"},
             {"\xe2\x81\xa4", false, "U+2064 invisible plus"},
             {"\xe2\x81\xaf", false, "U+206F nominal digit shapes"},
             {"\xef\xbf\xbb", false, "U+FFFB interlinear annotation terminator"},
             {"\xf0\x93\x90\xb9", false, "U+13439 Egyptian hieroglyph format control"},
             {"\xf3\xa0\x81\x81", false, "U+E0041 tag letter A"},
             {"\xf0\x9d\x85\xb3", false, "U+1D173 musical begin beam"},
             {"\x07", false, "U+0007 bell"},
             {"\x7f", false, "U+007F delete"},
             {"\xc2\x9b", false, "U+009B control sequence introducer"},
             {"\xc2\xa0", true, "U+00A0 no-break space"},
             {"\xc2\xae", true, "U+00AE registered sign, next to the soft hyphen"},
             {"\xe2\x80\x90", true, "U+2010 hyphen, next to the zero-width characters"},
             {"\xe2\x81\xb0", true, "U+2070 superscript zero, past the invisible operators"},
             {"\xef\xbf\xbc", true, "U+FFFC object replacement character"},
             {"\xd7\x98", true, "U+05D8 Hebrew letter"},
             {"\xd8\xb7", true, "U+0637 Arabic letter"},
         }) {
        // The character stands inside the name, so trimming at the ends cannot remove it, and nine
        // characters are far below the length limit. The character alone decides the result.
        std::string name = std::string("Ace") + character + "Pilot";
        Reply reply = post("/v1/profile/display-name", {{"DisplayName", name}}, ticket);
        EXPECT_EQ(reply.status, accepted ? 200 : 400) << what;
        // An accepted answer carries no code, which `code()` gives as empty text.
        EXPECT_EQ(reply.code(), accepted ? "" : "InvalidDisplayName") << what;
    }
}

TEST_P(HostileInput, NamesThatShowNothingOrSpillOverTheLineAreRefused) {
    std::string ticket = deviceTicket("device-blank");
    auto repeated = [](const std::string& piece, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) text += piece;
        return text;
    };
    const std::string acute = "\xcc\x81"; // U+0301 combining acute accent
    struct Case {
        std::string name;
        bool accepted;
        const char* what;
    };
    const Case cases[] = {
        {"\xc2\xa0", false, "U+00A0 no-break space alone"},
        {"\xe3\x80\x80", false, "U+3000 ideographic space alone"},
        {" \xe2\x80\x83\xe2\x80\xaf ", false, "spaces of several widths"},
        {"\xe2\x80\xa8", false, "U+2028 line separator alone"},
        {"Ace\xe2\x80\xa8Pilot", false, "U+2028 line separator inside"},
        {"Ace\xe2\x80\xa9Pilot", false, "U+2029 paragraph separator inside"},
        {"\xe3\x85\xa4\xe3\x85\xa4", false, "U+3164 Hangul fillers"},
        {"\xe2\xa0\x80", false, "U+2800 blank Braille pattern"},
        {acute + acute, false, "combining marks with nothing under them"},
        {"e" + repeated(acute, 30), false, "e with 30 combining accents"},
        {"e" + repeated(acute, 5), false, "e with 5 combining accents"},
        {"e" + repeated(acute, 4), true, "e with 4 combining accents"},
        {"Ace\xf4\x8f\xbf\xbf", false, "U+10FFFF noncharacter"},
        {"Ace\xef\xbf\xbe", false, "U+FFFE noncharacter"},
        {"Ace\xef\xb7\x90", false, "U+FDD0 noncharacter"},
        {"Ace\xef\xb7\xb0", true, "U+FDF0 Arabic ligature, past the noncharacters"},
        {"Ace\xc2\xa0Pilot", true, "a no-break space between letters"},
        {"Tie\xcc\x82\xcc\x81n", true, "Vietnamese: two marks on one letter"},
        {"\xe0\xa4\x95\xe0\xa5\x8d\xe0\xa4\xb7\xe0\xa4\xbf", true, "Devanagari with its vowel sign and virama"},
        {"\xf0\x9f\x9b\xa9", true, "an emoji alone"},
    };
    for (const Case& c : cases) {
        Reply reply = post("/v1/profile/display-name", {{"DisplayName", c.name}}, ticket);
        EXPECT_EQ(reply.status, c.accepted ? 200 : 400) << c.what;
        EXPECT_EQ(reply.code(), c.accepted ? "" : "InvalidDisplayName") << c.what;
        if (!c.accepted) {
            EXPECT_NE(reply.body.value("message", "").find("at least one visible"), std::string::npos) << c.what;
        }
    }
}

TEST_P(HostileInput, UnknownPathsAndMethodsAreNotFound) {
    // The last path must not be resolved: as `/v1/inventory` it would ask for a ticket and not
    // answer NotFound.
    for (const char* path : {"/v1/nothing", "/", "/v1/leaderboard/../inventory"}) {
        Reply reply = post(path, json::object());
        EXPECT_EQ(reply.status, 404) << path;
        EXPECT_EQ(reply.code(), "NotFound") << path;
    }
    // A GET where the path is not served for GET gets the same NotFound, not a separate answer
    // about the method.
    EXPECT_EQ(get("/v1/leaderboard").code(), "NotFound");
    expectStillServing("unknown paths");
}

TEST_P(HostileInput, SeveralServicesRunSideBySide) {
    server::ServiceOptions second = options;
    // A database of its own keeps the accounts and sessions apart. On a shared one the ticket
    // below could be valid for both, since tickets are kept in the database.
    second.databasePath = otherDatabase();
    server::BackendService other;
    int port = other.start(second);
    httplib::Client client("127.0.0.1", port);
    auto answer = client.Get("/v1/health");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    std::string ticket = deviceTicket("device-here");
    auto elsewhere = client.Post("/v1/inventory", {{"Authorization", "Bearer " + ticket}},
                                 json{{"TitleId", title}}.dump(), "application/json");
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->status, 401) << "the other service has its own accounts";
    // Stopped before the last check, which shows that ending one service leaves the other in the
    // same process running.
    other.stop();
    expectStillServing("the other service stopped");
}

TEST_P(HostileInput, ASecondServiceOnOneSqliteFileIsRefusedAtStart) {
    server::BackendService second;
    if (GetParam() == StoreKind::postgres) {
        EXPECT_GT(second.start(options), 0) << "PostgreSQL is shared by design";
        return;
    }
    try {
        second.start(options);
        ADD_FAILURE() << "a second service started on the file";
    } catch (const std::runtime_error& refused) {
        EXPECT_NE(std::string(refused.what()).find("is in use by another zelvora-server"), std::string::npos)
            << refused.what();
    }
    expectStillServing("a second service refused");
    restart(); // the file is free again once its service stopped
    expectStillServing("a restart on the same file");
}

INSTANTIATE_TEST_SUITE_P(Stores, HostileInput, bothStores, storeName);

} // namespace
} // namespace zv::test
