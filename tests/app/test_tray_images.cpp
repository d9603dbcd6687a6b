/*
 * Checks the embedded tray icons and logo, and the PNG decoder that turns them into RGBA pixels.
 * The images are examined first as raw PNG bytes, then as decoded pixels, and finally against the
 * asset files when the source directory is known. The decoder is then fed damaged variants of a
 * good icon, each of which must end in an error, and a greyscale image that it has to expand.
 * Pixel limits are loose on purpose: they catch a blank or filled image but allow a redrawn one.
 */
#include "app/model/tray_images.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace trellin::app {
namespace {

using Bytes = std::vector<unsigned char>;

// The loops below cover just these values, so a new TrayImage has to be added here to be tested.
constexpr std::array kTrayImages{TrayImage::no_connection, TrayImage::speaker, TrayImage::pause, TrayImage::play};

// Picks byte 3 of each four-byte RGBA pixel, keeping pixel order: a 44x44 image of 7744 bytes
// gives 1936 values.
std::vector<std::uint8_t> alpha_of(const platform::Image& image) {
    std::vector<std::uint8_t> alpha;
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) alpha.push_back(image.rgba[i]);
    return alpha;
}

// A failed decode is recorded without stopping the test, and the caller goes on with an empty
// image. The error is read only on failure, because the streamed message is not evaluated when the
// expectation holds.
platform::Image decoded(std::span<const unsigned char> png) {
    auto image = decode_png(png);
    EXPECT_TRUE(image) << image.error().message;
    return image ? *image : platform::Image{};
}

TEST(TrayImages, AreFormattedAsTemplates) {
    for (TrayImage which : kTrayImages) {
        auto png = tray_png(which);
        // 33 bytes are the 8-byte signature plus the whole IHDR chunk: length 4, type 4, data 13,
        // CRC 4. The data starts at 16, which puts bit depth at 24, colour type at 25 and
        // interlacing at 28, so the reads below stay in range.
        ASSERT_GT(png.size(), 33u);
        // IHDR: bit depth 8, colour type 6 (RGBA), not interlaced.
        EXPECT_EQ(png[24], 8);
        EXPECT_EQ(png[25], 6);
        EXPECT_EQ(png[28], 0);
    }
}

TEST(TrayImages, DecodeTo44x44WithTheDrawingInTheAlphaChannel) {
    for (TrayImage which : kTrayImages) {
        SCOPED_TRACE(static_cast<int>(which));
        platform::Image image = decoded(tray_png(which));
        ASSERT_EQ(image.width, 44);
        ASSERT_EQ(image.height, 44);
        ASSERT_EQ(image.rgba.size(), 44u * 44u * 4u);

        auto alpha = alpha_of(image);
        auto solid = std::count_if(alpha.begin(), alpha.end(), [](auto a) { return a >= 128; });
        auto edge = std::count_if(alpha.begin(), alpha.end(), [](auto a) { return a > 0 && a < 255; });
        // With integer division the bounds are 193 and 968 of 1936 pixels.
        EXPECT_GT(solid, 44 * 44 / 10);  // a visible drawing ...
        EXPECT_LT(solid, 44 * 44 / 2);   // ... that is not a filled square
        EXPECT_GT(edge, 20);             // anti-aliased edges
        // Colour carries nothing: black wherever anything is drawn.
        for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
            // Fully transparent pixels may hold any colour, since it never shows.
            if (image.rgba[i + 3] == 0) continue;
            // The OR of the three channels is 0 only when all of them are 0.
            ASSERT_EQ(image.rgba[i] | image.rgba[i + 1] | image.rgba[i + 2], 0) << "pixel " << i / 4;
        }
    }
}

TEST(TrayImages, DifferFromEachOther) {
    for (std::size_t i = 0; i < kTrayImages.size(); ++i) {
        // Starting at i + 1 compares each pair once, six pairs for four images.
        for (std::size_t j = i + 1; j < kTrayImages.size(); ++j) {
            auto a = alpha_of(decoded(tray_png(kTrayImages[i])));
            auto b = alpha_of(decoded(tray_png(kTrayImages[j])));
            ASSERT_EQ(a.size(), b.size());
            std::size_t differing = 0;
            // The bytes are promoted to int before the subtraction, so it can go negative without
            // wrapping. Differences up to 64 are ignored, which keeps slight edge shading from
            // counting as a different drawing.
            for (std::size_t k = 0; k < a.size(); ++k) differing += std::abs(a[k] - b[k]) > 64;
            EXPECT_GT(differing, 100u) << i << " vs " << j;
        }
    }
}

TEST(TrayImages, EmbeddedBytesMatchTheAssets) {
    const char* source = std::getenv("TRELLIN_SOURCE_DIR");
    if (!source) GTEST_SKIP() << "TRELLIN_SOURCE_DIR not set";
    const std::filesystem::path assets = std::filesystem::path(source) / "assets";
    // A file that cannot be opened reads as an empty vector, so a missing asset shows up as a
    // mismatch.
    auto file_bytes = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    };
    auto same = [&](std::span<const unsigned char> embedded, const char* name) {
        EXPECT_EQ(Bytes(embedded.begin(), embedded.end()), file_bytes(assets / name)) << name;
    };
    same(tray_png(TrayImage::no_connection), "tray/no_connection.png");
    same(tray_png(TrayImage::speaker), "tray/speaker.png");
    same(tray_png(TrayImage::pause), "tray/pause.png");
    same(tray_png(TrayImage::play), "tray/play.png");
    same(logo_png(), "logo.png");
}

