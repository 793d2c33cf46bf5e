#include <png.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/window_icon.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

TEST(Icon, EveryPngHasOnlyIhdrOneIdatAndIend) {
    for (int size : {32, 16, 24, 48, 64, 256}) {
        SCOPED_TRACE(size);
        const Bytes png = read(std::string(XIUHE_ICON_DIR) + "/icon-" + std::to_string(size) + ".png");
        ASSERT_GT(png.size(), 8u + 25 + 12 + 12);
        const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        ASSERT_TRUE(std::equal(sig, sig + 8, png.begin()));
        std::vector<std::string> chunks;
        std::size_t pos = 8;
        while (pos + 12 <= png.size()) {
            const std::uint32_t len = be32(&png[pos]);
            chunks.emplace_back(png.begin() + long(pos) + 4, png.begin() + long(pos) + 8);
            if (chunks.size() == 1) {
                EXPECT_EQ(be32(&png[pos + 8]), std::uint32_t(size));   // width
                EXPECT_EQ(be32(&png[pos + 12]), std::uint32_t(size));  // height
                EXPECT_EQ(png[pos + 16], 8);                           // bit depth
                EXPECT_EQ(png[pos + 17], 6);                           // RGBA
                EXPECT_EQ(png[pos + 20], 0);                           // not interlaced
            }
            pos += 12 + len;
        }
        EXPECT_EQ(pos, png.size()) << "nothing after IEND";
        EXPECT_EQ(chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    }
}

TEST(Icon, WindowIconEqualsThe32PixelPng) {
    const Bytes png = read(std::string(XIUHE_ICON_DIR) + "/icon-32.png");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    image.format = PNG_FORMAT_RGBA;
    Bytes rgba(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));

    const auto icon = xiuhe::default_window_icon();
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    ASSERT_EQ(icon.rgba.size(), 4096u);
    EXPECT_TRUE(std::equal(rgba.begin(), rgba.end(), icon.rgba.begin()));

    // The artwork: transparent corners, an opaque dark body.
    auto px = [&](int x, int y) { return &icon.rgba[std::size_t(y * 32 + x) * 4]; };
    EXPECT_EQ(px(0, 0)[3], 0);
    EXPECT_EQ(px(31, 31)[3], 0);
    EXPECT_EQ(px(4, 16)[3], 255);
    EXPECT_LT(px(4, 16)[0] + px(4, 16)[1] + px(4, 16)[2], 3 * 80) << "navy ground";
}

}  // namespace
