#include "server/http/http_router.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace zv::server {
namespace {

bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

FilePart::FilePart(FilePart&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), offset_(other.offset_), length_(std::exchange(other.length_, 0)) {}

FilePart& FilePart::operator=(FilePart&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        offset_ = other.offset_;
        length_ = std::exchange(other.length_, 0);
    }
    return *this;
}

FilePart::~FilePart() {
    if (fd_ >= 0) ::close(fd_);
}

std::string_view HttpRequest::header(std::string_view name) const {
    for (const auto& [field, value] : headers)
        if (sameName(field, name)) return value;
    return {};
}

HttpResponse HttpResponse::json(std::string body) {
    HttpResponse response;
    response.body = std::move(body);
    return response;
}

HttpResponse HttpResponse::error(int status, std::string_view code, std::string_view message,
                                 int retryAfter) {
    HttpResponse response;
    response.status = status;
    response.body = nlohmann::json{{"code", code}, {"message", message}}.dump();
    if (retryAfter > 0) response.headers.emplace_back("Retry-After", std::to_string(retryAfter));
    return response;
}

void Router::add(std::string method, std::string path, HttpHandler handler, WorkPool* pool, size_t maxBody,
                 HeadCheck checkHead) {
    int index = static_cast<int>(entries_.size());
    entries_.push_back({std::move(method), std::move(path), false,
                        {std::move(handler), pool, maxBody, index, std::move(checkHead), {}}});
}

void Router::addQuick(std::string_view method, std::string_view path, QuickHandler quick) {
    for (Entry& entry : entries_)
        if (!entry.prefix && entry.method == method && entry.path == path) entry.route.quick = std::move(quick);
}

size_t Router::largestBody(size_t serverLimit) const {
    size_t largest = serverLimit;
    for (const Entry& entry : entries_) largest = std::max(largest, entry.route.maxBody);
    return largest;
}

void Router::addPrefix(std::string method, std::string prefix, HttpHandler handler, WorkPool* pool) {
    int index = static_cast<int>(entries_.size());
    entries_.push_back({std::move(method), std::move(prefix), true, {std::move(handler), pool, 0, index, {}, {}}});
}

std::vector<std::string> Router::names() const {
    std::vector<std::string> names;
    for (const Entry& entry : entries_) names.push_back(entry.prefix ? entry.path + "*" : entry.path);
    return names;
}

const Router::Route* Router::find(std::string_view method, std::string_view path) const {
    const Entry* best = nullptr;
    for (const Entry& entry : entries_) {
        if (entry.method != method) continue;
        if (!entry.prefix) {
            if (entry.path == path) return &entry.route;
            continue;
        }
        if (path.starts_with(entry.path) && (!best || entry.path.size() > best->path.size())) best = &entry;
    }
    return best ? &best->route : nullptr;
}

} // namespace zv::server
