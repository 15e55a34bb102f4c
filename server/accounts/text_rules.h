#pragma once

#include <string>
#include <string_view>

namespace zv::server {

/// What the service accepts as titles, device ids, addresses, passwords and display names.
/// Each check refuses with its own error code and answers the value in its stored form.
class TextRules {
public:
    static constexpr size_t maxTitleId = 16;     ///< letters and digits
    static constexpr size_t maxCustomId = 128;   ///< printable ASCII, no spaces
    static constexpr size_t maxEmail = 254;      ///< characters
    static constexpr size_t minPassword = 6;     ///< characters
    static constexpr size_t maxPassword = 128;   ///< characters
    static constexpr size_t maxDisplayName = 32; ///< code points
    static constexpr size_t maxMarksInRow = 4;   ///< combining marks on one character of a name
    static constexpr size_t maxToken = 128;      ///< characters of a reset token

    /// A title identifier's form (InvalidField); whether the service knows it is checked apart.
    static std::string titleId(const std::string& text);
    /// A device identifier (InvalidField).
    static std::string customId(const std::string& text);
    /// An e-mail address in its stored form: lower case, so uniqueness ignores case (InvalidEmail).
    static std::string email(const std::string& text);
    /// A password (InvalidPassword).
    static std::string password(const std::string& text);
    /// A display name, kept as sent (InvalidDisplayName).
    static std::string displayName(const std::string& text);
    /// A reset token's form (InvalidResetToken).
    static std::string resetToken(const std::string& text);

    /// Number of code points of valid UTF-8 `text`; npos when it is not valid UTF-8.
    static size_t codePoints(std::string_view text);
};

} // namespace zv::server
