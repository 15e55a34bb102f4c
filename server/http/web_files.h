#pragma once
// The web page's files (`zelvora-server --web DIR`): the built bundle of tools/web.sh, served at
// "/" beside the API under /v1/, from the same origin.
//
// A file is served only from the folder's top level, only when its name does not begin with a
// dot and its real path (symbolic links followed) is in the folder's real path, and only for the
// kinds a page bundle holds. Each answer is read from the disk as the client takes it, never
// copied into memory: a file changed on the disk is served as it now is. An answer names its
// content type, an ETag and a Last-Modified of the file's size and time, "Cache-Control:
// no-cache" (the file names carry no version: a browser asks again each load and gets 304 while
// nothing changed), and takes single byte ranges (`Range`, `If-Range`). The files that shrink
// are gzipped once at start, for the browsers that accept gzip, and that copy is served while
// the file on the disk is the one it was made of.

#include "server/http/http_router.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace zv::server {

class WebFiles {
public:
    /// Serves the files of `dir`. Throws std::runtime_error when it is not a folder or holds no
    /// index.html.
    explicit WebFiles(const std::string& dir);

    /// Serves GET of every path no API route takes, on `pool` (opening a file may wait on the disk).
    void addRoutes(Router& router, WorkPool* pool) const;
    /// The answer to a GET of `request.path` ("/" is index.html).
    HttpResponse answer(const HttpRequest& request) const;

    /// A file over this gets no gzip copy (it is served as it is).
    static constexpr std::uint64_t maxGzipSource = 32u << 20;

private:
    /// The file's gzip copy and what it was made of.
    struct Gzipped {
        std::uint64_t size = 0;
        std::int64_t modified = 0; ///< nanoseconds
        std::shared_ptr<const std::string> bytes;
    };
    std::string root_; ///< the folder's real path
    std::map<std::string, Gzipped, std::less<>> gzipped_;
};

} // namespace zv::server
