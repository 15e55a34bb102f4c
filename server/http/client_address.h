#pragma once
// Who a client is: its IP address, the group it counts as for the caps and the brakes (an IPv6
// caller by its /64), and, behind a load balancer, the address the balancer says it forwards
// (X-Forwarded-For, Forwarded, or a PROXY protocol header), believed only from the proxies the
// operator names.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::server {

/// An IPv4 or IPv6 address. IPv4 is kept mapped into IPv6 (::ffff:a.b.c.d), so that a dual-stack
/// socket's mapped peer and a plain IPv4 one are the same address.
class IpAddress {
public:
    /// "192.0.2.1", "2001:db8::1", "[2001:db8::1]", "::ffff:192.0.2.1"; nothing for anything else.
    static std::optional<IpAddress> parse(std::string_view text);
    /// An address from a PROXY header's 4 or 16 bytes.
    static IpAddress fromBytes(const unsigned char* bytes, size_t size);

    bool isV4() const;
    /// As text: IPv4 dotted, IPv6 in its short form.
    std::string text() const;
    /// What the caps and the brakes count it as: IPv4 as it is, IPv6 by its /64 network ("2001:db8::/64"):
    /// one machine easily holds a whole /64.
    std::string source() const;

    bool operator==(const IpAddress&) const = default;

private:
    friend class AddressRange;
    std::array<unsigned char, 16> bytes_{};
};

/// A network in CIDR form: "10.0.0.0/8", "2001:db8::/32", or one address ("192.0.2.7").
class AddressRange {
public:
    /// Nothing when `text` is not an address with an optional prefix length within its family.
    static std::optional<AddressRange> parse(std::string_view text);
    bool contains(const IpAddress& address) const;

private:
    IpAddress network_;
    int bits_ = 128; ///< of the 128 of the mapped form
};

/// Which header a trusted proxy names its client in.
enum class ForwardedHeader {
    xForwardedFor, ///< X-Forwarded-For: a list of addresses, each proxy appending its peer
    forwarded,     ///< Forwarded (RFC 7239): for= of each element
};

/// The proxies whose word on the client is taken, and how they give it.
struct ProxySettings {
    std::vector<AddressRange> trusted; ///< --trusted-proxy
    ForwardedHeader header = ForwardedHeader::xForwardedFor;
    bool proxyProtocol = false; ///< a trusted proxy's connection opens with a PROXY header (v1 or v2)

    bool trusts(const IpAddress& address) const;
    /// The client of a request that came from `peer` (the socket's, or a PROXY header's) with
    /// `forwarded` (every value of the chosen header, in the order sent): `peer` itself unless it
    /// is trusted; then the right-most address of the header that is not itself trusted. A value
    /// that is no address (garbled, "unknown", an obfuscated name) ends the walk at the proxy
    /// that passed it on.
    IpAddress client(const IpAddress& peer, const std::vector<std::string_view>& forwarded) const;
};

/// What a PROXY protocol header at a connection's start says.
struct ProxyHeader {
    enum class Outcome { incomplete, malformed, done } outcome = Outcome::incomplete;
    size_t length = 0;                 ///< the header's bytes, when done
    std::optional<IpAddress> source;   ///< the client; none for LOCAL (the proxy's own check) or UNKNOWN
    const char* problem = nullptr;     ///< when malformed

    /// Reads a v2 (binary) or v1 (text) header from the first bytes of a connection.
    static ProxyHeader read(std::string_view bytes);
    /// The longest header taken: v1's 107 bytes, or v2's 16 with their addresses and extensions.
    static constexpr size_t maxLength = 16 + 4096;
};

} // namespace zv::server
