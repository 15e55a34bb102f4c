#include "server/http/web_files.h"

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <variant>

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

const Kind* kindOf(std::string_view name) {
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

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

/// Whether an If-None-Match list names `tag` (or is "*"); weak tags compare as their strong form.
bool namesTag(std::string_view list, std::string_view tag) {
    while (!list.empty()) {
        const size_t comma = list.find(',');
        std::string_view item = trimmed(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (item.starts_with("W/")) item.remove_prefix(2);
        if (item == "*" || item == tag) return true;
    }
    return false;
}

constexpr const char* dayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

/// Unix seconds as an HTTP date: "Sun, 06 Nov 1994 08:49:37 GMT".
std::string httpDate(std::time_t seconds) {
    std::tm t{};
    gmtime_r(&seconds, &t);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", dayNames[t.tm_wday % 7], t.tm_mday,
                  monthNames[t.tm_mon % 12], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

/// An HTTP date in its one current form (as `httpDate` writes it) as Unix seconds; nothing for
/// anything else (the older forms are ignored, as the header then is).
std::optional<std::time_t> parseHttpDate(std::string_view text) {
    text = trimmed(text);
    if (text.size() != 29 || text.substr(3, 2) != ", " || text.substr(25) != " GMT") return std::nullopt;
    auto number = [&](size_t at, size_t digits) -> int {
        int value = 0;
        for (size_t i = at; i < at + digits; ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    std::tm t{};
    t.tm_mday = number(5, 2);
    t.tm_mon = -1;
    for (int m = 0; m < 12; ++m)
        if (text.substr(8, 3) == monthNames[m]) t.tm_mon = m;
    t.tm_year = number(12, 4) - 1900;
    t.tm_hour = number(17, 2);
    t.tm_min = number(20, 2);
    t.tm_sec = number(23, 2);
    if (t.tm_mday < 1 || t.tm_mon < 0 || t.tm_year < 70 || t.tm_hour < 0 || t.tm_min < 0 || t.tm_sec < 0 ||
        text[16] != ' ' || text[19] != ':' || text[22] != ':')
        return std::nullopt;
    return timegm(&t);
}

/// What a Range header asks of a file of `size` bytes: nothing (the header is ignored and the
/// whole file sent), a stretch, or a stretch beyond its end.
struct Stretch {
    std::uint64_t first, last;
};
struct Unsatisfiable {};
using RangeAsked = std::variant<std::monostate, Stretch, Unsatisfiable>;

RangeAsked rangeOf(std::string_view header, std::uint64_t size) {
    header = trimmed(header);
    if (!header.starts_with("bytes=")) return {};
    std::string_view stretch = trimmed(header.substr(6));
    if (stretch.find(',') != std::string_view::npos) return {}; // several stretches: the whole file instead
    const size_t dash = stretch.find('-');
    if (dash == std::string_view::npos) return {};
    auto number = [](std::string_view digits) -> std::optional<std::uint64_t> {
        if (digits.empty() || digits.size() > 18) return std::nullopt;
        std::uint64_t value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + std::uint64_t(c - '0');
        }
        return value;
    };
    std::string_view from = stretch.substr(0, dash), to = stretch.substr(dash + 1);
    if (from.empty()) { // the last n bytes
        auto count = number(to);
        if (!count) return {};
        if (*count == 0 || size == 0) return Unsatisfiable{};
        return Stretch{size - std::min(*count, size), size - 1};
    }
    auto first = number(from);
    if (!first) return {};
    std::uint64_t last = size == 0 ? 0 : size - 1;
    if (!to.empty()) {
        auto given = number(to);
        if (!given || *given < *first) return {};
        last = std::min(last, *given);
    }
    if (*first >= size) return Unsatisfiable{};
    return Stretch{*first, last};
}

/// An open file of the folder, with what fstat said of it.
struct OpenFile {
    FilePart part;
    struct stat info;
};

/// Opens `name` of the folder whose real path is `root`, when it may be served: a name of a
/// served kind, at the top level, not beginning with a dot, whose real path is in the folder
/// and has no part beginning with a dot, and a regular file.
std::optional<OpenFile> openServed(const std::string& root, std::string_view name) {
    if (name.empty() || name.front() == '.' || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos || !kindOf(name))
        return std::nullopt;
    const std::string path = root + "/" + std::string(name);
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    const std::string real = resolved;
    std::free(resolved);
    if (!real.starts_with(root + "/")) return std::nullopt; // a link out of the folder
    for (size_t at = root.size(); at != std::string::npos; at = real.find('/', at + 1))
        if (at + 1 < real.size() && real[at + 1] == '.') return std::nullopt; // a link to a hidden file
    // Non-blocking, so that a pipe put there does not hold the thread; only regular files pass.
    int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    OpenFile file{FilePart(fd, 0, 0), {}};
    if (fstat(fd, &file.info) != 0 || !S_ISREG(file.info.st_mode)) return std::nullopt;
    file.part.narrow(0, std::uint64_t(file.info.st_size));
    return file;
}

std::int64_t modifiedNanoseconds(const struct stat& info) {
    return std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

/// The whole file, read from its descriptor.
std::string contents(int fd, std::uint64_t size) {
    std::string bytes(size, '\0');
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, bytes.data() + done, size - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    bytes.resize(done);
    return bytes;
}

} // namespace

WebFiles::WebFiles(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw std::runtime_error("--web " + dir + ": not a folder");
    char* resolved = realpath(dir.c_str(), nullptr);
    if (!resolved) throw std::runtime_error("--web " + dir + ": cannot resolve it");
    root_ = resolved;
    std::free(resolved);
    if (!openServed(root_, "index.html")) throw std::runtime_error("--web " + dir + ": no index.html in it");
    for (const fs::directory_entry& entry : fs::directory_iterator(root_, ec)) {
        const std::string name = entry.path().filename().string();
        const Kind* kind = kindOf(name);
        if (!kind || !kind->compress) continue;
        auto file = openServed(root_, name);
        if (!file || std::uint64_t(file->info.st_size) > maxGzipSource) continue;
        std::string packed = gzip(contents(file->part.fd(), std::uint64_t(file->info.st_size)));
        if (packed.empty()) continue;
        packed.shrink_to_fit();
        gzipped_.emplace(name, Gzipped{std::uint64_t(file->info.st_size), modifiedNanoseconds(file->info),
                                       std::make_shared<const std::string>(std::move(packed))});
    }
    if (ec) throw std::runtime_error("--web " + dir + ": " + ec.message());
}

void WebFiles::addRoutes(Router& router, WorkPool* pool) const {
    router.addPrefix("GET", "/", [this](const HttpRequest& request) { return answer(request); }, pool);
}

HttpResponse WebFiles::answer(const HttpRequest& request) const {
    std::string_view name = std::string_view(request.path).substr(1);
    if (name.empty()) name = "index.html";
    std::optional<OpenFile> file = openServed(root_, name);
    if (!file) return HttpResponse::error(404, "NotFound", "no such page");
    const auto size = std::uint64_t(file->info.st_size);
    const std::int64_t modified = modifiedNanoseconds(file->info);
    char tag[48];
    std::snprintf(tag, sizeof tag, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(modified));
    const std::string etag = tag, lastModified = httpDate(file->info.st_mtim.tv_sec);

    auto packed = gzipped_.find(name);
    const bool gzipKnown = packed != gzipped_.end();
    if (gzipKnown && (packed->second.size != size || packed->second.modified != modified))
        packed = gzipped_.end(); // the file changed since start: its copy is of another file
    const std::string_view rangeHeader = request.header("Range"), ifRange = request.header("If-Range");
    RangeAsked range;
    if (!rangeHeader.empty() && (ifRange.empty() || trimmed(ifRange) == etag || trimmed(ifRange) == lastModified))
        range = rangeOf(rangeHeader, size);
    // A stretch is of the file as it is; the gzip copy goes whole.
    const bool gzipped = packed != gzipped_.end() && rangeHeader.empty() &&
                         acceptsGzip(request.header("Accept-Encoding"));

    HttpResponse r;
    r.contentType = kindOf(name)->contentType;
    r.headers = {{"ETag", gzipped ? etag.substr(0, etag.size() - 1) + "-gzip\"" : etag},
                 {"Last-Modified", lastModified},
                 {"Cache-Control", "no-cache"},
                 {"X-Content-Type-Options", "nosniff"},
                 {"Accept-Ranges", "bytes"}};
    if (gzipKnown) r.headers.emplace_back("Vary", "Accept-Encoding");
    const std::string_view ifNoneMatch = request.header("If-None-Match");
    bool unchanged = false;
    if (!ifNoneMatch.empty()) {
        unchanged = namesTag(ifNoneMatch, r.headers[0].second);
    } else if (auto since = parseHttpDate(request.header("If-Modified-Since"))) {
        unchanged = file->info.st_mtim.tv_sec <= *since;
    }
    if (unchanged) {
        r.status = 304;
        return r;
    }
    if (std::holds_alternative<Unsatisfiable>(range)) {
        r.status = 416;
        r.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        return r;
    }
    if (const auto* stretch = std::get_if<Stretch>(&range)) {
        r.status = 206;
        r.headers.emplace_back("Content-Range", "bytes " + std::to_string(stretch->first) + "-" +
                                                    std::to_string(stretch->last) + "/" + std::to_string(size));
        r.file = std::move(file->part);
        r.file->narrow(stretch->first, stretch->last - stretch->first + 1);
        return r;
    }
    if (gzipped) {
        r.headers.emplace_back("Content-Encoding", "gzip");
        r.sharedBody = packed->second.bytes;
        return r;
    }
    r.file = std::move(file->part);
    return r;
}

} // namespace zv::server
