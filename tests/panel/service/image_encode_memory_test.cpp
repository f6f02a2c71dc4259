// PNG encoding when memory runs out, in a program of its own: its allocator can be told to
// refuse blocks of a range of sizes, which only the encoder's growing output reaches.
#include "panel/service/glass_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <new>
#include <random>

namespace {

std::atomic<std::size_t> gRefuseFrom{0}, gRefuseBelow{0};

} // namespace

void* operator new(std::size_t size)
{
    if (size >= gRefuseFrom && size < gRefuseBelow)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Blocks come from malloc above; GCC takes the replaced operator's own free for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace kelva {
namespace {

TEST(GlassEncodeMemory, PngWhoseOutputCannotGrowFailsCleanly)
{
    // Noise, which the fastest deflate cannot shrink: the file grows through every size from
    // a quarter to two megabytes, while the 3 MiB of packed rows the encoder copies first lie
    // above the refused range.
    const int w = 1024, h = 1024;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    std::mt19937 random(7);
    for (std::uint8_t& b : rgba)
        b = static_cast<std::uint8_t>(random());
    std::string png = "old content";
    gRefuseFrom = 256u << 10;
    gRefuseBelow = 2u << 20;
    const bool encoded = encodeImage(rgba, w, h, true, png);
    gRefuseFrom = gRefuseBelow = 0;
    EXPECT_FALSE(encoded);
    EXPECT_EQ(png, "old content");
    // The failure left its exception handler the ordinary way: nothing is still being handled.
    EXPECT_FALSE(std::current_exception());

    ASSERT_TRUE(encodeImage(rgba, w, h, true, png));
    EXPECT_GT(png.size(), 3u << 20);
}

} // namespace
} // namespace kelva
