// The preview renderer: pose to image, its sizes, its thread plan and its safety on any pose.
#include "panel/glass/glass_renderer.h"
#include "panel/glass/glass_shading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <set>
#include <stdexcept>
#include <system_error>

namespace kelva {
namespace {

// Renders poses to RGBA bytes and judges the images, along with the helpers behind them:
// apparentSize, modelMatrix, glassBandPlan and runBands. render makes a new GlassRenderer for each
// call, so no mesh cached under another fineMesh setting can leak into a result. Where a test
// needs to know which pixels show glass, glassPixels compares the image with shadeBackground, and
// glassSpan measures the extent along a middle line. The thread tests first check the plan and the
// distribution of rows alone, then compare whole images made with different thread counts.
std::vector<std::uint8_t> render(const GlassPose& pose, int w, int h, unsigned threads = 0, bool fine = false)
{
    GlassRenderer renderer;
    renderer.hardwareThreads = threads;
    renderer.fineMesh = fine;
    std::vector<std::uint8_t> rgba(3, 7); // old contents are discarded
    renderer.render(pose, w, h, rgba);
    return rgba;
}

GlassPose poseOf(int filter)
{
    GlassPose pose;
    pose.filter = filter;
    return pose;
}

// Pixels that show glass: those that differ from the bare backdrop.
std::vector<bool> glassPixels(const std::vector<std::uint8_t>& rgba, int w, int h, bool fine = false)
{
    // The fine argument must equal the flag used for the image, because the backdrop is shaded
    // differently for fine images and would otherwise count as glass.
    std::vector<bool> glass(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Samples the backdrop at pixel centres. Rows run downward while the second coordinate
            // runs upward, so the top row of a 70-pixel image is at 1 - 0.5 / 70 = 0.993.
            const Rgb bg = shadeBackground((x + 0.5f) / w, 1 - (y + 0.5f) / h, static_cast<float>(w) / h, fine);
            const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            bool differs = false;
            // A difference of one level is taken as rounding, and one channel beyond that is
            // enough to mark the pixel.
            for (int k = 0; k < 3; ++k)
                differs = differs || std::abs(p[k] - std::lround(255 * bg[k])) > 1;
            glass[static_cast<std::size_t>(y) * w + x] = differs;
        }
    return glass;
}

// Extent of the glass along the middle row (horizontal) or column (vertical), in pixels.
int glassSpan(const std::vector<bool>& glass, int w, int h, bool horizontal)
{
    // Only the first and last hit count, so a hole or a glass pixel that happens to match the
    // backdrop does not shorten the span. Without any hit the result is 0.
    int first = -1, last = -1;
    const int count = horizontal ? w : h;
    for (int i = 0; i < count; ++i) {
        const std::size_t at = horizontal ? static_cast<std::size_t>(h / 2) * w + i : static_cast<std::size_t>(i) * w + w / 2;
        if (glass[at]) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

TEST(GlassPreview, ApparentSize)
{
    struct Case {
        double proximity, scale;
        float expected;
    };
    // The last two rows lie outside the ranges and must give the sizes of the limits: scale 300 is
    // held at 135, scale 10 at 55, and proximity -20 at 0.
    const Case cases[] = {{50, 100, 0.7399f}, {100, 135, 0.879f}, {0, 55, 0.3536f}, {100, 300, 0.879f}, {-20, 10, 0.3536f}};
    for (const Case& c : cases) {
        GlassPose pose;
        pose.proximity = c.proximity;
        pose.scale = c.scale;
        EXPECT_NEAR(apparentSize(pose), c.expected, 1e-4f) << c.proximity << " " << c.scale;
    }
    GlassPose huge;
    huge.scale = 1e9;
    huge.proximity = 1e9;
    EXPECT_LT(apparentSize(huge), 0.88f);
}

TEST(GlassPreview, PoseTurnsTheAxesItNames)
{
    // Where the model's unit axes and its origin land: the columns of
    // T x Rz(rotation) x Rx(tiltX) x Ry(-tiltY) x S(scale), worked out from those factors.
    struct Pose {
        // Holds only the pose fields that enter the model matrix, so that a row can list them in a
        // fixed order.
        double tiltX, tiltY, rotation, posX, posY, scale;
    };
    struct Case {
        const char* what;
        Pose pose;
        float column[4][3]; // images of x, y and z, then of the origin
    };
    // The rightmost factor acts first. In the row with tilt Y 60 and tilt X 30, the x axis first
    // turns to (0.5, 0, 0.866), and the X tilt then gives y = -0.5 * 0.866 = -0.433 and z = 0.866
    // * 0.866 = 0.75. Positions become offsets of 1.1 times the distance from 0.5, held at 0.5
    // either way: 0.75 gives 0.275, and 0 would give -0.55 but stops at -0.5. The last row shows
    // that rotation does not turn the offset.
    const Case cases[] = {
        {"untouched", {0, 0, 0, 0.5, 0.5, 100},
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}},
        {"tilt X +30: +y leans toward the viewer", {30, 0, 0, 0.5, 0.5, 100},
         {{1, 0, 0}, {0, 0.8660254f, 0.5f}, {0, -0.5f, 0.8660254f}, {0, 0, 0}}},
        {"tilt X -30", {-30, 0, 0, 0.5, 0.5, 100},
         {{1, 0, 0}, {0, 0.8660254f, -0.5f}, {0, 0.5f, 0.8660254f}, {0, 0, 0}}},
        {"tilt Y +30: +x comes toward the viewer", {0, 30, 0, 0.5, 0.5, 100},
         {{0.8660254f, 0, 0.5f}, {0, 1, 0}, {-0.5f, 0, 0.8660254f}, {0, 0, 0}}},
        {"tilt Y -30", {0, -30, 0, 0.5, 0.5, 100},
         {{0.8660254f, 0, -0.5f}, {0, 1, 0}, {0.5f, 0, 0.8660254f}, {0, 0, 0}}},
        {"rotation +30: counter-clockwise", {0, 0, 30, 0.5, 0.5, 100},
         {{0.8660254f, 0.5f, 0}, {-0.5f, 0.8660254f, 0}, {0, 0, 1}, {0, 0, 0}}},
        {"rotation -30", {0, 0, -30, 0.5, 0.5, 100},
         {{0.8660254f, -0.5f, 0}, {0.5f, 0.8660254f, 0}, {0, 0, 1}, {0, 0, 0}}},
        {"tilt X 30 after tilt Y 60", {30, 60, 0, 0.5, 0.5, 100},
         {{0.5f, -0.4330127f, 0.75f}, {0, 0.8660254f, 0.5f}, {-0.8660254f, -0.25f, 0.4330127f}, {0, 0, 0}}},
        {"rotation 30 after tilt X 60", {60, 0, 30, 0.5, 0.5, 100},
         {{0.8660254f, 0.5f, 0}, {-0.25f, 0.4330127f, 0.8660254f}, {0.4330127f, -0.75f, 0.5f}, {0, 0, 0}}},
        {"scale 50 held at 0.55, with tilt Y 30", {0, 30, 0, 0.5, 0.5, 50},
         {{0.476314f, 0, 0.275f}, {0, 0.55f, 0}, {-0.275f, 0, 0.476314f}, {0, 0, 0}}},
        {"position right and down", {0, 0, 0, 0.75, 0.25, 100},
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.275f, -0.275f, 0}}},
        {"position held at -0.5, 0.5", {0, 0, 0, 0, 1, 100},
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-0.5f, 0.5f, 0}}},
        {"position after rotation", {0, 0, 90, 0.6, 0.7, 100},
         {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0.11f, 0.22f, 0}}},
    };
    for (const Case& c : cases) {
        GlassPose pose;
        pose.tiltX = c.pose.tiltX;
        pose.tiltY = c.pose.tiltY;
        pose.rotation = c.pose.rotation;
        pose.posX = c.pose.posX;
        pose.posY = c.pose.posY;
        pose.scale = c.pose.scale;
        const Mat4 m = modelMatrix(pose);
        // Entries are m[row][column], while the table lists whole columns, so the indices are
        // swapped between the two.
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(m.m[i][j], c.column[j][i], 1e-6f) << c.what << ": column " << j << ", row " << i;
        // The bottom row must stay 0, 0, 0, 1: the model matrix holds no perspective.
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(m.m[3][j], 0.0f) << c.what;
        EXPECT_EQ(m.m[3][3], 1.0f) << c.what;
    }
}

