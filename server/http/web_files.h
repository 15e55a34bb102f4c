#pragma once
// The web page's files (`zelvora-server --web DIR`): the built bundle of tools/web.sh, served at
// "/" beside the API under /v1/, from the same origin. The folder is read once, at start: every
// file is kept in memory with a gzip copy of the ones that shrink, so that an answer never
// touches the disk and runs on the I/O thread.
//
// Each answer names its content type, an ETag of its bytes and "Cache-Control: no-cache" (the
// file names carry no version: a browser asks again each load and gets 304 while nothing
// changed); a browser that accepts gzip gets the gzip copy.

#include "server/http/http_router.h"

#include <map>
#include <string>

namespace zv::server {

class WebFiles {
public:
    /// Reads the files of `dir` (not its subfolders). Throws std::runtime_error when it is not a
    /// folder, holds no index.html, or a file is unreadable or over the size limit.
    explicit WebFiles(const std::string& dir);

    /// Serves GET of every path no API route takes.
    void addRoutes(Router& router) const;
    /// The answer to a GET of `request.path` ("/" is index.html).
    HttpResponse answer(const HttpRequest& request) const;

    /// A file over this is refused at start; the bundle's largest is a few MB.
    static constexpr size_t maxFileBytes = 64u << 20;

private:
    struct File {
        std::string contentType;
        std::string body;
        std::string gzipped; ///< empty: sent as it is
        std::string etag;
    };
    std::map<std::string, File, std::less<>> files_; ///< by name, e.g. "zelvora.wasm"
};

} // namespace zv::server
