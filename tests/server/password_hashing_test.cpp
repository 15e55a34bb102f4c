// Password hashing at the real cost runs in a bounded pool: callers beyond it are told Busy at
// once, and requests that hash nothing go on meanwhile.
#include "tests/server/service_fixture.h"

#include <latch>
#include <thread>

namespace zv::test {
namespace {

using nlohmann::json;
using PasswordHashing = ServiceTest;

TEST_P(PasswordHashing, ASaturatedPoolAnswersBusyAndOthersKeepServing) {
    options.fastHashing = false; // interactive limits, about 0.1 s a hash
    options.hashWorkers = 1;
    options.hashQueue = 0;
    restart();
    std::string ticket = deviceTicket("device-p");

    constexpr int registrations = 8; // enough that some arrive together however the threads are scheduled
    std::vector<Reply> replies(registrations);
    std::latch ready(registrations);
    std::vector<std::thread> threads;
    for (int i = 0; i < registrations; ++i) {
        threads.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", port()); // one client per thread
            client.set_tcp_nodelay(true);
            json body = {{"TitleId", title},
                         {"Email", "p" + std::to_string(i) + "@example.com"},
                         {"Password", "a-real-secret"}};
            ready.arrive_and_wait();
            auto answer = client.Post("/v1/register", body.dump(), "application/json");
            if (!answer) return;
            replies[i].status = answer->status;
            replies[i].body = json::parse(answer->body, nullptr, false);
            replies[i].retryAfter = answer->get_header_value("Retry-After");
        });
    }
    // While the hash runs, a request that hashes nothing is answered.
    EXPECT_EQ(post("/v1/inventory", json::object(), ticket).status, 200);
    for (auto& thread : threads) thread.join();

    int made = 0, busy = 0;
    for (const Reply& reply : replies) {
        if (reply.status == 200) ++made;
        if (reply.status == 503) {
            ++busy;
            EXPECT_EQ(reply.code(), "Busy");
            EXPECT_EQ(reply.retryAfter, "1");
        }
    }
    EXPECT_GE(made, 1);
    EXPECT_GE(busy, 1) << "one worker and no queue cannot take eight hashes at once";
    EXPECT_EQ(made + busy, registrations);
}

// The pool does not depend on the store.
INSTANTIATE_TEST_SUITE_P(Stores, PasswordHashing, ::testing::Values(StoreKind::sqlite), storeName);

} // namespace
} // namespace zv::test
