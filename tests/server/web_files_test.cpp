// `zelvora-server --web DIR`: the page's files at "/" beside the API, with their content types,
// revalidation by ETag and date, byte ranges and gzip for a browser that takes it; only the
// folder's own visible files, read from the disk as the client takes them. The service runs
// in-process on a loopback port over a page folder made for the test.
#include "server/service/backend_service.h"
#include "tests/server/raw_client.h"

#include "platform/paths.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <stdexcept>
#include <string>

namespace zv::test {
namespace {

namespace fs = std::filesystem;

// Runs the service over a page folder made anew for each test and compares what comes back over
// HTTP with the bytes written there. SetUp fills the folder through write, which also records the
// bytes in files; start then launches the service on that folder and gives the port for an httplib
// client. gunzip unpacks a compressed body so that it can be held against the same record. The
// folder's path is read when start is called, so a test changes the page before that, and TearDown
// stops the service before deleting the folder.
std::string gunzip(const std::string& in) {
    z_stream z{};
    // 15 is the largest window, and the added 16 makes zlib accept a gzip wrapper only, so a zlib
    // or raw deflate body fails the check below.
    EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
    std::string out(1 << 20, '\0'); // the test's files are a few kB
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    // One call has to finish the stream, so the output must fit the buffer. Z_STREAM_END also
    // means that the gzip checksum matched, so a cut-off body fails here.
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

class WebFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir("zelvora-web-files");
        page = dir + "/page";
        fs::create_directories(page + "/sub");
        write("index.html", "<!doctype html><title>Zelvora</title>" + std::string(2000, ' ') + "<canvas>");
        write("zelvora.js", "var Module = {};" + std::string(5000, ';'));
        std::string wasm("\0asm\1\0\0\0", 8);
        for (int i = 0; i < 4000; ++i) wasm += char(i % 7);
        write("zelvora.wasm", wasm);
        write("zelvora.data", std::string(3000, 'f'));
        write("manifest.webmanifest", R"({"name":"Zelvora","icons":[]})");
        write("icon.png", "\x89PNG\r\n\x1a\n-not-compressed");
        write("notes.txt", "not part of a page");
        write("sub/hidden.js", "var hidden;");
    }
    void TearDown() override {
        service.stop();
        fs::remove_all(dir);
    }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(page + "/" + name, std::ios::binary) << bytes;
        files[name] = bytes;
    }
    int start(std::chrono::milliseconds writeTimeout = std::chrono::milliseconds(5000)) {
        server::ServiceOptions o;
        o.writeTimeout = writeTimeout;
        o.port = 0;
        o.databasePath = dir + "/backend.db";
        o.webDir = page;
        o.fastHashing = true;
        o.logSink = [](std::string_view) {};
        return service.start(o);
    }

    std::string dir, page;
    std::map<std::string, std::string> files;
    server::BackendService service;
};

