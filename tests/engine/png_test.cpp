// PNG pictures.
#include "fixtures.h"

#include "platform/png.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace zv;

TEST(Png, WritesAPictureThatReadsBackTheSame) {
    Harness h{[](World&) {}};
    RgbImage image;
    image.resize(7, 3);
    // The cast keeps the low eight bits, so byte 7 is 259 - 256 = 3. Neighbouring bytes differ, so
    // swapped channels or shifted rows would show in the comparison.
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = uint8_t(i * 37);
    const std::string file = h.device().cacheDir() + "/Zelvora.png";
    ASSERT_TRUE(writePng(image, file));
    ASSERT_TRUE(writePng(image, file)) << "an existing picture is replaced";
    RgbImage back;
    ASSERT_TRUE(readPng(file, back));
    EXPECT_EQ(back.width, 7);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.pixels, image.pixels);
    // Neither write may leave a file behind under the picture's name with .tmp added.
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));

    RgbImage empty;
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(encodePng(empty, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(readPng(h.dataDir() + "/nothing.png", back));
}
