/*
 * Pins how buildParams turns the user's Settings, a FrameGeom and a time into the VgxParams block
 * that the kernel reads. Most tests change a few controls on a default Settings, call build, and
 * compare block fields with formulas written out again here, so a changed constant must be changed
 * in both places. The later tests cover motion, where the pose from evalMotion ends up in the
 * glass centre and the blur vector. The last two require repeatable bytes and finite output for
 * extreme input.
 */
#include "params.h"

#include "motion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace vgx;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Describes a frame whose source and window both cover it completely. Rows are counted as four
// values per pixel, so a width of 1920 gives 7680. The origins are left at the defaults of
// FrameGeom, and tests that need others set them afterwards.
FrameGeom frame(int w, int h)
{
    FrameGeom g;
    g.frameW = w;
    g.frameH = h;
    g.srcW = w;
    g.srcH = h;
    g.srcRow = 4 * w;
    g.dstRow = 4 * w;
    g.winX2 = w;
    g.winY2 = h;
    return g;
}

// Every double control of the record.
double Settings::* const kDoubleFields[] = {
    &Settings::proximity, &Settings::shake, &Settings::rotation, &Settings::clarity, &Settings::feather,
    &Settings::chroma, &Settings::mix, &Settings::posX, &Settings::posY, &Settings::scale, &Settings::tiltX,
    &Settings::tiltY, &Settings::strength, &Settings::ior, &Settings::magnification, &Settings::distortion,
    &Settings::irregularity, &Settings::separation, &Settings::opening, &Settings::splitPos, &Settings::gap,
    &Settings::power, &Settings::customSize, &Settings::reflection, &Settings::reflectionOffset,
    &Settings::clearSize, &Settings::clearSoft, &Settings::clearAspect, &Settings::clearX, &Settings::clearY,
    &Settings::focal, &Settings::aperture, &Settings::blur, &Settings::dirBlur, &Settings::diffusion,
    &Settings::bloom, &Settings::ghost, &Settings::tintR, &Settings::tintG, &Settings::tintB,
    &Settings::saturation, &Settings::exposure, &Settings::preserveCenter, &Settings::shakeSpeed,
    &Settings::shakeFrequency, &Settings::complexity, &Settings::smoothness, &Settings::rotationSpeed,
    &Settings::driftX, &Settings::driftY, &Settings::tiltAnimation, &Settings::surfaceSpeed,
    &Settings::loopDuration, &Settings::threshold, &Settings::twist, &Settings::pathDirection,
    &Settings::pathDuration, &Settings::pathStart, &Settings::pathSpeed, &Settings::pathTravel,
    &Settings::pathAmplitude, &Settings::pathCurvature, &Settings::pathEase, &Settings::pathRotation,
    &Settings::pathTilt, &Settings::pathProximity, &Settings::pathIrregularity, &Settings::motionBlur,
    &Settings::pivotX, &Settings::pivotY, &Settings::frameRate,
};

// The defaults give a still at time 0 on a 16:9 frame, which is why 16.0 / 9.0 appears as the
// aspect in the motion tests.
VgxParams build(const Settings& s, double t = 0, const FrameGeom& g = frame(1920, 1080))
{
    return buildParams(s, g, t);
}

} // namespace