TEST(Logo, DecodesTo128x128Badge) {
    platform::Image logo = decoded(logo_png());
    ASSERT_EQ(logo.width, 128);
    ASSERT_EQ(logo.height, 128);
    ASSERT_EQ(logo.rgba.size(), 128u * 128u * 4u);
    // Points at the four bytes of one pixel, row by row: (64, 4) starts at (4 * 128 + 64) * 4 =
    // 2304. The size assertion above keeps these reads in range.
    auto pixel = [&](int x, int y) { return &logo.rgba[(static_cast<std::size_t>(y) * 128 + x) * 4]; };
    EXPECT_EQ(pixel(0, 0)[3], 0);      // rounded corner
    EXPECT_EQ(pixel(64, 4)[3], 255);   // badge edge
    EXPECT_EQ(pixel(64, 64)[3], 255);  // centre
    // A coloured badge with a white mark on it.
    auto alpha = alpha_of(logo);
    std::size_t white = 0, blue = 0;
    for (std::size_t i = 0; i < logo.rgba.size(); i += 4) {
        const auto* p = &logo.rgba[i];
        if (p[3] != 255) continue;
        if (p[0] > 240 && p[1] > 240 && p[2] > 240) ++white;
        // The sum is an int and does not wrap. A pixel counted as white has red above 240 and
        // would need blue above 300, so no pixel is counted twice.
        if (p[2] > p[0] + 60) ++blue;
    }
    EXPECT_GT(white, 128u * 128u / 20);
    EXPECT_GT(blue, 128u * 128u / 3);
}

// ---------------------------------------------------------------- bad input

Bytes copy(std::span<const unsigned char> png) { return Bytes(png.begin(), png.end()); }

// Rewrites the IHDR chunk's width and height, with a correct CRC.
Bytes with_size(Bytes png, std::uint32_t width, std::uint32_t height) {
    // PNG stores integers with the highest byte first: 100000 becomes 00 01 86 a0.
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
    };
    put(16, width);
    put(20, height);
    // The CRC covers the 4 type bytes and 13 data bytes but not the length before them. Without a
    // matching CRC the file could be refused for its checksum, and the size would never be put to
    // the test.
    uLong crc = crc32(0, png.data() + 12, 17);  // chunk type and data
    put(29, static_cast<std::uint32_t>(crc));
    return png;
}

TEST(DecodePng, BadInputGivesAnError) {
    const Bytes good = copy(tray_png(TrayImage::speaker));
    Bytes truncated(good.begin(), good.begin() + good.size() / 2);
    Bytes not_png{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
    Bytes bad_crc = good;
    // Flipping all bits guarantees that the byte really changes.
    bad_crc[good.size() / 2] ^= 0xff;  // inside the compressed data
    Bytes header_only(good.begin(), good.begin() + 8);

    struct Case {
        const char* name;
        Bytes bytes;
    };
    // "huge" would need 100000 * 100000 * 4 bytes, about 40 GB, once decoded, so it has to fail as
    // an error and not as an allocation.
    for (const Case& c : {Case{"empty", {}}, Case{"not_png", not_png}, Case{"header_only", header_only},
                          Case{"truncated", truncated}, Case{"corrupt_data", bad_crc},
                          Case{"huge", with_size(good, 100000, 100000)}, Case{"zero_width", with_size(good, 0, 44)}}) {
        auto image = decode_png(c.bytes);
        ASSERT_FALSE(image) << c.name;
        EXPECT_THAT(image.error().message, ::testing::StartsWith("invalid PNG")) << c.name;
    }
}

TEST(DecodePng, GreyscaleIsExpandedToRgba) {
    // A 2x1 8-bit greyscale PNG written by libpng's own simplified API.
    png_image image{};
    // libpng's simplified API checks this field, so it must be set before the first call.
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 1;
    image.format = PNG_FORMAT_GRAY;
    const unsigned char grey[] = {0, 200};
    png_alloc_size_t size = 0;
    // With no buffer the call just reports the size needed; the second call writes into a buffer
    // of that size. The 0 after the pixels is the row stride and lets libpng derive it from the
    // width.
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, grey, 0, nullptr));
    Bytes png(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, grey, 0, nullptr));

    auto decoded_image = decode_png(png);
    ASSERT_TRUE(decoded_image) << decoded_image.error().message;
    // Grey is copied to red, green and blue, and a source without alpha becomes opaque: 200 gives
    // 200, 200, 200, 255.
    EXPECT_EQ(decoded_image->rgba, (std::vector<std::uint8_t>{0, 0, 0, 255, 200, 200, 200, 255}));
}

}  // namespace
}  // namespace trellin::app
