// Device services and PNG pictures.
#include "fixtures.h"

#include "platform/png.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace zv;

// Checks a headless device and the PNG functions: date text, an install's identifier, recorded
// links and quit requests, and pictures written and read back. Tests that need a device take it
// from a Harness of their own, whose data directory holds what must outlast one device object. The
// picture test puts its file in the cache directory.
TEST(Device, DateTextHasNoLeadingZerosOnMonthAndDayAndATwelveHourClock) {
    struct Case {
        LocalDateTime t;
        const char* text;
    };
    // Hours 0 and 12 both print as 12, and 23 prints as 23 - 12 = 11. Minutes and seconds keep two
    // digits, as in 12:05:09.
    const Case cases[] = {
        {{2024, 3, 7, 0, 5, 9}, "3/7/2024 12:05:09 AM"},
        {{2024, 12, 31, 12, 0, 0}, "12/31/2024 12:00:00 PM"},
        {{2025, 1, 1, 23, 59, 59}, "1/1/2025 11:59:59 PM"},
        {{2025, 6, 15, 9, 30, 0}, "6/15/2025 9:30:00 AM"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.t.toString(), c.text);
}

TEST(Device, IdentifierIsMadeOnceAndKept) {
    Harness h{[](World&) {}};
    const std::string id = h.device().uniqueId();
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(h.device().uniqueId(), id);
    HeadlessDevice again(h.dataDir());
    EXPECT_EQ(again.uniqueId(), id) << "a new run on the same install keeps it";
    HeadlessDevice other(h.dataDir() + "/elsewhere");
    EXPECT_NE(other.uniqueId(), id);
}

TEST(Device, LinksAndQuitAreRecorded) {
    Harness h{[](World&) {}};
    h.device().openUrl("https://zelvora.example/privacy");
    h.device().quit();
    EXPECT_EQ(h.device().openedUrls, (std::vector<std::string>{"https://zelvora.example/privacy"}));
    EXPECT_TRUE(h.device().quitRequested());
    EXPECT_TRUE(std::filesystem::is_directory(h.device().cacheDir()));
}

TEST(Png, WritesAPictureThatReadsBackTheSame) {
    Harness h{[](World&) {}};
    RgbImage image;
    image.resize(7, 3);
    // 37 is odd, so values repeat only after 256 bytes; byte 7 gets 259 - 256 = 3. Shifted or
    // swapped bytes would fail the comparison below.
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = uint8_t(i * 37);
    const std::string file = h.device().cacheDir() + "/Zelvora.png";
    ASSERT_TRUE(writePng(image, file));
    ASSERT_TRUE(writePng(image, file)) << "an existing picture is replaced";
    RgbImage back;
    ASSERT_TRUE(readPng(file, back));
    EXPECT_EQ(back.width, 7);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.pixels, image.pixels);
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));

    RgbImage empty;
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(encodePng(empty, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(readPng(h.dataDir() + "/nothing.png", back));
}