TEST(BuildParams, ClampsEveryControlItReads)
{
    // Each call starts from a fresh Settings, so one change cannot leak into the next check.
    auto with = [](auto change) {
        Settings s;
        change(s);
        return build(s);
    };
    // Quality has three steps, 0 to 2. Values outside them fall to the nearest end, so -1 gives
    // the smallest tap and wavelength counts and 9 the largest.
    VgxParams P = with([](Settings& s) { s.quality = -1; });
    EXPECT_EQ(6, P.taps);
    EXPECT_EQ(3, P.spectral);
    P = with([](Settings& s) { s.quality = 9; });
    EXPECT_EQ(24, P.taps);
    EXPECT_EQ(8, P.spectral);
    EXPECT_FLOAT_EQ(1.45f, with([](Settings& s) { s.look = 7; }).strength);
    EXPECT_FLOAT_EQ(0.6f, with([](Settings& s) { s.look = -7; }).strength);

    // Filter 60 is clamped to the last mode, 49, and the radius must come from that clamped filter
    // as well.
    P = with([](Settings& s) { s.filter = 60; });
    EXPECT_EQ(49, P.mode);
    EXPECT_FLOAT_EQ(3.0f, P.radius);
    EXPECT_EQ(0, with([](Settings& s) { s.filter = -60; }).mode);

    const struct {
        int setting, stored;
    } edges[] = {{0, 1}, {-2, 1}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {9, 3}, {INT_MIN, 1}, {INT_MAX, 3}};
    // Settings 1 to 4 are stored one lower, as 0 to 3. Zero and negative settings give 1, the same
    // as setting 2, and larger ones stop at 3. INT_MIN is in the table because subtracting one
    // before the range check would overflow.
    for (const auto& e : edges) EXPECT_EQ(e.stored, with([&](Settings& s) { s.edgeMode = e.setting; }).edgeMode) << e.setting;

    EXPECT_FLOAT_EQ(2.0f, with([](Settings& s) { s.filter = 16; s.power = 0; }).power);
    EXPECT_FLOAT_EQ(2.0f, with([](Settings& s) { s.filter = 16; }).power); // default -1 is "filter default" too
    EXPECT_FLOAT_EQ(3.0f, with([](Settings& s) { s.filter = 16; s.power = 3; }).power);
    EXPECT_FLOAT_EQ(1.0f, with([](Settings& s) { s.mix = 150; }).mix);
    EXPECT_FLOAT_EQ(0.0f, with([](Settings& s) { s.mix = -20; }).mix);
    // The threshold percentage maps onto 0.25 to 1: -10 counts as 0 and gives 0.25, while 85 gives
    // 0.25 + 0.75 x 0.85 = 0.8875.
    EXPECT_FLOAT_EQ(0.25f, with([](Settings& s) { s.threshold = -10; }).threshold);
    EXPECT_FLOAT_EQ(0.8875f, with([](Settings& s) { s.threshold = 85; }).threshold);
    EXPECT_FLOAT_EQ(1.0f, with([](Settings& s) { s.twist = 250; }).twist);
    EXPECT_FLOAT_EQ(-1.0f, with([](Settings& s) { s.twist = -250; }).twist);
    EXPECT_FLOAT_EQ(3.0f, with([](Settings& s) { s.exposure = 3; }).exposure);
    // Exposure is in stops, so the limit of 32 either way keeps the gain at a finite power of two.
    EXPECT_FLOAT_EQ(32.0f, with([](Settings& s) { s.exposure = 1e9; }).exposure);
    EXPECT_FLOAT_EQ(-32.0f, with([](Settings& s) { s.exposure = -1e9; }).exposure);
    EXPECT_FLOAT_EQ(0.8f, with([](Settings& s) { s.splitPos = 2; }).split);
    EXPECT_FLOAT_EQ(0.0f, with([](Settings& s) { s.opening = -50; }).opening);
    EXPECT_FLOAT_EQ(0.2f, with([](Settings& s) { s.magnification = 1; }).magnify);
    EXPECT_EQ(7, with([](Settings& s) { s.diagnostic = 70; }).diag);
    EXPECT_EQ(0, with([](Settings& s) { s.diagnostic = -1; }).diag);
    // The tilt is stored in radians and stops at 1.3, short of the quarter turn at about 1.57.
    EXPECT_FLOAT_EQ(1.3f, with([](Settings& s) { s.tiltX = 170; }).tiltX);
    // A feather of 0 still leaves a small positive width in both fields, so neither ramp collapses
    // to nothing.
    EXPECT_FLOAT_EQ(0.0015f, with([](Settings& s) { s.feather = 0; }).feather);
    EXPECT_FLOAT_EQ(0.002f, with([](Settings& s) { s.feather = 0; }).edgeSoft);
    EXPECT_FLOAT_EQ(0.002f, with([](Settings& s) { s.clearSoft = 0; }).clearSoft);
    // An index of refraction below 1 counts as 1, which has no bending power, so the strength is 0
    // and never negative.
    EXPECT_FLOAT_EQ(0.0f, with([](Settings& s) { s.ior = 0.5; }).strength);

    // Custom glass size below 40 mm counts as 40 mm: size offset -60.
    const float r = with([](Settings& s) { s.glassSize = 2; s.customSize = 10; }).radius;
    // An offset of -60 scales the radius by 1 + 0.7 x -0.60 = 0.58.
    EXPECT_FLOAT_EQ(0.85f * (1.0f - 0.42f), r);
    // Glass size 1 has an offset of 50, so the factor is 1 + 0.7 x 0.50 = 1.35.
    EXPECT_FLOAT_EQ(0.85f * 1.35f, with([](Settings& s) { s.glassSize = 1; }).radius);
}

