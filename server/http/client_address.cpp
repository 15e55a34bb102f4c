#include "server/http/client_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace zv::server {
namespace {

constexpr unsigned char mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return (x | 0x20) == (y | 0x20);
    });
}

/// The address of one hop as a proxy writes it: "192.0.2.1", "192.0.2.1:4711", "2001:db8::1",
/// "[2001:db8::1]:4711", quoted or not.
std::optional<IpAddress> hopAddress(std::string_view node) {
    node = trimmed(node);
    if (node.size() >= 2 && node.front() == '"' && node.back() == '"') node = node.substr(1, node.size() - 2);
    if (node.starts_with('[')) {
        size_t close = node.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        std::string_view rest = node.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) return std::nullopt;
        return IpAddress::parse(node.substr(1, close - 1));
    }
    if (std::count(node.begin(), node.end(), ':') == 1) node = node.substr(0, node.find(':')); // IPv4:port
    return IpAddress::parse(node);
}

/// Splits `text` at `separator` outside quoted strings.
template <class Each> void splitOutsideQuotes(std::string_view text, char separator, Each each) {
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        else if (text[i] == '\\' && quoted) ++i;
        else if (text[i] == separator && !quoted) {
            each(text.substr(start, i - start));
            start = i + 1;
        }
    }
    each(text.substr(start));
}

/// The hops a header lists, first (left-most) to last.
std::vector<std::string_view> hops(ForwardedHeader header, const std::vector<std::string_view>& values) {
    std::vector<std::string_view> nodes;
    for (std::string_view value : values) {
        splitOutsideQuotes(value, ',', [&](std::string_view element) {
            if (header == ForwardedHeader::xForwardedFor) {
                nodes.push_back(element);
                return;
            }
            std::string_view node; // an element without for= names no hop we can use
            splitOutsideQuotes(element, ';', [&](std::string_view pair) {
                pair = trimmed(pair);
                size_t equals = pair.find('=');
                if (equals != std::string_view::npos && sameName(trimmed(pair.substr(0, equals)), "for"))
                    node = pair.substr(equals + 1);
            });
            nodes.push_back(node);
        });
    }
    return nodes;
}

} // namespace

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
    char buffer[INET6_ADDRSTRLEN];
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    IpAddress address;
    if (text.find(':') != std::string_view::npos) {
        if (inet_pton(AF_INET6, buffer, address.bytes_.data()) != 1) return std::nullopt;
        return address;
    }
    std::memcpy(address.bytes_.data(), mappedPrefix, sizeof mappedPrefix);
    if (inet_pton(AF_INET, buffer, address.bytes_.data() + 12) != 1) return std::nullopt;
    return address;
}

IpAddress IpAddress::fromBytes(const unsigned char* bytes, size_t size) {
    IpAddress address;
    if (size == 4) {
        std::memcpy(address.bytes_.data(), mappedPrefix, sizeof mappedPrefix);
        std::memcpy(address.bytes_.data() + 12, bytes, 4);
    } else {
        std::memcpy(address.bytes_.data(), bytes, std::min<size_t>(size, 16));
    }
    return address;
}

bool IpAddress::isV4() const { return std::memcmp(bytes_.data(), mappedPrefix, sizeof mappedPrefix) == 0; }

std::string IpAddress::text() const {
    char text[INET6_ADDRSTRLEN] = {};
    if (isV4())
        inet_ntop(AF_INET, bytes_.data() + 12, text, sizeof text);
    else
        inet_ntop(AF_INET6, bytes_.data(), text, sizeof text);
    return text;
}

std::string IpAddress::source() const {
    if (isV4()) return text();
    IpAddress network = *this;
    std::fill(network.bytes_.begin() + 8, network.bytes_.end(), 0);
    return network.text() + "/64";
}

std::optional<AddressRange> AddressRange::parse(std::string_view text) {
    size_t slash = text.find('/');
    auto address = IpAddress::parse(text.substr(0, slash));
    if (!address) return std::nullopt;
    AddressRange range;
    range.network_ = *address;
    if (slash != std::string_view::npos) {
        std::string_view digits = text.substr(slash + 1);
        int bits = -1;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bits);
        const int most = address->isV4() ? 32 : 128;
        if (error != std::errc() || end != digits.data() + digits.size() || digits.empty() || bits < 0 ||
            bits > most)
            return std::nullopt;
        range.bits_ = address->isV4() ? 96 + bits : bits;
    }
    for (int i = range.bits_; i < 128; ++i)
        range.network_.bytes_[size_t(i / 8)] &= static_cast<unsigned char>(~(0x80u >> (i % 8)));
    return range;
}

