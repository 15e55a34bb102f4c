#include "tests/server/service_fixture.h"

#include "platform/paths.h"

#include <sqlite3.h>

#include <filesystem>

namespace zv::test {

void ServiceTest::SetUp() {
    dir_ = makeTempDir("zv-server-test");
    options.port = 0;
    options.databasePath = dir_ + "/backend.db";
    options.logLevel = server::LogLevel::debug;
    options.fastHashing = true; // the program itself always hashes at the interactive cost
    options.threads = 8;
    options.clock = [this] { return clock_.load(); };
    options.logSink = [this](std::string_view line) {
        std::lock_guard lock(logMutex_);
        log_.emplace_back(line);
    };
    restart();
}

void ServiceTest::TearDown() {
    client_.reset();
    service_.stop();
    std::filesystem::remove_all(dir_);
}

void ServiceTest::restart() {
    client_.reset();
    service_.stop();
    int port = service_.start(options);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port);
    client_->set_keep_alive(true);
    client_->set_tcp_nodelay(true);
}

namespace {

Reply toReply(const httplib::Result& result) {
    Reply reply;
    if (!result) return reply;
    reply.status = result->status;
    reply.body = nlohmann::json::parse(result->body, nullptr, false);
    reply.retryAfter = result->get_header_value("Retry-After");
    return reply;
}

} // namespace

Reply ServiceTest::post(const std::string& path, nlohmann::json body, const std::string& ticket) {
    if (body.is_object() && !body.contains("TitleId")) body["TitleId"] = title;
    return postRaw(path, body.dump(), ticket);
}

Reply ServiceTest::postRaw(const std::string& path, const std::string& body, const std::string& ticket) {
    httplib::Headers headers;
    if (!ticket.empty()) headers.emplace("Authorization", "Bearer " + ticket);
    return toReply(client_->Post(path.c_str(), headers, body, "application/json"));
}

Reply ServiceTest::get(const std::string& path) { return toReply(client_->Get(path.c_str())); }

std::string ServiceTest::deviceTicket(const std::string& customId) {
    Reply reply = post("/v1/login/custom-id", {{"CustomId", customId}, {"CreateAccount", true}});
    EXPECT_EQ(reply.status, 200) << reply.body.dump();
    return reply.body.value("SessionTicket", "");
}

void ServiceTest::sendScore(const std::string& ticket, int value) {
    Reply reply = post("/v1/statistics/update",
                       {{"Statistics", {{{"StatisticName", "HighScore"}, {"Value", value}}}}}, ticket);
    EXPECT_EQ(reply.status, 200) << reply.body.dump();
}

nlohmann::json ServiceTest::board(const std::string& ticket, int start, int count) {
    Reply reply =
        post("/v1/leaderboard",
             {{"StatisticName", "HighScore"}, {"StartPosition", start}, {"MaxResultsCount", count}}, ticket);
    EXPECT_EQ(reply.status, 200) << reply.body.dump();
    return reply.body.value("Leaderboard", nlohmann::json::array());
}

std::vector<std::string> ServiceTest::logLines() {
    std::lock_guard lock(logMutex_);
    return log_;
}

std::vector<std::vector<std::string>> readTable(const std::string& path, const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path;
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db);
    } else {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                row.emplace_back(text ? text : "");
            }
            rows.push_back(std::move(row));
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

} // namespace zv::test