// Runs over the whole catalogue, so a new filter is covered as soon as kFilterCount grows. The
// default controls must be neutral: a filter's radius, rotation and offsets arrive exactly as its
// kFilters row has them.
TEST(BuildParams, DefaultsGiveTheCatalogueGlassAndUnitOptics)
{
    for (int f = 0; f < kFilterCount; ++f) {
        Settings s;
        s.filter = f;
        const VgxParams P = build(s);
        EXPECT_FLOAT_EQ(kFilters[f].radius, P.radius) << f;
        EXPECT_FLOAT_EQ(1.0f, P.strength) << f;
        EXPECT_FLOAT_EQ(0.048f, P.chroma) << f;
        EXPECT_FLOAT_EQ(1.0f, P.softness) << f;
        EXPECT_FLOAT_EQ(1.0f, P.ghost) << f;
        EXPECT_FLOAT_EQ(1.0f, P.mix) << f;
        // The conversion to radians is done in double and rounded to float once, as the final
        // step.
        EXPECT_FLOAT_EQ(float(double(kFilters[f].rotationDeg) * kPi / 180), P.rot) << f;
        EXPECT_FLOAT_EQ(kFilters[f].offsetX, P.cx) << f;
        EXPECT_FLOAT_EQ(kFilters[f].offsetY, P.cy) << f;
        EXPECT_EQ(1, P.seed) << f;
        // These fields must be zero and not left over memory, since blocks are also compared byte
        // by byte.
        EXPECT_EQ(0, P.ss);
        EXPECT_EQ(0, P.pad2);
        EXPECT_EQ(0, P.pad3);
    }
}