TEST(GlassPreview, KnownPixels)
{
    // The kaleidoscope's hole shows the bare backdrop at the centre.
    const auto centre = render(poseOf(0), 101, 101);
    // With an odd size, pixel (50, 50) has its centre exactly in the middle of the image, well
    // inside the hole, whose radius is 0.4.
    const std::size_t at = (50 * 101 + 50) * 4;
    EXPECT_EQ(centre[at], 21);
    EXPECT_EQ(centre[at + 1], 19);
    EXPECT_EQ(centre[at + 2], 18);
    EXPECT_EQ(centre[at + 3], 255);

    // The service's fine images fade into the panel colour at their edges.
    const auto fine = render(poseOf(11), 100, 60, 0, true);
    for (int y = 0; y < 60; ++y) {
        // Points at the first pixel of each row, so the left edge is checked over its full height.
        const std::uint8_t* p = &fine[static_cast<std::size_t>(y) * 100 * 4];
        EXPECT_EQ(p[0], 11);
        EXPECT_EQ(p[1], 11);
        EXPECT_EQ(p[2], 13);
    }
}

TEST(GlassPreview, PosesThatLookAlikeRenderAlike)
{
    struct Case {
        const char* what;
        GlassPose a, b;
    };
    // Builds a pose that is tilted and turned before the given change is applied, so both sides of
    // a pair differ only in the field under test.
    auto with = [](auto change) {
        GlassPose p;
        p.tiltX = 12;
        p.rotation = 20;
        change(p);
        return p;
    };
    // The right-hand position follows from the factor 1.1 between position and offset: 0.5 + 0.5 /
    // 1.1 = 0.9545 is where the offset just reaches its limit of 0.5, and posX = 2 would give 1.65
    // and is held there. Vertically, -2 and 0 both lie past the lower limit.
    const Case cases[] = {
        {"scale held at 135", with([](GlassPose& p) { p.scale = 200; }), with([](GlassPose& p) { p.scale = 135; })},
        {"scale held at 55", with([](GlassPose& p) { p.scale = 10; }), with([](GlassPose& p) { p.scale = 55; })},
        {"position held at the right", with([](GlassPose& p) { p.posX = 2; }), with([](GlassPose& p) { p.posX = 0.5 + 0.5 / 1.1; })},
        {"position held at the bottom", with([](GlassPose& p) { p.posY = -2; }), with([](GlassPose& p) { p.posY = 0; })},
        {"filter past the end", with([](GlassPose& p) { p.filter = 60; }), with([](GlassPose& p) { p.filter = 49; })},
        {"filter below 0", with([](GlassPose& p) { p.filter = -1; }), with([](GlassPose& p) { p.filter = 0; })},
        {"proximity held at 100", with([](GlassPose& p) { p.proximity = 150; }), with([](GlassPose& p) { p.proximity = 100; })},
    };
    for (const Case& c : cases)
        EXPECT_EQ(render(c.a, 97, 61), render(c.b, 97, 61)) << c.what;
    // Guards against a renderer that ignores the pose, which would pass all the equalities above.
    EXPECT_NE(render(cases[0].a, 97, 61), render(with([](GlassPose&) {}), 97, 61));
}

