#pragma once
// Little-endian bytes, variable-length integers and the CRC-32 the recording file is sealed with.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv::replay {

/// Appends values to a growing byte buffer.
class ByteWriter {
public:
    /// The bytes written so far.
    std::vector<uint8_t> bytes;

    /// One byte.
    void u8(uint8_t v) { bytes.push_back(v); }
    /// An unsigned integer in 7-bit groups, low first: values below 128 take one byte.
    void varint(uint64_t v);
    /// A signed integer, zigzag coded so small negative values stay short.
    void svarint(int64_t v) { varint((uint64_t(v) << 1) ^ uint64_t(v >> 63)); }
    /// Fixed 4 and 8 bytes, little endian.
    void u32(uint32_t v);
    void u64(uint64_t v);
    /// The exact bits of a float or a double.
    void f32(float v);
    void f64(double v);
    /// A length and the characters.
    void text(std::string_view s);
};

/// Reads values back; any read past the end sets `failed` and answers zero.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    /// Whether a read ran past the end or a value was malformed.
    bool failed = false;

    uint8_t u8();
    uint64_t varint();
    int64_t svarint() {
        uint64_t v = varint();
        return int64_t(v >> 1) ^ -int64_t(v & 1);
    }
    uint32_t u32();
    uint64_t u64();
    float f32();
    double f64();
    /// A text of at most `limit` characters (longer is malformed).
    std::string text(size_t limit = 4096);
    /// Bytes not read yet.
    size_t left() const { return size_ - at_; }
    size_t position() const { return at_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

/// Writes `bytes` to `path` through a temporary sibling renamed into place, so that no reader
/// ever sees half a file. On failure `error` names the file.
bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

/// The CRC-32 (the common reflected polynomial 0xEDB88320, as zlib computes it) of `size` bytes.
uint32_t crc32(const uint8_t* data, size_t size);

} // namespace zv::replay