// The optics of a static glass away from the defaults, from the shared factors
// (proximity, glass size, focal length and aperture, each clamped) and the
// catalogue constants of the filter.
TEST(BuildParams, OpticsFollowTheirFormulasAwayFromTheDefaults)
{
    const struct {
        int filter, look, glassSize;
        double customSize, focal, aperture, proximity, scale, clarity, feather, strength, ior, chroma;
        // The shared factors the case should produce.
        double prox, sizeOffset, focalF, apertureF;
    } cases[] = {
        {10, 2, 1, 0, 100, 1.4, 80, 120, 20, 70, 90, 1.7, 45, 0.8, 50, 2, std::pow(2.0, 0.7)},
        {46, 0, 2, 10, 5, 40, 200, 100, 50, 50, 100, 1.52, 30, 1.5, -60, 0.2, std::pow(2.8 / 22, 0.7)},
        {38, 1, 2, 500, 1000, 0.5, -30, 60, 100, 10, 125, 0.9, 100, 0, 200, 6, 2.055940879406109},
        {29, 1, 2, 150, 35, 2.8, 50, 100, 0, 100, 100, 1.52, 30, 0.5, 50, 0.7, 1},
    };
    // The last four columns are the inputs after clamping. In the second row a custom size of 10
    // counts as 40 (offset -60), focal 5 as 10 (10 / 50 = 0.2), aperture 40 as 22, and proximity
    // 200 as 150 (1.5). In the third row size 500 counts as 300, focal 1000 as 300, aperture 0.5
    // as 1, and proximity -30 as 0.
    for (const auto& c : cases) {
        Settings s;
        s.filter = c.filter;
        s.look = c.look;
        s.glassSize = c.glassSize;
        s.customSize = c.customSize;
        s.focal = c.focal;
        s.aperture = c.aperture;
        s.proximity = c.proximity;
        s.scale = c.scale;
        s.clarity = c.clarity;
        s.feather = c.feather;
        s.strength = c.strength;
        s.ior = c.ior;
        s.chroma = c.chroma;
        const VgxParams P = build(s);
        const FilterInfo& cat = kFilters[c.filter];
        const LookScale& L = kLookScale[c.look];
        const std::string what = "filter " + std::to_string(c.filter);

        EXPECT_FLOAT_EQ(float(double(cat.radius) * (1 + 0.7 * c.sizeOffset / 100) * c.scale / 100 * (0.6 + 0.8 * c.prox) *
                              std::pow(c.focalF, 0.35)),
                        P.radius)
            << what;
        // Strength is normalised so that an index of 1.52 gives a factor of (1.52 - 1) / 0.52 = 1.
        // The third row has 0.9, which counts as 1 and makes the whole product 0.
        EXPECT_FLOAT_EQ(float((0.8 + 0.4 * c.prox) * std::pow(c.focalF, double(cat.focalExponent)) * c.strength / 100 *
                              L.strength * (std::max(c.ior, 1.0) - 1) / 0.52),
                        P.strength)
            << what;
        EXPECT_FLOAT_EQ(float(L.chroma * 0.16 * c.chroma / 100), P.chroma) << what;
        // Clarity 50 at aperture 2.8 gives 2 x 0.5 x 1 = 1, and clarity 100 gives 0 whatever the
        // aperture.
        EXPECT_FLOAT_EQ(float(2 * (1 - c.clarity / 100) * std::sqrt(c.apertureF)), P.softness) << what;
        EXPECT_FLOAT_EQ(float(std::max(c.apertureF * c.feather * double(cat.featherScale) / 50, 0.0015)), P.feather)
            << what;
        // Unlike feather, the edge softness also grows with proximity through prox + 0.5, a factor
        // that is 1 at proximity 50.
        EXPECT_FLOAT_EQ(
            float(std::max(c.apertureF * (c.prox + 0.5) * c.feather * double(cat.edgeSoftScale) / 50, 0.002)),
            P.edgeSoft)
            << what;
        EXPECT_FLOAT_EQ(float(L.ghost), P.ghost) << what;
    }
}

// Every origin gets a different number, so two swapped fields would show up.
TEST(BuildParams, CopiesTheGeometry)
{
    FrameGeom g = frame(1920, 1080);
    g.frameX1 = -16;
    g.frameY1 = 8;
    g.srcX1 = 3;
    g.srcY1 = 5;
    g.dstX1 = 7;
    g.dstY1 = 11;
    g.winX1 = 100;
    g.winY1 = 50;
    g.winX2 = 740;
    g.winY2 = 410;
    g.straightAlpha = true;
    const VgxParams P = buildParams(Settings(), g, 0);
    EXPECT_EQ(3, P.srcX1);
    EXPECT_EQ(5, P.srcY1);
    EXPECT_EQ(1920, P.srcW);
    EXPECT_EQ(1080, P.srcH);
    EXPECT_EQ(7680, P.srcRow);
    EXPECT_EQ(7, P.dstX1);
    EXPECT_EQ(11, P.dstY1);
    EXPECT_EQ(100, P.winX1);
    EXPECT_EQ(50, P.winY1);
    EXPECT_EQ(640, P.winW);
    EXPECT_EQ(360, P.winH);
    EXPECT_EQ(1, P.straightAlpha);
    EXPECT_EQ(-16.0f, P.frameX1);
    EXPECT_EQ(8.0f, P.frameY1);
    EXPECT_EQ(1920.0f, P.frameW);
    EXPECT_EQ(1080.0f, P.frameH);

    // An inverted window is empty (backends size their grids from it), and a span
    // wider than int does not overflow.
    g.winX1 = 500;
    g.winX2 = 400;
    g.winY1 = INT_MIN;
    g.winY2 = INT_MAX;
    const VgxParams Q = buildParams(Settings(), g, 0);
    EXPECT_EQ(0, Q.winW);
    // The height here is 2^32 - 1, so the difference has to be taken in a wider type and then
    // capped at INT_MAX.
    EXPECT_EQ(INT_MAX, Q.winH);
}

