// The runner's JSON reader and writer: what goes out reads back the same.
#include "app/headless/json.h"

#include <gtest/gtest.h>

using namespace zv::app;

TEST(RunnerJson, WrittenObjectsReadBackTheSame) {
    JsonObject o;
    o.add("s", "quote\" back\\ nl\n tab\t bell\x07 é").add("d", 0.1).add("f", 0.1f).add("i", -42);
    // The largest 64-bit value does not fit a double exactly, so the test asks only that it parses
    // and does not compare it. `addRaw` takes text that is already JSON and must go in without
    // quotes.
    o.add("big", uint64_t(18446744073709551615ull)).addNull("n").addRaw("o", R"({"a":[1,2,{"b":true}]})");
    JsonValue v;
    std::string why;
    ASSERT_TRUE(parseJson(o.text(), v, why)) << why << ": " << o.text();
    EXPECT_EQ(v.find("s")->text, "quote\" back\\ nl\n tab\t bell\x07 é");
    EXPECT_EQ(v.find("d")->number, 0.1);
    // Widened to double, 0.1f would print as 0.10000000149011612. The comma in the searched text
    // makes sure that the number ends right after 0.1.
    EXPECT_NE(o.text().find("\"f\":0.1,"), std::string::npos) << "floats in their shortest form";
    EXPECT_EQ(v.find("i")->number, -42);
    EXPECT_TRUE(v.find("n")->isNull());
    EXPECT_TRUE(v.find("o")->find("a")->items[2].find("b")->boolean);
}

TEST(RunnerJson, ReadsEscapesAndRejectsMalformedText) {
    JsonValue v;
    std::string why;
    ASSERT_TRUE(parseJson(R"( {"a":"\u00e9\ud83d\ude00\/"} )", v, why)) << why;
    EXPECT_EQ(v.find("a")->text, "\xc3\xa9\xf0\x9f\x98\x80/");
    // Among the less obvious cases are a leading zero, half of a surrogate pair, a raw newline
    // inside a string, and 1e999, which is well formed but too large for a double.
    for (const char* bad : {"", "{", "{\"a\":}", "{\"a\":1,}", "[1 2]", "01", "1.", "-", "\"\\x\"",
                            "\"\\ud800\"", "{\"a\":1} x", "tru", "\"a\nb\"", "1e999"}) {
        EXPECT_FALSE(parseJson(bad, v, why)) << "accepted: " << bad;
        EXPECT_NE(why.find("column"), std::string::npos) << bad;
    }
}

TEST(RunnerJson, RefusesAMemberGivenTwiceAndQuotesOnlyAnExcerpt) {
    JsonValue v;
    std::string why;
    EXPECT_FALSE(parseJson(R"({"at":1,"do":"quit","at":-5})", v, why));
    EXPECT_NE(why.find("\"at\" appears twice"), std::string::npos) << why;
    EXPECT_TRUE(parseJson(R"({"a":{"at":1},"b":{"at":2}})", v, why))
        << "the same name in two objects: " << why;
    const std::string name(100000, 'x');
    EXPECT_FALSE(parseJson("{\"" + name + "\":1,\"" + name + "\":2}", v, why));
    // The repeated name alone has 100000 characters, so a message under 100 can hold no more than
    // a piece of it.
    EXPECT_LT(why.size(), 100u) << why.substr(0, 200);
    EXPECT_FALSE(parseJson("[\"" + name + "\" " + name + "]", v, why));
    EXPECT_LT(why.size(), 100u) << why.substr(0, 200);
}