bool AddressRange::contains(const IpAddress& address) const {
    int whole = bits_ / 8;
    if (std::memcmp(address.bytes_.data(), network_.bytes_.data(), size_t(whole)) != 0) return false;
    if (bits_ % 8 == 0) return true;
    auto mask = static_cast<unsigned char>(0xff00u >> (bits_ % 8));
    return (address.bytes_[size_t(whole)] & mask) == network_.bytes_[size_t(whole)];
}

bool ProxySettings::trusts(const IpAddress& address) const {
    return std::any_of(trusted.begin(), trusted.end(),
                       [&](const AddressRange& range) { return range.contains(address); });
}

IpAddress ProxySettings::client(const IpAddress& peer, const std::vector<std::string_view>& forwarded) const {
    if (!trusts(peer)) return peer;
    std::vector<std::string_view> nodes = hops(header, forwarded);
    IpAddress hop = peer; // the nearest proxy that passed on what is left of the list
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) {
        auto address = hopAddress(*node);
        if (!address) return hop;
        if (!trusts(*address)) return *address;
        hop = *address;
    }
    return hop;
}

namespace {

/// A port of a PROXY line: 0 to 65535 in decimal, without leading zeros.
bool validPort(std::string_view word) {
    if (word.empty() || word.size() > 5 || (word.size() > 1 && word.front() == '0')) return false;
    unsigned value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= 65535;
}

} // namespace

ProxyHeader ProxyHeader::read(std::string_view bytes) {
    static constexpr std::string_view v2 = {"\r\n\r\n\0\r\nQUIT\n", 12};
    static constexpr std::string_view v1 = "PROXY ";
    static constexpr size_t v1Longest = 107;
    auto malformed = [](const char* problem) {
        ProxyHeader header;
        header.outcome = Outcome::malformed;
        header.problem = problem;
        return header;
    };
    auto begins = [&](std::string_view signature) {
        return bytes.substr(0, signature.size()) == signature.substr(0, std::min(signature.size(), bytes.size()));
    };
    ProxyHeader header;
    if (bytes.empty()) return header;
    if (begins(v2)) {
        if (bytes.size() < 16) return header;
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
        if (b[12] >> 4 != 2) return malformed("a PROXY header of an unknown version");
        const int command = b[12] & 0x0f;
        if (command > 1) return malformed("a PROXY header with an unknown command");
        const size_t length = 16 + (size_t(b[14]) << 8 | b[15]);
        if (length > maxLength) return malformed("a PROXY header over its limit");
        if (bytes.size() < length) return header;
        header.outcome = Outcome::done;
        header.length = length;
        if (command == 0) return header; // LOCAL: the proxy speaks for itself
        const int family = b[13] >> 4;
        if (family == 1) {
            if (length < 16 + 12) return malformed("a PROXY header too short for its addresses");
            header.source = IpAddress::fromBytes(b + 16, 4);
        } else if (family == 2) {
            if (length < 16 + 36) return malformed("a PROXY header too short for its addresses");
            header.source = IpAddress::fromBytes(b + 16, 16);
        }
        return header; // UNSPEC or a local socket: no address to take
    }
    if (begins(v1)) {
        size_t end = bytes.substr(0, v1Longest).find("\r\n");
        if (end == std::string_view::npos)
            return bytes.size() >= v1Longest ? malformed("a PROXY line over its limit") : header;
        std::vector<std::string_view> words;
        splitOutsideQuotes(bytes.substr(v1.size(), end - v1.size()), ' ',
                           [&](std::string_view word) { words.push_back(word); });
        header.outcome = Outcome::done;
        header.length = end + 2;
        if (!words.empty() && words[0] == "UNKNOWN") return header;
        if (words.size() != 5 || (words[0] != "TCP4" && words[0] != "TCP6"))
            return malformed("a PROXY line of an unknown form");
        header.source = IpAddress::parse(words[1]);
        std::optional<IpAddress> destination = IpAddress::parse(words[2]);
        if (!header.source || header.source->isV4() != (words[0] == "TCP4") || !destination ||
            destination->isV4() != header.source->isV4())
            return malformed("a PROXY line with a bad address");
        if (!validPort(words[3]) || !validPort(words[4])) return malformed("a PROXY line with a bad port");
        return header;
    }
    return malformed("the connection does not start with a PROXY header");
}

} // namespace zv::server
