#include "server/accounts/text_rules.h"

#include "server/http/api_error.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

namespace zv::server {
namespace {

bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool isVisibleAscii(char c) { return c > ' ' && c < 0x7f; }

/// The format characters (Unicode general category Cf, as of Unicode 15.1): invisible, they
/// join, hide or reorder what surrounds them (zero-width spaces, right-to-left overrides).
constexpr std::pair<std::uint32_t, std::uint32_t> formatCharacters[] = {
    {0x00ad, 0x00ad},   {0x0600, 0x0605},   {0x061c, 0x061c},   {0x06dd, 0x06dd},   {0x070f, 0x070f},
    {0x0890, 0x0891},   {0x08e2, 0x08e2},   {0x180e, 0x180e},   {0x200b, 0x200f},   {0x202a, 0x202e},
    {0x2060, 0x2064},   {0x2066, 0x206f},   {0xfeff, 0xfeff},   {0xfff9, 0xfffb},   {0x110bd, 0x110bd},
    {0x110cd, 0x110cd}, {0x13430, 0x1343f}, {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a}, {0xe0001, 0xe0001},
    {0xe0020, 0xe007f},
};

/// True for a control character (Cc: C0, DEL and C1) or a format character (Cf).
bool isControlOrFormat(std::uint32_t point) {
    if (point < 0x20 || (point >= 0x7f && point <= 0x9f)) return true;
    return std::any_of(std::begin(formatCharacters), std::end(formatCharacters),
                       [point](const auto& range) { return point >= range.first && point <= range.second; });
}

/// Calls `visit` with each code point of `text`; false when `text` is not valid UTF-8
/// (overlong forms, surrogates and points past U+10FFFF included).
template <class Visit> bool decodeUtf8(std::string_view text, Visit&& visit) {
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        std::uint32_t point = length == 1 ? c : c & (0x7f >> length);
        for (size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) return false;
            point = (point << 6) | (next & 0x3f);
        }
        static constexpr std::uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < shortest[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
            return false;
        visit(point);
        i += length;
    }
    return true;
}

bool validDomain(std::string_view domain) {
    if (domain.empty() || domain.front() == '.' || domain.back() == '.' || domain.find('.') == domain.npos)
        return false;
    if (domain.find("..") != domain.npos) return false;
    return std::all_of(domain.begin(), domain.end(),
                       [](char c) { return isAsciiAlnum(c) || c == '-' || c == '.'; });
}

bool validLocalPart(std::string_view local) {
    static constexpr std::string_view refused = "\"(),:;<>@[\\]";
    if (local.empty() || local.size() > 64 || local.front() == '.' || local.back() == '.') return false;
    if (local.find("..") != local.npos) return false;
    return std::all_of(local.begin(), local.end(),
                       [](char c) { return isVisibleAscii(c) && refused.find(c) == refused.npos; });
}

} // namespace

size_t TextRules::codePoints(std::string_view text) {
    size_t count = 0;
    return decodeUtf8(text, [&](std::uint32_t) { ++count; }) ? count : std::string_view::npos;
}

std::string TextRules::titleId(const std::string& text) {
    if (text.empty() || text.size() > maxTitleId || !std::all_of(text.begin(), text.end(), isAsciiAlnum))
        throw ApiError(400, "InvalidField", "TitleId: must be 1 to 16 letters or digits");
    return text;
}

std::string TextRules::customId(const std::string& text) {
    if (text.empty() || text.size() > maxCustomId || !std::all_of(text.begin(), text.end(), isVisibleAscii))
        throw ApiError(400, "InvalidField",
                       "CustomId: must be 1 to 128 printable ASCII characters without spaces");
    return text;
}

std::string TextRules::email(const std::string& text) {
    size_t at = text.rfind('@');
    if (text.size() > maxEmail || at == std::string::npos ||
        !validLocalPart(std::string_view(text).substr(0, at)) ||
        !validDomain(std::string_view(text).substr(at + 1)))
        throw ApiError(400, "InvalidEmail", "Email: must be an address of the form name@example.com");
    std::string stored = text;
    std::transform(stored.begin(), stored.end(), stored.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return stored;
}

std::string TextRules::password(const std::string& text) {
    size_t length = codePoints(text);
    if (length == std::string_view::npos || text.find('\0') != std::string::npos || length < minPassword ||
        length > maxPassword)
        throw ApiError(400, "InvalidPassword", "Password: must be 6 to 128 characters");
    return text;
}

std::string TextRules::displayName(const std::string& text) {
    size_t length = 0;
    bool hidden = false; // a character that shows nothing, or changes how others show
    bool valid = decodeUtf8(text, [&](std::uint32_t point) {
        ++length;
        hidden = hidden || isControlOrFormat(point);
    });
    bool blank = std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
    if (!valid || length == 0 || length > maxDisplayName || blank || hidden)
        throw ApiError(400, "InvalidDisplayName",
                       "DisplayName: must be 1 to 32 characters, not only spaces, without control or "
                       "format characters");
    return text;
}

std::string TextRules::resetToken(const std::string& text) {
    if (text.empty() || text.size() > maxToken || !std::all_of(text.begin(), text.end(), isAsciiAlnum))
        throw ApiError(400, "InvalidResetToken", "the reset token is unknown, used or expired");
    return text;
}

} // namespace zv::server