TEST(BuildParams, HighlightPyramidSizes)
{
    struct Case {
        int w, h;
        std::vector<std::pair<int, int>> levels;
        int total;
    };
    const Case cases[] = {
        {1920, 1080, {{960, 540}, {480, 270}, {240, 135}, {120, 68}, {60, 34}, {30, 17}, {15, 9}, {8, 5}}, 691285},
        {3840, 2160, {{1920, 1080}, {960, 540}, {480, 270}, {240, 135}, {120, 68}, {60, 34}, {30, 17}, {15, 9}}, -1},
        {9, 9, {{5, 5}, {3, 3}}, 34},
        {17, 9, {{9, 5}, {5, 3}}, 60},
        {8, 8, {{4, 4}}, 16},
        {0, 0, {{1, 1}}, 1},
        {-40, 7, {{1, 4}}, 4},
    };
    // Each level is half the one before, rounded up, so 135 becomes 68 and 15 becomes 8. The 9 x 9
    // frame gives 5 x 5 and 3 x 3, a total of 25 + 9 = 34. A zero or negative side still gives a
    // level one wide. A total of -1 in the table skips the check against a literal.
    for (const Case& c : cases) {
        Settings s;
        s.filter = VGX_STREAK_AMBER;
        const VgxParams P = build(s, 0, frame(c.w, c.h));
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h);
        // The loop below indexes the expected levels by P.hiLevels, so a wrong count must stop the
        // test here.
        ASSERT_EQ(int(c.levels.size()), P.hiLevels) << what;
        int offset = 0;
        for (int l = 0; l < P.hiLevels; ++l) {
            EXPECT_EQ(c.levels[l].first, P.hiW[l]) << what << " level " << l;
            EXPECT_EQ(c.levels[l].second, P.hiH[l]) << what << " level " << l;
            // Levels are packed one after another with no gaps, so each offset is the sum of the
            // areas before it.
            EXPECT_EQ(offset, P.hiOff[l]) << what << " level " << l;
            offset += P.hiW[l] * P.hiH[l];
        }
        EXPECT_EQ(offset, P.hiTotal) << what;
        if (c.total >= 0) {
            EXPECT_EQ(c.total, P.hiTotal) << what;
        }
        for (int l = P.hiLevels; l < VGX_HI_LEVELS; ++l) EXPECT_EQ(0, P.hiW[l] + P.hiH[l] + P.hiOff[l]);
        EXPECT_EQ(1, P.hiSource);
    }
    // The second level starts right after the first, at 960 x 540 = 518400.
    EXPECT_EQ(518400, build([] { Settings s; s.filter = 29; return s; }()).hiOff[1]);
}

TEST(BuildParams, PyramidOnlyForHighlightFiltersAndWholeImageForDiffusion)
{
    for (int f = 0; f < kFilterCount; ++f) {
        Settings s;
        s.filter = f;
        const VgxParams P = build(s);
        // Filters that do not use highlights must leave every pyramid field at 0, including the
        // sizes of each level.
        if (!usesHighlights(f)) {
            EXPECT_EQ(0, P.hiLevels + P.hiSource + P.hiTotal) << f;
            for (int l = 0; l < VGX_HI_LEVELS; ++l) EXPECT_EQ(0, P.hiW[l] + P.hiH[l] + P.hiOff[l]) << f;
        } else {
            EXPECT_EQ(f > 46 ? 2 : 1, P.hiSource) << f;
            EXPECT_EQ(8, P.hiLevels) << f;
        }
    }
    // Values outside the catalogue are listed too. 60 counts as a highlight mode and -1 does not,
    // which agrees with buildParams clamping them to modes 49 and 0.
    const int highlightModes[] = {29, 37, 41, 47, 49, 60};
    const int plainModes[] = {0, 28, 38, 40, 42, 46, -1};
    for (int m : highlightModes) EXPECT_TRUE(usesHighlights(m)) << m;
    for (int m : plainModes) EXPECT_FALSE(usesHighlights(m)) << m;
}

