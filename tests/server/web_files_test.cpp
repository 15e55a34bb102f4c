// `zelvora-server --web DIR`: the page's files at "/" beside the API, with their content types,
// revalidation by ETag and gzip for a browser that takes it. The service runs in-process on a
// loopback port over a page folder made for the test.
#include "server/service/backend_service.h"

#include "platform/paths.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace zv::test {
namespace {

namespace fs = std::filesystem;

std::string gunzip(const std::string& in) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
    std::string out(1 << 20, '\0'); // the test's files are a few kB
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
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
    int start() {
        server::ServiceOptions o;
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
            EXPECT_EQ(r->get_header_value("Content-Encoding"), gzipped ? "gzip" : "");
            EXPECT_EQ(gzipped ? gunzip(r->body) : r->body, files[c.file]);
            if (gzipped) {
                EXPECT_LT(r->body.size(), files[c.file].size());
            }
            // Asked again with its tag: nothing changed, no body.
            const std::string tag = r->get_header_value("ETag");
            ASSERT_FALSE(tag.empty());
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
        for (const char* name : {"Content-Type", "Content-Length", "ETag"})
            EXPECT_EQ(head->get_header_value(name), get->get_header_value(name)) << name;
        EXPECT_EQ(get->get_header_value("Content-Length"), std::to_string(get->body.size()));
    }
}

TEST_F(WebFilesTest, AFolderWithoutAPageDoesNotStart) {
    fs::remove(page + "/index.html");
    EXPECT_THROW(start(), std::runtime_error);
    page = dir + "/nowhere";
    EXPECT_THROW(start(), std::runtime_error);
}

} // namespace
} // namespace zv::test
