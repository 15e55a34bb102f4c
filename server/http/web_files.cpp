#include "server/http/web_files.h"

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zv::server {
namespace {

/// The content types of the files a page bundle holds; other files are not served.
struct Kind {
    const char* extension;
    const char* contentType;
    bool compress; ///< worth a gzip copy
};
constexpr Kind kinds[] = {
    {".html", "text/html; charset=utf-8", true},
    {".js", "text/javascript; charset=utf-8", true},
    {".wasm", "application/wasm", true},
    {".data", "application/octet-stream", true},
    {".webmanifest", "application/manifest+json", true},
    {".json", "application/json", true},
    {".css", "text/css; charset=utf-8", true},
    {".png", "image/png", false},
    {".ico", "image/x-icon", false},
};

const Kind* kindOf(const std::string& name) {
    for (const Kind& k : kinds)
        if (name.ends_with(k.extension)) return &k;
    return nullptr;
}

/// `body` as a gzip member, at the best compression; empty when it does not shrink.
std::string gzip(const std::string& body) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib could not start");
    std::string out(deflateBound(&z, uLong(body.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    z.avail_in = uInt(body.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END) throw std::runtime_error("zlib could not compress a file");
    return out.size() < body.size() ? out : std::string();
}

std::string etagOf(const std::string& body) {
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    char tag[40];
    std::snprintf(tag, sizeof tag, "\"%zx-%08lx\"", body.size(), crc);
    return tag;
}

/// Whether an Accept-Encoding header takes gzip (named, or "*", and not with q=0).
bool acceptsGzip(std::string_view header) {
    while (!header.empty()) {
        const size_t comma = header.find(',');
        std::string_view item = header.substr(0, comma);
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        const size_t semi = item.find(';');
        std::string_view coding = item.substr(0, semi);
        while (!coding.empty() && coding.back() == ' ') coding.remove_suffix(1);
        if (coding != "gzip" && coding != "*") continue;
        if (semi == std::string_view::npos) return true;
        std::string_view params = item.substr(semi + 1);
        const size_t q = params.find("q=");
        if (q == std::string_view::npos) return true;
        std::string_view value = params.substr(q + 2);
        // q=0, q=0.0, q=0.000: refused; any other weight takes it.
        size_t i = 0;
        bool zero = i < value.size() && value[i] == '0';
        for (++i; zero && i < value.size() && value[i] != ';' && value[i] != ' '; ++i)
            zero = value[i] == '.' || value[i] == '0';
        return !zero;
    }
    return false;
}

} // namespace

WebFiles::WebFiles(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw std::runtime_error("--web " + dir + ": not a folder");
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        const Kind* kind = kindOf(name);
        if (!kind || !entry.is_regular_file(ec)) continue;
        if (entry.file_size(ec) > maxFileBytes)
            throw std::runtime_error("--web: " + entry.path().string() + " is over 64 MiB");
        std::ifstream in(entry.path(), std::ios::binary);
        File f;
        f.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) throw std::runtime_error("--web: cannot read " + entry.path().string());
        f.contentType = kind->contentType;
        f.etag = etagOf(f.body);
        if (kind->compress) f.gzipped = gzip(f.body);
        files_.emplace(name, std::move(f));
    }
    if (ec) throw std::runtime_error("--web " + dir + ": " + ec.message());
    if (!files_.contains("index.html")) throw std::runtime_error("--web " + dir + ": no index.html in it");
}

void WebFiles::addRoutes(Router& router) const {
    router.addPrefix("GET", "/", [this](const HttpRequest& request) { return answer(request); });
}

HttpResponse WebFiles::answer(const HttpRequest& request) const {
    std::string_view name = std::string_view(request.path).substr(1);
    if (name.empty()) name = "index.html";
    auto it = name.find('/') == std::string_view::npos ? files_.find(name) : files_.end();
    if (it == files_.end()) return HttpResponse::error(404, "NotFound", "no such page");
    const File& f = it->second;
    HttpResponse r;
    r.contentType = f.contentType;
    r.headers = {{"ETag", f.etag}, {"Cache-Control", "no-cache"}, {"X-Content-Type-Options", "nosniff"}};
    if (!f.gzipped.empty()) r.headers.emplace_back("Vary", "Accept-Encoding");
    // The gzip copy is another representation: its tag differs.
    const bool gzipped = !f.gzipped.empty() && acceptsGzip(request.header("Accept-Encoding"));
    if (gzipped) r.headers[0].second = f.etag.substr(0, f.etag.size() - 1) + "-gzip\"";
    if (request.header("If-None-Match") == r.headers[0].second) {
        r.status = 304;
        return r;
    }
    if (gzipped) {
        r.headers.emplace_back("Content-Encoding", "gzip");
        r.body = f.gzipped;
    } else {
        r.body = f.body;
    }
    return r;
}

} // namespace zv::server