TEST(BuildParams, HugeFramesNeverOverflowThePyramidIndices)
{
    // The kernel indexes the pyramid with (hiOff + y * hiW + x) * 4 in int.
    for (double side : {32768.0, 40000.0, 1e9, 1e300, std::numeric_limits<double>::infinity()}) {
        Settings s;
        s.filter = VGX_DIFFUSION_SOFT;
        FrameGeom g = frame(16, 16);
        g.frameW = side;
        g.frameH = side;
        // Only the frame is huge, and the window stays 16 x 16, so the pyramid must be sized from
        // the frame. The side has to be limited before it becomes an int, because converting 1e300
        // or infinity is undefined.
        const VgxParams P = buildParams(s, g, 0);
        ASSERT_GT(P.hiLevels, 0);
        EXPECT_LE(std::int64_t(P.hiTotal) * 4, std::int64_t(INT_MAX)) << side;
        // A side of 32768 reaches the cap of 16384 exactly. At the cap a square pyramid holds
        // under 4/3 x 2^28 entries, and four times that is about 1.43e9, below INT_MAX.
        EXPECT_EQ(16384, P.hiW[0]) << side;
        const int last = P.hiLevels - 1;
        EXPECT_EQ(P.hiTotal, P.hiOff[last] + P.hiW[last] * P.hiH[last]) << side;
    }
}

TEST(BuildParams, SpectralTablesFollowTheDispersionAndSensitivityCurves)
{
    for (int q = 0; q < 3; ++q) {
        Settings s;
        s.quality = q;
        const VgxParams P = build(s);
        for (int k = 0; k < 8; ++k) {
            // Entries past the wavelength count must be zero, so the unused tail of the tables has
            // a fixed content.
            if (k >= P.spectral) {
                EXPECT_EQ(0.0f, P.specK[k]);
                EXPECT_EQ(0.0f, P.specW[3 * k] + P.specW[3 * k + 1] + P.specW[3 * k + 2]);
                continue;
            }
            // Wavelengths sit at the middle of equal slices of 400 to 700 nm. With three of them
            // they are 450, 550 and 650, and the middle one has a dispersion of 0 because 550 is
            // the reference.
            const double lambda = 400.0 + 300.0 * (k + 0.5) / P.spectral;
            auto g = [&](double centre, double width) { return std::exp(-0.5 * std::pow((lambda - centre) / width, 2)); };
            EXPECT_NEAR((std::pow(550.0 / lambda, 2) - 1.0) / 0.89, P.specK[k], 1e-6) << q << " " << k;
            // Red has a second, smaller lobe at 425 nm, so the violet end of the spectrum is not
            // pure blue.
            EXPECT_NEAR(g(605, 48) + 0.18 * g(425, 22), P.specW[3 * k], 1e-6);
            EXPECT_NEAR(g(545, 42), P.specW[3 * k + 1], 1e-6);
            EXPECT_NEAR(g(455, 32), P.specW[3 * k + 2], 1e-6);
        }
    }
}

TEST(BuildParams, PivotTurnsTheGlassAboutThePivotPoint)
{
    Settings s;
    s.rotation = 90;
    const VgxParams plain = build(s);
    s.pivotX = 1; // one radius to the right of the centre
    const VgxParams pivoted = build(s);
    // Turning a quarter about a point one radius to the right moves the centre to
    // (pivot.x, pivot.y - r).
    EXPECT_NEAR(plain.cx + plain.radius, pivoted.cx, 1e-6);
    EXPECT_NEAR(plain.cy - plain.radius, pivoted.cy, 1e-6);
    // A pivot may move only the centre; the angle and size stay as they were without it.
    EXPECT_EQ(plain.rot, pivoted.rot);
    EXPECT_EQ(plain.radius, pivoted.radius);
}

TEST(BuildParams, TimeDrivesTheSurfaceUnlessFrozen)
{
    Settings s;
    s.surfaceSpeed = 50;
    // A surface speed of 50 percent turns 3 seconds into 1.5. Freezing gives 0, so the time passed
    // in no longer matters.
    EXPECT_FLOAT_EQ(1.5f, build(s, 3).time);
    s.freeze = true;
    EXPECT_EQ(0.0f, build(s, 3).time);
}