TEST(GlassPreview, Sizes)
{
    // The size -3 x -4 has a positive product, so each side must be checked by itself. The buffer
    // starts with three bytes, and an empty result shows that it was cleared.
    for (auto wh : {std::pair<int, int>{0, 10}, {10, 0}, {0, 0}, {-5, 10}, {-3, -4}})
        EXPECT_TRUE(render(GlassPose(), wh.first, wh.second).empty()) << wh.first << " x " << wh.second;
    const auto one = render(GlassPose(), 1, 1);
    ASSERT_EQ(one.size(), 4u);
    EXPECT_EQ(one[3], 255);
    const auto odd = render(GlassPose(), 33, 17);
    ASSERT_EQ(odd.size(), 33u * 17 * 4);
    for (std::size_t i = 3; i < odd.size(); i += 4)
        ASSERT_EQ(odd[i], 255);
}

TEST(GlassPreview, BandPlan)
{
    struct Case {
        unsigned threads;
        int height, workers, bands;
    };
    // Workers are the thread count held between 1 and 16 and no more than the rows; bands are four
    // per worker, again no more than the rows. For 8 threads and 3 rows that is 3 workers and 3
    // bands, for 4 threads and 10 rows 4 workers and min(16, 10) = 10 bands. A thread count of 0
    // counts as 1.
    const Case cases[] = {
        {1, 300, 1, 4}, {0, 300, 1, 4}, {32, 300, 16, 64}, {16, 300, 16, 64}, {8, 300, 8, 32},
        {8, 3, 3, 3},   {1, 3, 1, 3},   {2, 1, 1, 1},      {4, 10, 4, 10},
    };
    for (const Case& c : cases) {
        const GlassBandPlan plan = glassBandPlan(c.threads, c.height);
        EXPECT_EQ(plan.workers, c.workers) << c.threads << " threads, " << c.height << " rows";
        EXPECT_EQ(plan.bands, c.bands) << c.threads << " threads, " << c.height << " rows";
    }
}

