// The encoders: PNG keeps the renderer's bytes exactly, JPEG stays close, bad input fails.
#include "image_decode.h"
#include "panel/service/glass_service.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kelva {
namespace {

// Drops each fourth byte, the alpha, to get what a three-channel decoder returns. The length must
// be a multiple of four, since each step reads three bytes from its start without a check.
std::vector<std::uint8_t> rgbOf(const std::vector<std::uint8_t>& rgba)
{
    std::vector<std::uint8_t> rgb;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return rgb;
}

std::vector<std::uint8_t> glassPicture(int w, int h)
{
    GlassRenderer renderer;
    renderer.fineMesh = true;
    GlassPose pose;
    pose.filter = 27;
    pose.tiltX = 20;
    pose.tiltY = -30;
    std::vector<std::uint8_t> rgba;
    renderer.render(pose, w, h, rgba);
    return rgba;
}

TEST(GlassEncode, PngHoldsTheRenderedBytes)
{
    // With an odd width a row takes 193 * 3 = 579 bytes, no multiple of four, so row padding left
    // in by the encoder or decoder would shift the pixels and fail the comparison.
    const int w = 193, h = 101;
    const auto rgba = glassPicture(w, h);
    // Starts non-empty so that an encoder which appended instead of replacing would leave a string
    // that is no PNG.
    std::string png = "old content";
    ASSERT_TRUE(encodeImage(rgba, w, h, true, png));
    kelva_test::Decoded decoded;
    ASSERT_TRUE(kelva_test::decodePng(png, decoded));
    EXPECT_EQ(decoded.width, w);
    EXPECT_EQ(decoded.height, h);
    EXPECT_EQ(decoded.channels, 3);
    EXPECT_EQ(decoded.pixels, rgbOf(rgba));
}

TEST(GlassEncode, CalibrationDecodesExactly)
{
    std::string png;
    ASSERT_TRUE(encodeImage(calibrationImage(), kCalibrationWidth, kCalibrationHeight, true, png));
    kelva_test::Decoded decoded;
    ASSERT_TRUE(kelva_test::decodePng(png, decoded));
    EXPECT_EQ(decoded.pixels, rgbOf(calibrationImage()));
}

TEST(GlassEncode, JpegIsCloseTo24BitRgb)
{
    const int w = 200, h = 120;
    const auto rgba = glassPicture(w, h);
    std::string jpeg;
    ASSERT_TRUE(encodeImage(rgba, w, h, false, jpeg));
    ASSERT_GT(jpeg.size(), 2u);
    // FF D8 is the marker that starts every JPEG stream.
    EXPECT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[1]), 0xD8);
    kelva_test::Decoded decoded;
    ASSERT_TRUE(kelva_test::decodeJpeg(jpeg, decoded));
    // These three stop the test on a mismatch, because the loop below indexes the decoded pixels
    // by the source's size, 200 * 120 * 3 = 72000 bytes.
    ASSERT_EQ(decoded.channels, 3);
    ASSERT_EQ(decoded.width, w);
    ASSERT_EQ(decoded.height, h);
    const auto rgb = rgbOf(rgba);
    double sum = 0;
    // Mean absolute difference per channel byte: with 72000 bytes, the summed differences must
    // stay below 144000.
    for (std::size_t i = 0; i < rgb.size(); ++i)
        sum += std::abs(static_cast<int>(rgb[i]) - static_cast<int>(decoded.pixels[i]));
    EXPECT_LT(sum / static_cast<double>(rgb.size()), 2.0); // quality 94
}

TEST(GlassEncode, BadInputFailsAndKeepsTheOutput)
{
    const std::vector<std::uint8_t> four(4 * 4 * 4, 200);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> rgba;
        int w, h;
    };
    // The buffer holds 64 bytes, enough for 4 by 4. A 5 by 4 picture needs 80, and even 1 by 1
    // needs 4, which the empty buffer lacks.
    const Case cases[] = {
        {"too few bytes", four, 5, 4}, {"zero width", four, 0, 4}, {"negative height", four, 4, -4}, {"nothing", {}, 1, 1},
    };
    for (const Case& c : cases)
        for (bool png : {true, false}) {
            // Made anew for each format, so a change by one encoder cannot hide behind the other.
            std::string out = "kept";
            EXPECT_FALSE(encodeImage(c.rgba, c.w, c.h, png, out)) << c.what;
            EXPECT_EQ(out, "kept") << c.what;
        }
    std::string out;
    EXPECT_TRUE(encodeImage(four, 4, 4, false, out));
    EXPECT_TRUE(encodeImage(four, 1, 1, true, out)); // more bytes than needed is fine
}

} // namespace
} // namespace kelva