TEST(BuildParams, MovesWithoutTravelPassItThrough)
{
    for (int path : {kMotionStatic, kMotionPushPull, kMotionHandheld, kMotionPendulum, kMotionCustom}) {
        Settings s;
        s.path = path;
        s.pathTravel = 70;
        s.pathAmplitude = 40;
        const double t = 0.8;
        const MotionPose pose = evalMotion(s, t);
        const VgxParams P = build(s, t);
        // dxWidth is a fraction of the frame width, while the centre is in frame heights, so it is
        // multiplied by the aspect. dx and dy are already in heights. For these moves buildParams
        // must not rescale the pose, unlike the sweeps below.
        EXPECT_FLOAT_EQ(float(16.0 / 9.0 * pose.dxWidth + pose.dx), P.cx) << path;
        EXPECT_FLOAT_EQ(float(pose.dy), P.cy) << path;
    }
}

TEST(BuildParams, FullTravelCarriesTheWholeFootprintJustOutOfTheFrame)
{
    // Horizontal sweep of a Kaleidoscope over a 16:9 frame: at both ends the glass,
    // grown by its reach, just touches the frame edge from outside.
    Settings s;
    s.path = kMotionHorizontalSweep;
    s.pathDuration = 2;
    const double aspect = 16.0 / 9.0;
    // The bracket is 1 at proximity 50, so the reach is 1.1 x 0.85 x 1.08 = 1.0098. Added to half
    // the aspect, 0.8889, it puts the centre at about -1.8987 at the start and 1.8987 at the end.
    const double reach = 1.1 * 0.85 * (0.6 + 0.8 * 0.5) * 1.08;
    const VgxParams start = build(s, 0);
    const VgxParams end = build(s, 2);
    EXPECT_NEAR(-(aspect / 2 + reach), start.cx, 1e-5);
    EXPECT_NEAR(aspect / 2 + reach, end.cx, 1e-5);

    // Half the travel: half the way out.
    s.pathTravel = 50;
    EXPECT_NEAR(-(aspect / 2 + reach) / 2, build(s, 0).cx, 1e-5);
}

TEST(BuildParams, ASweepThatNeverCrossesTheFrameKeepsOnePercentOfItsTravel)
{
    Settings s;
    s.path = kMotionVerticalSweep;
    s.posX = 5; // far to the right of the frame
    s.pathTravel = 100;
    const VgxParams P = build(s, 0);
    // At this posX no vertical travel can bring the glass over the frame, so there is no exit
    // distance to solve for. The travel falls back to one percent of the half height, 0.01 x 0.5 =
    // 0.005.
    EXPECT_NEAR(0.01 * 0.5, P.cy, 1e-7);
}

TEST(BuildParams, MotionBlurIsTheTravelOverHalfAFrame)
{
    Settings s;
    s.path = kMotionHorizontalSweep;
    s.pathDuration = 2;
    s.pathEase = 0;
    s.frameRate = 25;
    s.shake = 40;
    // Shake moves the glass at this moment, yet with motionBlur at 0 the blur vector must be
    // exactly 0.
    EXPECT_EQ(0.0f, build(s, 1).mbX); // motion blur off
    EXPECT_EQ(0.0f, build(s, 1).mbY);

    // Shake is removed so that only the sweep contributes. With no easing the speed is constant,
    // which lets the mean speed over the two seconds stand for the speed at the midpoint.
    s.shake = 0;
    s.motionBlur = 100;
    const double travel = double(build(s, 2).cx) - double(build(s, 0).cx);
    const VgxParams mid = build(s, 1);
    // Half a frame at 25 frames per second is 0.02 s, so the smear is travel / 2 x 0.02, one
    // hundredth of the whole sweep.
    EXPECT_NEAR(travel / 2.0 * (0.5 / 25.0), mid.mbX, 1e-5);
    EXPECT_NEAR(0.0, mid.mbY, 1e-9);
    // Half the blur: half the travel over the shutter (the travel itself grows a
    // little with the smear that must also leave the frame).
    s.motionBlur = 50;
    const double travelHalfBlur = double(build(s, 2).cx) - double(build(s, 0).cx);
    EXPECT_LT(travelHalfBlur, travel);
    EXPECT_NEAR(travelHalfBlur / 2.0 * (0.5 / 25.0) * 0.5, build(s, 1).mbX, 1e-5);
}