TEST(GlassPreview, BandsCoverEveryRowOnceWhateverStarts)
{
    const GlassBandPlan plan{4, 10};
    // 37 rows do not divide evenly by 10 bands, so rounding at the band limits could drop a row or
    // give it out twice.
    const int height = 37;
    struct Starter {
        const char* what;
        int failFrom; // workers from this one on cannot start
    };
    for (const Starter s : {Starter{"all start", 99}, Starter{"two start", 2}, Starter{"none starts", 0}}) {
        // Atomic counters, because bands run on several threads; a row handled twice then shows as
        // 2 and does not get lost in a race.
        std::vector<std::atomic<int>> rows(height);
        // A plain int, which is enough only while runBands calls the starter from a single thread.
        int started = 0;
        const WorkerStarter start = [&](std::function<void()> work) {
            // The same exception type std::thread throws when the system has no thread to give.
            // With failFrom 2, the first two calls succeed and the third throws; with 0, the work
            // has to be done without any worker.
            if (started++ >= s.failFrom)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            return std::thread(std::move(work));
        };
        runBands(plan, height, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                rows[y]++;
        }, start);
        for (int y = 0; y < height; ++y)
            EXPECT_EQ(rows[y].load(), 1) << s.what << ", row " << y;
    }
}

TEST(GlassPreview, BandFailureReachesTheCaller)
{
    std::atomic<int> ran{0};
    // 64 rows in 16 bands make 4 rows each, so the band that starts at row 20 is the sixth. An
    // exception that escaped a std::thread would end the program, so runBands has to catch it in
    // the worker and throw it again in the caller.
    EXPECT_THROW(runBands({4, 16}, 64, [&](int y0, int) {
        ++ran;
        if (y0 == 20)
            throw std::runtime_error("band failed");
    }), std::runtime_error);
    // Only an upper limit, since bands may be left out once one has failed.
    EXPECT_LE(ran.load(), 16);
}

TEST(GlassPreview, SameImageOnAnyThreadCount)
{
    GlassPose tilted;
    tilted.tiltX = 31;
    tilted.tiltY = -47;
    tilted.rotation = 75;
    tilted.posX = 0.3;
    // Four kinds of glass: a ring with a hole, a glass of two pieces, a faceted one of detail 4
    // and one with blur.
    for (int filter : {0, 17, 25, 28}) {
        tilted.filter = filter;
        // The single-threaded image is the reference. At 16 threads the 77 rows are cut into 64
        // bands, so band borders fall in quite different places.
        const auto one = render(tilted, 123, 77, 1);
        for (unsigned threads : {2u, 3u, 7u, 16u})
            EXPECT_EQ(render(tilted, 123, 77, threads), one) << "filter " << filter << ", " << threads << " threads";
    }
}

TEST(GlassPreview, DimAndHoverLeaveTheBackdrop)
{
    const GlassPose plain = poseOf(11);
    GlassPose dim = plain, hover = plain;
    dim.dim = true;
    hover.hover = true;
    const int w = 90, h = 70;
    const auto a = render(plain, w, h), d = render(dim, w, h), o = render(hover, w, h);
    // The mask comes from the plain image and is used for all three, as dimming or hovering
    // changes the colours it is based on.
    const auto glass = glassPixels(a, w, h);
    int darker = 0, brighter = 0;
    for (std::size_t i = 0; i < glass.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            if (!glass[i]) {
                // Exact equality: outside the glass, neither flag may change a single level.
                ASSERT_EQ(d[i * 4 + k], a[i * 4 + k]);
                ASSERT_EQ(o[i * 4 + k], a[i * 4 + k]);
            } else {
                // Counts colour channels that really changed. The checks below allow equality,
                // since a channel may round to the same level, and the totals afterwards make sure
                // that the effect is visible.
                darker += d[i * 4 + k] < a[i * 4 + k];
                brighter += o[i * 4 + k] > a[i * 4 + k];
                ASSERT_LE(d[i * 4 + k], a[i * 4 + k]);
                ASSERT_GE(o[i * 4 + k], a[i * 4 + k]);
            }
        }
    }
    EXPECT_GT(darker, 1000);
    EXPECT_GT(brighter, 1000);
}

