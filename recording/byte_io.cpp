#include "recording/byte_io.h"

#include "platform/compat.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include <zlib.h>

namespace zv::replay {

void ByteWriter::varint(uint64_t v) {
    while (v >= 0x80) {
        bytes.push_back(uint8_t(v | 0x80));
        v >>= 7;
    }
    bytes.push_back(uint8_t(v));
}

void ByteWriter::u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
}

void ByteWriter::u64(uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
}

void ByteWriter::f32(float v) { u32(bitCast<uint32_t>(v)); }
void ByteWriter::f64(double v) { u64(bitCast<uint64_t>(v)); }

void ByteWriter::text(std::string_view s) {
    varint(s.size());
    bytes.insert(bytes.end(), s.begin(), s.end());
}

uint8_t ByteReader::u8() {
    if (at_ >= size_) {
        failed = true;
        return 0;
    }
    return data_[at_++];
}

uint64_t ByteReader::varint() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        uint8_t b = u8();
        v |= uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80)) return v;
    }
    failed = true; // more than ten groups
    return 0;
}

uint32_t ByteReader::u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(u8()) << (8 * i);
    return v;
}

uint64_t ByteReader::u64() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(u8()) << (8 * i);
    return v;
}

float ByteReader::f32() { return bitCast<float>(u32()); }
double ByteReader::f64() { return bitCast<double>(u64()); }

std::string ByteReader::text(size_t limit) {
    uint64_t n = varint();
    if (failed || n > limit || n > left()) {
        failed = true;
        return {};
    }
    std::string s(reinterpret_cast<const char*>(data_ + at_), size_t(n));
    at_ += size_t(n);
    return s;
}

bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    const std::string temp = path + ".tmp";
    std::error_code ec;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out.flush()) {
            error = "cannot write the recording \"" + path + "\"";
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        error = "cannot write the recording \"" + path + "\" (" + ec.message() + ")";
        return false;
    }
    return true;
}

uint32_t crc32(const uint8_t* data, size_t size) {
    return uint32_t(::crc32_z(::crc32(0L, Z_NULL, 0), data, size));
}

} // namespace zv::replay