// Switches on several motion sources at once, so hidden state or an unset byte in any of them
// would make the two blocks differ. memcmp also covers fields that no formula writes.
TEST(BuildParams, TwoBuildsAreByteIdentical)
{
    Settings s;
    s.filter = VGX_STAR_6;
    s.path = kMotionArcSweep;
    s.shake = 35;
    s.motionBlur = 40;
    s.pivotX = 0.3;
    s.tiltAnimation = 20;
    s.pathIrregularity = 30;
    const VgxParams a = build(s, 1.234);
    const VgxParams b = build(s, 1.234);
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
}

// Hosts may hand any value in any field: the block must still be finite and its
// sizes consistent, with no undefined conversion on the way (the sanitizer build
// turns one into a failure).
TEST(BuildParams, AnyInputGivesAFiniteBlock)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double doubles[] = {nan, inf, -inf, 1e300, -1e300, 1e9, -1e9};
    const int ints[] = {INT_MIN, INT_MAX, -1};
    const int filters[] = {VGX_KALEIDOSCOPE, VGX_STREAK_NEUTRAL, VGX_DIFFUSION_BLACK, VGX_SWIRL};
    const int paths[] = {kMotionHorizontalSweep, kMotionArcSweep, kMotionHandheld, kMotionPendulum, kMotionPassThrough};

    int round = 0;
    for (double d : doubles) {
        for (int i : ints) {
            Settings s;
            // Only the fields listed in kDoubleFields are reached, so a new double control has to
            // be added there to be tested.
            for (double Settings::*field : kDoubleFields) s.*field = d;
            // There are 21 rounds, and 4 and 5 share no factor, so the two remainders run through
            // all 20 pairs of filter and path.
            s.filter = filters[round % 4];
            s.path = paths[round % 5];
            s.look = s.quality = s.edgeMode = s.diagnostic = s.facets = s.seed = i;
            s.motionStyle = s.motionSeed = s.pathSeed = s.glassSize = i;
            s.loop = s.pathPingPong = s.pathLoop = (round % 2) != 0;
            // Loading this byte as a bool is undefined, so buildParams has to read the flag in
            // some other way.
            std::memset(&s.freeze, 0x7f, 1); // not a valid bool byte
            FrameGeom g = frame(64, 36);
            g.frameX1 = d;
            g.frameW = d;
            g.frameH = -d;
            // With winX2 at 64, INT_MIN gives a width too large for int and INT_MAX an inverted
            // window.
            g.winX1 = i;
            const VgxParams P = buildParams(s, g, d);

            const float* floats = reinterpret_cast<const float*>(&P);
            // The block is read as a row of 4-byte fields, and only the positions that hold floats
            // are checked, since integer bits could look like NaN. Adding or moving a field in
            // VgxParams means updating these indices and the two ranges below.
            const int floatFields[] = {12, 13, 14, 15};
            for (int k : floatFields) EXPECT_TRUE(std::isfinite(floats[k])) << "field " << k << " round " << round;
            for (int k = 24; k < 70; ++k) EXPECT_TRUE(std::isfinite(floats[k])) << "field " << k << " round " << round;
            for (int k = 98; k < 130; ++k) EXPECT_TRUE(std::isfinite(floats[k])) << "field " << k;
            EXPECT_GE(P.winW, 0);
            // 16777216 is 2^24, up to which a float holds every whole number exactly. The
            // comparison also fails for NaN.
            EXPECT_LE(P.facets, 16777216.0f);
            if (P.hiLevels > 0) {
                EXPECT_LE(std::int64_t(P.hiTotal) * 4, std::int64_t(INT_MAX));
            }
            ++round;
        }
    }
}
