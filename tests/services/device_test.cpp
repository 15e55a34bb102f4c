// Device services.
#include "tests/engine/fixtures.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace zv;

// Exercises the device's services through a headless device and, for HTTP, a real server on the
// loopback. Dates and identifiers are checked by their returned values, links and quitting by what
// the device recorded. PageServer offers the pages that the last two tests fetch, first with the
// blocking call and then through the device, where the answer is handed over only when the harness
// steps a frame.
TEST(Device, DateTextHasNoLeadingZerosOnMonthAndDayAndATwelveHourClock) {
    struct Case {
        LocalDateTime t;
        const char* text;
    };
    // Hour 0 reads as 12 AM, 12 as 12 PM and 23 as 11 PM. Minutes and seconds keep two digits, so
    // 0:05:09 becomes 12:05:09 AM, while the hour, like the month and day, is not padded.
    const Case cases[] = {
        {{2024, 3, 7, 0, 5, 9}, "3/7/2024 12:05:09 AM"},
        {{2024, 12, 31, 12, 0, 0}, "12/31/2024 12:00:00 PM"},
        {{2025, 1, 1, 23, 59, 59}, "1/1/2025 11:59:59 PM"},
        {{2025, 6, 15, 9, 30, 0}, "6/15/2025 9:30:00 AM"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.t.toString(), c.text);
}

TEST(Device, IdentifierIsMadeOnceAndKept) {
    Harness h{[](World&) {}};
    const std::string id = h.device().uniqueId();
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(h.device().uniqueId(), id);
    // A second device on the same data folder stands for the next run, so the identifier has to
    // come from what the first one stored.
    HeadlessDevice again(h.dataDir());
    EXPECT_EQ(again.uniqueId(), id) << "a new run on the same install keeps it";
    // A different folder counts as a different install and gets its own identifier.
    HeadlessDevice other(h.dataDir() + "/elsewhere");
    EXPECT_NE(other.uniqueId(), id);
}

TEST(Device, LinksAndQuitAreRecorded) {
    Harness h{[](World&) {}};
    h.device().openUrl("https://zelvora.example/privacy");
    h.device().quit();
    EXPECT_EQ(h.device().openedUrls, (std::vector<std::string>{"https://zelvora.example/privacy"}));
    EXPECT_TRUE(h.device().quitRequested());
    // The folder must already exist when its path is handed out.
    EXPECT_TRUE(std::filesystem::is_directory(h.device().cacheDir()));
}

namespace {

/// A local HTTP server with a plain, a chunked, an oversized (1 MiB and a byte) and a missing page.
struct PageServer {
    httplib::Server server;
    std::thread thread;
    int port = 0;

    // Returns only once the server is running, so a test can send its request straight away.
    PageServer() {
        server.Get("/plain", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("health ok", "text/plain");
        });
        server.Get("/chunked", [](const httplib::Request&, httplib::Response& r) {
            r.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                // offset is the number of bytes sent so far: 0, 4 and 8 each send a part, and 12
                // ends the body, which makes "partpartpart".
                if (offset < 3 * 4) {
                    sink.write("part", 4);
                } else {
                    sink.done();
                }
                return true;
            });
        });
        server.Get("/huge", [](const httplib::Request&, httplib::Response& r) {
            // 1,048,577 bytes, the smallest body that is over the limit of 1 MiB.
            r.set_content(std::string((1u << 20) + 1, 'x'), "text/plain");
        });
        // Binding here, before the thread starts, makes the port known without waiting for the
        // server.
        port = server.bind_to_any_port("127.0.0.1");
        // This call blocks until the server is stopped, so it needs a thread of its own.
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::yield();
    }
    ~PageServer() {
        // Stopping makes the listening call return. The join has to follow before the members go,
        // as the thread uses the server.
        server.stop();
        thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

} // namespace

TEST(Device, HttpGetAnswersWithTheStatusAndTheWholeBodyOrSaysWhyNot) {
    PageServer pages;
    ASSERT_GT(pages.port, 0);
    // A port nothing listens on any more.
    const int closedPort = PageServer().port;
    struct Case {
        std::string url;
        int status;
        std::string body;
        const char* error; ///< part of the error text when no answer came
    };
    // Status 0 means that no usable answer came and the error says why. A 404 is an answer like
    // any other, so its error stays empty.
    const Case cases[] = {
        {pages.url("/plain"), 200, "health ok", ""},
        {pages.url("/chunked"), 200, "partpartpart", ""},
        {pages.url("/missing"), 404, "", ""},
        {pages.url("/huge"), 0, "", "larger than 1 MiB"},
        {"ftp://127.0.0.1/plain", 0, "", "only http:// and https://"},
        {"http:///plain", 0, "", "no host"},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/plain", 0, "", "no HTTP answer"},
    };
    for (const Case& c : cases) {
        const HttpResponse r = httpGetBlocking(c.url, 2);
        EXPECT_EQ(r.status, c.status) << c.url;
        EXPECT_EQ(r.body, c.body) << c.url;
        if (c.status == 0)
            EXPECT_NE(r.error.find(c.error), std::string::npos) << c.url << ": " << r.error;
        else
            EXPECT_EQ(r.error, "") << c.url;
    }
}

TEST(Device, HttpGetAnswersOnTheMainThreadAtALaterFrame) {
    PageServer pages;
    Harness h{[](World&) {}};
    HttpResponse got;
    bool answered = false;
    h.device().httpGet(pages.url("/plain"), [&](HttpResponse r) {
        got = std::move(r);
        answered = true;
    });
    // The request is finished after this, so the check below shows that the handler waits for a
    // frame and not for the network.
    h.device().waitForAnswers();
    EXPECT_FALSE(answered) << "never inside the call, nor before a frame";
    h.step(1);
    ASSERT_TRUE(answered);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, "health ok");

    // The server is still running, so a failure from here on can only come from this flag.
    h.device().reachable = false;
    answered = false;
    h.device().httpGet(pages.url("/plain"), [&](HttpResponse r) {
        got = std::move(r);
        answered = true;
    });
    // No wait is needed this time: the refusal is ready by the next frame, without any exchange.
    h.step(1);
    ASSERT_TRUE(answered);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.error, "the network is unreachable");
}
