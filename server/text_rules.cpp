#include "server/text_rules.h"

#include "server/api_error.h"

#include <algorithm>
#include <cstdint>

namespace zv::server {
namespace {

// Plain ranges rather than std::isalnum, which depends on the locale and is undefined for the
// negative values a signed char takes from byte 0x80 on.
bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
// Bytes from 0x80 up fail whether char is signed (negative, so below the space) or unsigned (above
// 0x7f).
bool isVisibleAscii(char c) { return c > ' ' && c < 0x7f; }

/// True when `text` holds a C0 or C1 control character or DEL (NUL included).
bool hasControl(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) return true;
        if (c == 0xc2 && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) return true;
        }
    }
    return false;
}

// At least one inner dot is required, so "localhost" is refused. A name in another script passes
// only in its ASCII (xn--) form.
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
    for (size_t i = 0; i < text.size(); ++count) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
        if (length == 0 || i + length > text.size()) return std::string_view::npos;
        std::uint32_t point = length == 1 ? c : c & (0x7f >> length);
        for (size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) return std::string_view::npos;
            point = (point << 6) | (next & 0x3f);
        }
        static constexpr std::uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < shortest[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
            return std::string_view::npos;
        i += length;
    }
    return count;
}

std::string TextRules::titleId(const std::string& text) {
    // The test for empty text is needed because all_of is true for an empty range.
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
    // A missing '@' must be ruled out before the substr calls below, as npos + 1 would wrap to 0
    // and take the whole text as the domain.
    size_t at = text.rfind('@');
    if (text.size() > maxEmail || at == std::string::npos ||
        !validLocalPart(std::string_view(text).substr(0, at)) ||
        !validDomain(std::string_view(text).substr(at + 1)))
        throw ApiError(400, "InvalidEmail", "Email: must be an address of the form name@example.com");
    // Both sides of the '@' are lowered. Working by bytes is enough, since the checks above let
    // only ASCII through.
    std::string stored = text;
    std::transform(stored.begin(), stored.end(), stored.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return stored;
}

std::string TextRules::password(const std::string& text) {
    size_t length = codePoints(text);
    // A zero byte is valid UTF-8, so it needs a test of its own. Six two-byte letters count as 6
    // characters here, not 12.
    if (length == std::string_view::npos || text.find('\0') != std::string::npos || length < minPassword ||
        length > maxPassword)
        throw ApiError(400, "InvalidPassword", "Password: must be 6 to 128 characters");
    return text;
}

std::string TextRules::displayName(const std::string& text) {
    size_t length = codePoints(text);
    bool blank = std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
    if (length == std::string_view::npos || length == 0 || length > maxDisplayName || blank ||
        hasControl(text))
        throw ApiError(
            400, "InvalidDisplayName",
            "DisplayName: must be 1 to 32 characters, not only spaces, without control characters");
    return text;
}

std::string TextRules::resetToken(const std::string& text) {
    // A malformed token gets the same wording as an unknown, used or expired one, so the message
    // does not tell which it was.
    if (text.empty() || text.size() > maxToken || !std::all_of(text.begin(), text.end(), isAsciiAlnum))
        throw ApiError(400, "InvalidResetToken", "the reset token is unknown, used or expired");
    return text;
}

} // namespace zv::server