TEST(GlassPreview, PortraitFillsTheHalfWidthAsLandscapeFillsTheHalfHeight)
{
    const GlassPose pose = poseOf(28);
    const int longSide = 240, shortSide = 120;
    const auto landscape = glassPixels(render(pose, longSide, shortSide), longSide, shortSide);
    const auto portrait = glassPixels(render(pose, shortSide, longSide), shortSide, longSide);
    // In landscape the span is taken down the middle column and in portrait along the middle row,
    // so both measure the glass along the short side of 120 pixels.
    const int across = glassSpan(landscape, longSide, shortSide, false);
    EXPECT_GT(across, shortSide / 2);
    EXPECT_NEAR(glassSpan(portrait, shortSide, longSide, true), across, 2);
}

TEST(GlassPreview, TallNarrowPreviewsShowTheGlass)
{
    // At 1:3 and narrower the camera stands beyond the depth limit of a fixed near and far.
    for (auto wh : {std::pair<int, int>{64, 1200}, {40, 300}, {100, 320}}) {
        const int w = wh.first, h = wh.second;
        const auto glass = glassPixels(render(poseOf(28), w, h), w, h);
        // 0.74 is the apparent size listed above for proximity 50 and scale 100, here as a share
        // of the width. For 64 pixels that is 47.4, give or take 6.4.
        EXPECT_NEAR(glassSpan(glass, w, h, true), 0.74 * w, 0.1 * w) << w << " x " << h;
    }
}

TEST(GlassPreview, AnyPoseGivesOpaqueFiniteBytes)
{
    // The service's full ranges. A NaN colour would reach the bytes as pure black, which
    // neither the backdrop nor any glass ever is.
    std::mt19937 random(20);
    std::uniform_real_distribution<double> tilt(-90, 90), rotation(-3600, 3600), position(-2, 3), proximity(0, 100),
        scale(10, 300);
    std::uniform_int_distribution<int> filter(0, 49), size(64, 300);
    // One renderer and one buffer serve all the poses, so cached meshes are used again and the
    // buffer has to follow each new size.
    GlassRenderer renderer;
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < 24; ++i) {
        GlassPose pose;
        pose.filter = filter(random);
        pose.tiltX = tilt(random);
        pose.tiltY = tilt(random);
        pose.rotation = rotation(random);
        pose.posX = position(random);
        pose.posY = position(random);
        pose.proximity = proximity(random);
        pose.scale = scale(random);
        // Dim comes with every third pose and hover with every fourth, so poses 0 and 12 have
        // both.
        pose.dim = i % 3 == 0;
        pose.hover = i % 4 == 0;
        const int w = size(random), h = size(random);
        // Only the last six poses ask for fine meshes; a filter built in an earlier round keeps
        // the mesh it has.
        renderer.fineMesh = i >= 18;
        renderer.render(pose, w, h, rgba);
        ASSERT_EQ(rgba.size(), static_cast<std::size_t>(w) * h * 4);
        for (std::size_t p = 0; p < rgba.size(); p += 4) {
            ASSERT_EQ(rgba[p + 3], 255);
            ASSERT_FALSE(rgba[p] == 0 && rgba[p + 1] == 0 && rgba[p + 2] == 0)
                << "pose " << i << " filter " << pose.filter << " pixel " << p / 4;
        }
    }
}

TEST(GlassPreview, EdgeOnGlassStaysFinite)
{
    // Tilted to 90 degrees the glass is seen exactly edge-on: slivers everywhere.
    for (double tilt : {90.0, -90.0, 89.9}) {
        for (int filter : {0, 22, 39, 47}) {
            GlassPose pose = poseOf(filter);
            pose.tiltX = tilt;
            // The second tilt keeps the glass edge-on: at 90 and 30 degrees its axis points to
            // (-0.5, -0.866, 0), with no part toward the viewer.
            pose.tiltY = tilt / 3;
            const auto rgba = render(pose, 160, 120);
            for (std::size_t p = 0; p < rgba.size(); p += 4)
                ASSERT_FALSE(rgba[p] == 0 && rgba[p + 1] == 0 && rgba[p + 2] == 0) << filter << " " << tilt;
        }
    }
}

} // namespace
} // namespace kelva