TEST_F(WebFilesTest, ServesThePageBesideTheApiWithTypesCachingAndGzip) {
    httplib::Client client("127.0.0.1", start());
    client.set_decompress(false); // the bytes as sent, and no Accept-Encoding of its own
    struct Case {
        const char* path;
        const char* file; ///< nullptr: not served
        const char* type;
        bool gzipped; ///< sent gzipped to a browser that accepts it
    };
    // The 404 cases differ in kind: notes.txt and sub/hidden.js exist on disk, missing.js does
    // not, and "/../page/index.html" would lead back to the real index.html if it were simply
    // joined to the folder.
    const Case cases[] = {
        {"/", "index.html", "text/html; charset=utf-8", true},
        {"/index.html", "index.html", "text/html; charset=utf-8", true},
        {"/zelvora.js", "zelvora.js", "text/javascript; charset=utf-8", true},
        {"/zelvora.wasm", "zelvora.wasm", "application/wasm", true},
        {"/zelvora.data", "zelvora.data", "application/octet-stream", true},
        {"/manifest.webmanifest", "manifest.webmanifest", "application/manifest+json", false},
        {"/icon.png", "icon.png", "image/png", false},
        {"/notes.txt", nullptr, nullptr, false},
        {"/sub/hidden.js", nullptr, nullptr, false},
        {"/../page/index.html", nullptr, nullptr, false},
        {"/missing.js", nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        for (bool acceptsGzip : {false, true}) {
            httplib::Headers ask;
            // gzip stands in the middle of the list with a weight, so the server has to pick it
            // out of the header and take 0.8 as a yes.
            if (acceptsGzip) ask.emplace("Accept-Encoding", "br, gzip;q=0.8, deflate");
            auto r = client.Get(c.path, ask);
            ASSERT_TRUE(r);
            if (!c.file) {
                EXPECT_EQ(r->status, 404);
                continue;
            }
            EXPECT_EQ(r->status, 200);
            EXPECT_EQ(r->get_header_value("Content-Type"), c.type);
            EXPECT_EQ(r->get_header_value("Cache-Control"), "no-cache");
            const bool gzipped = acceptsGzip && c.gzipped;
            // A header that is absent reads as an empty string, so "" here means the body was sent
            // plain.
            EXPECT_EQ(r->get_header_value("Content-Encoding"), gzipped ? "gzip" : "");
            EXPECT_EQ(gzipped ? gunzip(r->body) : r->body, files[c.file]);
            if (gzipped) {
                EXPECT_LT(r->body.size(), files[c.file].size());
            }
            // Asked again with its tag: nothing changed, no body.
            const std::string tag = r->get_header_value("ETag");
            ASSERT_FALSE(tag.empty());
            // The other headers stay in place, so the tag is checked against the same form, plain
            // or gzipped, that it was given for.
            ask.emplace("If-None-Match", tag);
            auto again = client.Get(c.path, ask);
            ASSERT_TRUE(again);
            EXPECT_EQ(again->status, 304);
            EXPECT_TRUE(again->body.empty());
        }
    }
    // "gzip;q=0" refuses it.
    auto refused = client.Get("/zelvora.js", {{"Accept-Encoding", "gzip;q=0, identity"}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->get_header_value("Content-Encoding"), "");
    // The API is still the API, on the same origin.
    auto health = client.Get("/v1/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(health->get_header_value("Content-Type"), "application/json");
    auto post = client.Post("/", "{}", "application/json");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 404) << "the page takes GETs only";
}

TEST_F(WebFilesTest, AHeadIsAnsweredAsItsGetWithoutTheBody) {
    httplib::Client client("127.0.0.1", start());
    client.set_keep_alive(true); // the next request rides the same connection: no body was left in it
    for (const char* path : {"/", "/zelvora.wasm", "/v1/health", "/missing.js"}) {
        SCOPED_TRACE(path);
        auto head = client.Head(path);
        auto get = client.Get(path);
        ASSERT_TRUE(head);
        ASSERT_TRUE(get);
        EXPECT_EQ(head->status, get->status);
        EXPECT_TRUE(head->body.empty());
        // A header missing from both answers compares equal as two empty strings, so the same loop
        // serves paths that have no ETag.
        for (const char* name : {"Content-Type", "Content-Length", "ETag"})
            EXPECT_EQ(head->get_header_value(name), get->get_header_value(name)) << name;
        // Ties the length to the bytes that arrived, since the two answers could otherwise agree
        // on a wrong number.
        EXPECT_EQ(get->get_header_value("Content-Length"), std::to_string(get->body.size()));
    }
}

TEST_F(WebFilesTest, AFolderWithoutAPageDoesNotStart) {
    fs::remove(page + "/index.html");
    EXPECT_THROW(start(), std::runtime_error);
    // start reads page on each call, so the same service object is now tried on a folder that does
    // not exist.
    page = dir + "/nowhere";
    EXPECT_THROW(start(), std::runtime_error);
}

TEST_F(WebFilesTest, OnlyTheFoldersOwnVisibleFilesAreServed) {
    std::ofstream(dir + "/outside.js") << "var outside;";
    write(".secret.json", R"({"key":"hidden"})");
    write(".hidden.js", "var dot;");
    fs::create_directory(page + "/.git");
    write(".git/config.json", R"({"key":"in a hidden folder"})");
    fs::create_symlink("/etc/passwd", page + "/passwd.json");
    fs::create_symlink("../outside.js", page + "/out.js");
    fs::create_symlink(dir + "/outside.js", page + "/absolute-out.js");
    fs::create_symlink("zelvora.js", page + "/in.js");
    fs::create_symlink("sub/hidden.js", page + "/deeper.js");
    fs::create_symlink(".secret.json", page + "/to-dotfile.json");
    fs::create_symlink(".git/config.json", page + "/through-dot-folder.json");
    fs::create_symlink("missing.js", page + "/dangling.js");
    ASSERT_EQ(mkfifo((page + "/pipe.js").c_str(), 0600), 0);
    httplib::Client client("127.0.0.1", start());
    const struct {
        const char* path;
        const char* served; ///< the bytes served; nullptr: 404
    } cases[] = {
        {"/in.js", files["zelvora.js"].c_str()},     // a link within the folder
        {"/deeper.js", files["sub/hidden.js"].c_str()}, // a link to a file under the folder
        {"/passwd.json", nullptr},
        {"/out.js", nullptr},
        {"/absolute-out.js", nullptr},
        {"/.secret.json", nullptr},
        {"/.hidden.js", nullptr},
        {"/to-dotfile.json", nullptr},
        {"/through-dot-folder.json", nullptr},
        {"/.git/config.json", nullptr},
        {"/dangling.js", nullptr},
        {"/pipe.js", nullptr},
        {"/%2e%2e%2foutside.js", nullptr},
        {"/%2esecret.json", nullptr},
        {"/index.html%00.js", nullptr},
    };
    for (const auto& c : cases) {
        auto r = client.Get(c.path);
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->status, c.served ? 200 : 404) << c.path;
        for (const char* secret : {"\"key\"", "var dot", "outside", "root:"})
            EXPECT_EQ(r->body.find(secret), std::string::npos) << c.path;
        if (c.served) {
            EXPECT_EQ(r->body, c.served) << c.path;
        }
    }
}

TEST_F(WebFilesTest, RangesAndDatesAreAnsweredAsUsual) {
    httplib::Client client("127.0.0.1", start());
    client.set_decompress(false);
    const std::string& wasm = files["zelvora.wasm"];
    const std::string size = std::to_string(wasm.size());
    auto whole = client.Get("/zelvora.wasm");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
    const std::string etag = whole->get_header_value("ETag"), modified = whole->get_header_value("Last-Modified");
    ASSERT_FALSE(modified.empty());
    struct Case {
        httplib::Headers ask;
        int status;
        std::string body;         ///< for 200 and 206
        std::string contentRange; ///< "" when none
    };
    const std::vector<Case> cases = {
        {{{"Range", "bytes=0-9"}}, 206, wasm.substr(0, 10), "bytes 0-9/" + size},
        {{{"Range", "bytes=4000-"}}, 206, wasm.substr(4000), "bytes 4000-4007/" + size},
        {{{"Range", "bytes=-5"}}, 206, wasm.substr(wasm.size() - 5), "bytes 4003-4007/" + size},
        {{{"Range", "bytes=4000-99999"}}, 206, wasm.substr(4000), "bytes 4000-4007/" + size},
        {{{"Range", "bytes=0-9"}, {"Accept-Encoding", "gzip"}}, 206, wasm.substr(0, 10), "bytes 0-9/" + size},
        {{{"Range", "bytes=5000-"}}, 416, "", "bytes */" + size},
        {{{"Range", "bytes=-0"}}, 416, "", "bytes */" + size},
        {{{"Range", "bytes=9-3"}}, 200, wasm, ""},
        {{{"Range", "bytes=0-1,5-6"}}, 200, wasm, ""},
        {{{"Range", "lines=0-9"}}, 200, wasm, ""},
        {{{"Range", "bytes=0-9"}, {"If-Range", etag}}, 206, wasm.substr(0, 10), "bytes 0-9/" + size},
        {{{"Range", "bytes=0-9"}, {"If-Range", modified}}, 206, wasm.substr(0, 10), "bytes 0-9/" + size},
        {{{"Range", "bytes=0-9"}, {"If-Range", "\"another\""}}, 200, wasm, ""},
        {{{"If-Modified-Since", modified}}, 304, "", ""},
        {{{"If-Modified-Since", "Thu, 01 Jan 1998 00:00:00 GMT"}}, 200, wasm, ""},
        {{{"If-Modified-Since", "yesterday"}}, 200, wasm, ""},
        {{{"If-Modified-Since", modified}, {"If-None-Match", "\"another\""}}, 200, wasm, ""}, // the tag wins
        {{{"If-None-Match", "\"x\", W/" + etag}}, 304, "", ""},
    };
    for (const Case& c : cases) {
        std::string asked;
        for (const auto& [name, value] : c.ask) asked += name + ": " + value + "; ";
        SCOPED_TRACE(asked);
        auto r = client.Get("/zelvora.wasm", c.ask);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        EXPECT_EQ(r->get_header_value("Content-Range"), c.contentRange);
        EXPECT_EQ(r->get_header_value("Content-Encoding"), "") << "a stretch is of the file as it is";
        if (c.status == 200 || c.status == 206) {
            EXPECT_EQ(r->body, c.body);
        }
    }
}

TEST_F(WebFilesTest, AFileIsServedAsTheDiskNowHoldsIt) {
    httplib::Client client("127.0.0.1", start());
    client.set_decompress(false);
    auto before = client.Get("/zelvora.js", {{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(before);
    EXPECT_EQ(before->get_header_value("Content-Encoding"), "gzip");
    write("zelvora.js", "var Module = {changed: true};");
    auto after = client.Get("/zelvora.js", {{"Accept-Encoding", "gzip"}, {"If-None-Match", before->get_header_value("ETag")}});
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200) << "the old tag is of the old file";
    EXPECT_EQ(after->get_header_value("Content-Encoding"), "") << "the gzip copy is of the old file";
    EXPECT_EQ(after->body, files["zelvora.js"]);
}

TEST_F(WebFilesTest, ASlowReaderGetsAllAndAStalledOneIsLetGo) {
    std::string big(12u << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char((i * 2654435761u) >> 13); // does not shrink much
    write("big.data", big);
    const int port = start(std::chrono::milliseconds(200));
    const std::string request = "GET /big.data HTTP/1.1\r\nHost: t\r\n\r\n";

    // A reader slower than the whole answer's time within the write timeout, but never still
    // for that long: it gets every byte.
    RawClient slow(port, "127.0.0.1", 64 * 1024);
    slow.send(request);
    size_t got = 0;
    for (size_t n; (n = slow.dropSome(Ms(2000))) > 0;) {
        got += n;
        if (got % (256 * 1024) < n) std::this_thread::sleep_for(Ms(20));
        if (got >= big.size()) break;
    }
    EXPECT_GT(got, big.size()) << "the head and every byte of the body";

    // A reader that stops taking anything for longer than the write timeout is closed.
    RawClient stalled(port, "127.0.0.1", 64 * 1024);
    stalled.send(request);
    std::this_thread::sleep_for(Ms(1500));
    size_t taken = 0;
    for (size_t n; (n = stalled.dropSome(Ms(2000))) > 0;) taken += n;
    EXPECT_TRUE(stalled.closed());
    EXPECT_LT(taken, big.size()) << "let go before the end";
}

} // namespace
} // namespace zv::test
