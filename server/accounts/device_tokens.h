#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zv::server {

/// The token an e-mail login hands its device, for the device to show at its next login to the
/// same account: proof that it logged in there before, with the password. Such a login is held
/// by a brake of the token's own, not by the account's, which strangers' guesses may fill.
///
/// A token is a random nonce and its MAC over the address and the nonce, keyed with the
/// account's stored password hash: nothing is stored for it, every process of one database
/// checks it alike, and a new password (a reset) voids every token of the account.
class DeviceTokens {
public:
    /// A new token for `address`, whose stored password hash is `passwordHash`.
    static std::string issue(const std::string& address, const std::string& passwordHash);
    /// The device `token` names (what its brake counts under) when it was issued for `address`
    /// under `passwordHash`; nothing for any other text.
    static std::optional<std::string> device(std::string_view token, const std::string& address,
                                             const std::string& passwordHash);

    /// A token's length: 32 hex digits of nonce, 64 of MAC.
    static constexpr size_t length = 96;
};

} // namespace zv::server
