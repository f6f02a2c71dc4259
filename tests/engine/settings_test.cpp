/*
 * Pins down the settings record and the filter catalogue: byte layout, defaults, sanitizing,
 * filter names and optical constants. A hand-written table, kFields, gives each listed field's
 * offset, kind and default, and the Settings tests walk it so that one loop can check fields of
 * different types through readField. The sanitizing tests use the same offsets to write bad values
 * into a record before passing it to sanitized. The FilterCatalogue tests do not use that table;
 * they compare filterInfo with literal names and numbers and with the kFilters array. The tests
 * share only constant data, so they can run in any order.
 */
#include "sanitize.h"
#include "settings.h"
#include "vgx_kernel.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>

using namespace vgx;

namespace {

// Selects how many bytes readField takes from a field and how it interprets them: a whole int, a
// whole double, or one raw byte for a bool.
enum class Kind { Int, Double, Bool };

// One row of the layout table. It carries the offset twice, once as compiled and once as a
// literal, so a moved field shows up as a difference between the two.
struct FieldSpec {
    const char* name;
    // Comes from offsetof, so it follows the struct as compiled; reads and writes through the
    // table use this one.
    std::size_t offset;
    // A literal that does not follow the struct. Inserting or reordering fields in Settings makes
    // it disagree with offset.
    std::size_t expectedOffset;
    Kind kind;
    // Kept as a double for every kind: an int default converts exactly, and a bool default is
    // written as 0 or 1.
    double defaultValue;
};

// Every field with its offset (natural alignment, no packing) and default.
const FieldSpec kFields[] = {
        {"filter", offsetof(Settings, filter), 0, Kind::Int, 0},
        {"look", offsetof(Settings, look), 4, Kind::Int, 1},
        {"proximity", offsetof(Settings, proximity), 8, Kind::Double, 50},
        {"shake", offsetof(Settings, shake), 16, Kind::Double, 0},
        {"rotation", offsetof(Settings, rotation), 24, Kind::Double, 0},
        {"clarity", offsetof(Settings, clarity), 32, Kind::Double, 50},
        {"feather", offsetof(Settings, feather), 40, Kind::Double, 50},
        {"chroma", offsetof(Settings, chroma), 48, Kind::Double, 30},
        {"mix", offsetof(Settings, mix), 56, Kind::Double, 100},
        {"posX", offsetof(Settings, posX), 64, Kind::Double, 0.5},
        {"posY", offsetof(Settings, posY), 72, Kind::Double, 0.5},
        {"scale", offsetof(Settings, scale), 80, Kind::Double, 100},
        {"tiltX", offsetof(Settings, tiltX), 88, Kind::Double, 0},
        {"tiltY", offsetof(Settings, tiltY), 96, Kind::Double, 0},
        {"strength", offsetof(Settings, strength), 104, Kind::Double, 100},
        {"ior", offsetof(Settings, ior), 112, Kind::Double, 1.52},
        {"magnification", offsetof(Settings, magnification), 120, Kind::Double, 100},
        {"distortion", offsetof(Settings, distortion), 128, Kind::Double, 100},
        {"facets", offsetof(Settings, facets), 136, Kind::Int, 0},
        {"irregularity", offsetof(Settings, irregularity), 144, Kind::Double, 30},
        {"separation", offsetof(Settings, separation), 152, Kind::Double, 100},
        {"opening", offsetof(Settings, opening), 160, Kind::Double, 100},
        {"splitPos", offsetof(Settings, splitPos), 168, Kind::Double, 0},
        {"gap", offsetof(Settings, gap), 176, Kind::Double, 0},
        {"power", offsetof(Settings, power), 184, Kind::Double, -1},
        {"glassSize", offsetof(Settings, glassSize), 192, Kind::Int, 0},
        {"customSize", offsetof(Settings, customSize), 200, Kind::Double, 120},
        {"reflection", offsetof(Settings, reflection), 208, Kind::Double, 0},
        {"reflectionOffset", offsetof(Settings, reflectionOffset), 216, Kind::Double, 0},
        {"clearOn", offsetof(Settings, clearOn), 224, Kind::Bool, 0},
        {"clearSize", offsetof(Settings, clearSize), 232, Kind::Double, 25},
        {"clearSoft", offsetof(Settings, clearSoft), 240, Kind::Double, 10},
        {"clearAspect", offsetof(Settings, clearAspect), 248, Kind::Double, 1},
        {"clearX", offsetof(Settings, clearX), 256, Kind::Double, 0},
        {"clearY", offsetof(Settings, clearY), 264, Kind::Double, 0},
        {"focal", offsetof(Settings, focal), 272, Kind::Double, 50},
        {"aperture", offsetof(Settings, aperture), 280, Kind::Double, 2.8},
        {"blur", offsetof(Settings, blur), 288, Kind::Double, 0},
        {"dirBlur", offsetof(Settings, dirBlur), 296, Kind::Double, 0},
        {"diffusion", offsetof(Settings, diffusion), 304, Kind::Double, 0},
        {"bloom", offsetof(Settings, bloom), 312, Kind::Double, 0},
        {"ghost", offsetof(Settings, ghost), 320, Kind::Double, 100},
        {"tintR", offsetof(Settings, tintR), 328, Kind::Double, 1},
        {"tintG", offsetof(Settings, tintG), 336, Kind::Double, 1},
        {"tintB", offsetof(Settings, tintB), 344, Kind::Double, 1},
        {"saturation", offsetof(Settings, saturation), 352, Kind::Double, 100},
        {"exposure", offsetof(Settings, exposure), 360, Kind::Double, 0},
        {"preserveCenter", offsetof(Settings, preserveCenter), 368, Kind::Double, 0},
        {"motionStyle", offsetof(Settings, motionStyle), 376, Kind::Int, 3},
        {"shakeSpeed", offsetof(Settings, shakeSpeed), 384, Kind::Double, 100},
        {"shakeFrequency", offsetof(Settings, shakeFrequency), 392, Kind::Double, 30},
        {"complexity", offsetof(Settings, complexity), 400, Kind::Double, 3},
        {"smoothness", offsetof(Settings, smoothness), 408, Kind::Double, 50},
        {"rotationSpeed", offsetof(Settings, rotationSpeed), 416, Kind::Double, 0},
        {"driftX", offsetof(Settings, driftX), 424, Kind::Double, 0},
        {"driftY", offsetof(Settings, driftY), 432, Kind::Double, 0},
        {"tiltAnimation", offsetof(Settings, tiltAnimation), 440, Kind::Double, 0},
        {"surfaceSpeed", offsetof(Settings, surfaceSpeed), 448, Kind::Double, 100},
        {"motionSeed", offsetof(Settings, motionSeed), 456, Kind::Int, 1},
        {"loop", offsetof(Settings, loop), 460, Kind::Bool, 0},
        {"freeze", offsetof(Settings, freeze), 461, Kind::Bool, 0},
        {"loopDuration", offsetof(Settings, loopDuration), 464, Kind::Double, 4},
        {"quality", offsetof(Settings, quality), 472, Kind::Int, 1},
        {"edgeMode", offsetof(Settings, edgeMode), 476, Kind::Int, 0},
        {"seed", offsetof(Settings, seed), 480, Kind::Int, 1},
        {"diagnostic", offsetof(Settings, diagnostic), 484, Kind::Int, 0},
        {"threshold", offsetof(Settings, threshold), 488, Kind::Double, 85},
        {"twist", offsetof(Settings, twist), 496, Kind::Double, 60},
        {"path", offsetof(Settings, path), 504, Kind::Int, 0},
        {"pathReverse", offsetof(Settings, pathReverse), 508, Kind::Bool, 0},
        {"pathLoop", offsetof(Settings, pathLoop), 509, Kind::Bool, 0},
        {"pathPingPong", offsetof(Settings, pathPingPong), 510, Kind::Bool, 0},
        {"pathDirection", offsetof(Settings, pathDirection), 512, Kind::Double, 35},
        {"pathDuration", offsetof(Settings, pathDuration), 520, Kind::Double, 3},
        {"pathStart", offsetof(Settings, pathStart), 528, Kind::Double, 0},
        {"pathSpeed", offsetof(Settings, pathSpeed), 536, Kind::Double, 100},
        {"pathTravel", offsetof(Settings, pathTravel), 544, Kind::Double, 100},
        {"pathAmplitude", offsetof(Settings, pathAmplitude), 552, Kind::Double, 30},
        {"pathCurvature", offsetof(Settings, pathCurvature), 560, Kind::Double, 40},
        {"pathEase", offsetof(Settings, pathEase), 568, Kind::Double, 50},
        {"pathRotation", offsetof(Settings, pathRotation), 576, Kind::Double, 0},
        {"pathTilt", offsetof(Settings, pathTilt), 584, Kind::Double, 0},
        {"pathProximity", offsetof(Settings, pathProximity), 592, Kind::Double, 0},
        {"pathIrregularity", offsetof(Settings, pathIrregularity), 600, Kind::Double, 0},
        {"motionBlur", offsetof(Settings, motionBlur), 608, Kind::Double, 0},
        {"pathSeed", offsetof(Settings, pathSeed), 616, Kind::Int, 1},
        {"pivotX", offsetof(Settings, pivotX), 624, Kind::Double, 0},
        {"pivotY", offsetof(Settings, pivotY), 632, Kind::Double, 0},
        {"frameRate", offsetof(Settings, frameRate), 640, Kind::Double, 24},
};

// Fetches one field by its offset and widens it to double, so callers can compare any kind with a
// single expression. An int of 32 bits fits a double exactly, so equality tests on the result lose
// nothing.
double readField(const Settings& s, const FieldSpec& f)
{
    // Byte pointers may inspect any object, and the offset counts in bytes, so the cast has to
    // come before the addition.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&s) + f.offset;
    switch (f.kind) {
    case Kind::Int: {
        int v;
        // Copying into a local avoids reading the record through a pointer of another type. The
        // kind must match the real field, because it decides how many bytes are copied.
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
    case Kind::Double: {
        double v;
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
    case Kind::Bool:
        // Returns the raw byte instead of loading a bool, so a stored 0x5a comes back as 90 and is
        // not mistaken for true. The sanitizing test for bools depends on this.
        return bytes[0];
    }
    // Reached only if kind holds a value outside the three enumerators, since each case above
    // returns.
    return 0;
}

} // namespace

// One host layer hands the record's bytes from the parameter pass to the render pass.
TEST(Settings, LayoutIsTheStoredFormat)
{
    // The last row, frameRate, starts at 640 and takes 8 bytes, which gives 648 with no padding at
    // the end.
    EXPECT_EQ(648u, sizeof(Settings));
    // The table is written by hand, so a new field needs its own row here as well as a higher
    // count; the loops below check only fields that have a row.
    EXPECT_EQ(89u, sizeof(kFields) / sizeof(kFields[0]));
    for (const FieldSpec& f : kFields) EXPECT_EQ(f.expectedOffset, f.offset) << f.name;
}

// Compares with exact equality, which works for decimals such as 1.52 because the same double
// literal yields the same bits on both sides.
TEST(Settings, DefaultRecordHoldsTheDefaultColumn)
{
    const Settings s;
    for (const FieldSpec& f : kFields) EXPECT_EQ(f.defaultValue, readField(s, f)) << f.name;
}

// Copies the record out to plain bytes and into a second object, as a host that stores it as a
// blob would. This is valid only while Settings stays trivially copyable; a member such as a
// std::string would break it.
TEST(Settings, SurvivesAByteCopy)
{
    Settings s;
    // The changed fields cover all three kinds and reach from offset 0 to the final 8 bytes, so a
    // copy that stopped short would lose one of them.
    s.filter = 17;
    s.pathReverse = true;
    s.pivotY = -0.25;
    s.frameRate = 29.97;
    unsigned char bytes[sizeof(Settings)];
    std::memcpy(bytes, &s, sizeof s);
    Settings back;
    std::memcpy(&back, bytes, sizeof back);
    // Compares the full 648 bytes, padding included. That holds because memcpy carries the padding
    // along too; two records that were only equal field by field need not pass.
    EXPECT_EQ(0, std::memcmp(&s, &back, sizeof s));
    EXPECT_EQ(17, back.filter);
    EXPECT_TRUE(back.pathReverse);
    EXPECT_EQ(29.97, back.frameRate);
}

// Builds one record with NaN in each double and another with oversized values, then checks that
// the first falls back to defaults and the second to the magnitude limit. Int and bool fields keep
// their defaults in both.
TEST(Settings, SanitizingReplacesNaNAndBoundsEveryDouble)
{
    Settings nan;
    Settings huge;
    for (const FieldSpec& f : kFields) {
        if (f.kind != Kind::Double) continue;
        const double n = std::numeric_limits<double>::quiet_NaN();
        // Mixes both signs and both infinite and finite input across the fields: shake at offset
        // 16 gets +infinity, while proximity at offset 8 gets -1e300.
        const double h = f.offset % 16 == 0 ? std::numeric_limits<double>::infinity() : -1e300;
        std::memcpy(reinterpret_cast<unsigned char*>(&nan) + f.offset, &n, sizeof n);
        std::memcpy(reinterpret_cast<unsigned char*>(&huge) + f.offset, &h, sizeof h);
    }
    const Settings fromNaN = sanitized(nan);
    const Settings fromHuge = sanitized(huge);
    const Settings defaults;
    for (const FieldSpec& f : kFields) {
        if (f.kind != Kind::Double) continue;
        // A NaN left in place would fail here, since NaN compares unequal to everything.
        EXPECT_EQ(readField(defaults, f), readField(fromNaN, f)) << f.name;
        // The limit is the same for every double field, whatever its usual range. Taking fabs lets
        // one check serve the fields driven to either sign.
        EXPECT_EQ(kMaxInputMagnitude, std::fabs(readField(fromHuge, f))) << f.name;
    }
}

// A bool that arrives as stored bytes can hold something other than 0 or 1, and using it as a bool
// is then undefined. The result must hold exactly 1 for any such non-zero byte.
TEST(Settings, SanitizingTurnsAnyBoolByteIntoFalseOrTrue)
{
    Settings s;
    for (const FieldSpec& f : kFields) {
        // Written as a byte because assigning to the bool would turn the value into 0 or 1 first.
        if (f.kind == Kind::Bool) std::memset(reinterpret_cast<unsigned char*>(&s) + f.offset, 0x5a, 1);
    }
    const Settings clean = sanitized(s);
    for (const FieldSpec& f : kFields) {
        if (f.kind == Kind::Bool) {
            EXPECT_EQ(1.0, readField(clean, f)) << f.name;
        }
    }
    // Reads the fields as real bools, which is valid only because the input went through
    // sanitized. A new bool field has to be added to this list by hand.
    EXPECT_TRUE(clean.clearOn && clean.loop && clean.freeze && clean.pathReverse && clean.pathLoop && clean.pathPingPong);
}

// The row position is the filter number, so inserting a filter anywhere but at the end renumbers
// those after it and changes what a stored filter value selects.
TEST(FilterCatalogue, NamesAndCategoriesInFilterNumberOrder)
{
    const struct {
        int mode;
        const char* name;
        const char* category;
    } cases[] = {
        {VGX_KALEIDOSCOPE, "Kaleidoscope", "Physical / Replication"},
        {VGX_SPLIT_KALEIDOSCOPE, "Split Kaleidoscope", "Physical / Replication"},
        {VGX_LINEAR_CIRCULAR, "Linear Prism Circular", "Physical / Replication"},
        {VGX_LINEAR_RECT, "Linear Prism Rect", "Physical / Replication"},
        {VGX_GHOST_SUBTLE, "Ghost Subtle", "Physical / Ghosting"},
        {VGX_GHOST_FULL, "Ghost Full", "Physical / Ghosting"},
        {VGX_PHANTOM_HALF, "Phantom Half", "Physical / Ghosting"},
        {VGX_PHANTOM_FULL, "Phantom Full", "Physical / Ghosting"},
        {VGX_SPECTRE, "Spectre", "Physical / Ghosting"},
        {VGX_SPLIT_PHANTOM, "Split Phantom", "Physical / Ghosting"},
        {VGX_RIPPLE_CORE, "Ripple Core", "Physical / Ripple"},
        {VGX_RIPPLE_FULL, "Ripple Full", "Physical / Ripple"},
        {VGX_SPLIT_RIPPLE_ARC, "Split Ripple Arc", "Physical / Ripple"},
        {VGX_SPLIT_RIPPLE_WAVE, "Split Ripple Wave", "Physical / Ripple"},
        {VGX_HALO, "Halo", "Physical / Ripple"},
        {VGX_SPLIT_HALO, "Split Halo", "Physical / Ripple"},
        {VGX_SPLIT_DIOPTER, "Split Diopter", "Physical / Diopter"},
        {VGX_DOUBLE_SPLIT, "Double Split", "Physical / Diopter"},
        {VGX_SPLIT_PRISM, "Split Prism", "Creative"},
        {VGX_DISTORTED_LENS, "Distorted Lens", "Creative"},
        {VGX_CRYSTAL, "Crystal", "Creative"},
        {VGX_MIRROR_KALEIDOSCOPE, "Mirror Kaleidoscope", "Creative"},
        {VGX_RAINBOW_PRISM, "Rainbow Prism", "Creative"},
        {VGX_ANAMORPHIC, "Anamorphic Stretch", "Creative"},
        {VGX_DOUBLE_VISION, "Double Vision", "Creative"},
        {VGX_FRACTURED_GLASS, "Fractured Glass", "Creative"},
        {VGX_LIQUID_GLASS, "Liquid Glass", "Creative"},
        {VGX_RADIAL_PRISM, "Radial Prism", "Creative"},
        {VGX_DREAM_GLASS, "Dream Glass", "Creative"},
        {VGX_STREAK_NEUTRAL, "Spectral Streak Neutral", "Light & Spectrum"},
        {VGX_STREAK_AMBER, "Spectral Streak Amber", "Light & Spectrum"},
        {VGX_STREAK_BLUE, "Spectral Streak Blue", "Light & Spectrum"},
        {VGX_STREAK_SPECTRUM, "Spectral Streak Spectrum", "Light & Spectrum"},
        {VGX_STAR_4, "Starburst 4 Point", "Light & Spectrum"},
        {VGX_STAR_6, "Starburst 6 Point", "Light & Spectrum"},
        {VGX_STAR_8, "Starburst 8 Point", "Light & Spectrum"},
        {VGX_RIBBON_CLEAR, "Solar Ribbon Clear", "Light & Spectrum"},
        {VGX_RIBBON_AMBER, "Solar Ribbon Amber", "Light & Spectrum"},
        {VGX_MAGNIFIER, "Magnifying Glass", "Diopter & Focus"},
        {VGX_TILTED_GLASS, "Tilted Glass", "Refraction"},
        {VGX_ASYM_PRISM, "Asymmetric Prism", "Prisms"},
        {VGX_DIFFRACTION, "Diffraction Glass", "Light & Spectrum"},
        {VGX_FACETED_LENS, "Faceted Lens", "Prisms"},
        {VGX_ORGANIC_SURROUND, "Organic Surround", "Refraction"},
        {VGX_STRETCH_GLASS, "Stretch Glass", "Refraction"},
        {VGX_MIRROR_GLASS, "Mirror Glass", "Refraction"},
        {VGX_SWIRL, "Swirl", "Refraction"},
        {VGX_DIFFUSION_CLEAR, "Optical Diffusion Clear", "Diffusion"},
        {VGX_DIFFUSION_SOFT, "Optical Diffusion Soft", "Diffusion"},
        {VGX_DIFFUSION_BLACK, "Optical Diffusion Black", "Diffusion"},
    };
    // Has to be fatal: the loop below runs to VGX_MODE_COUNT and would read past the end of cases
    // if the table were shorter.
    ASSERT_EQ(size_t(VGX_MODE_COUNT), sizeof(cases) / sizeof(cases[0]));
    EXPECT_EQ(VGX_MODE_COUNT, filterCount());
    EXPECT_EQ(kFilterCount, filterCount());
    for (int i = 0; i < VGX_MODE_COUNT; ++i) {
        // Ties each kernel constant to its row number, so the kernel's numbering and the
        // catalogue's order cannot drift apart.
        EXPECT_EQ(i, cases[i].mode);
        EXPECT_STREQ(cases[i].name, filterInfo(i)->name) << i;
        EXPECT_STREQ(cases[i].category, filterInfo(i)->category) << i;
        // Compares addresses, so filterInfo must return a pointer into kFilters itself and not to
        // a copy.
        EXPECT_EQ(&kFilters[i], filterInfo(i));
    }
}

// Out-of-range numbers give the nearest end of the catalogue instead of null, so -3 yields row 0
// and 1000 yields row 49. The INT_MIN and INT_MAX cases extend this to the whole int range.
TEST(FilterCatalogue, FilterInfoClampsTheIndex)
{
    EXPECT_STREQ("Kaleidoscope", filterInfo(-3)->name);
    EXPECT_STREQ("Kaleidoscope", filterInfo(INT_MIN)->name);
    EXPECT_STREQ("Optical Diffusion Black", filterInfo(49)->name);
    EXPECT_STREQ("Optical Diffusion Black", filterInfo(1000)->name);
    EXPECT_STREQ("Optical Diffusion Black", filterInfo(INT_MAX)->name);
}

// Spot-checks individual constants, then applies rules to the whole catalogue. The f suffixes
// matter: the float 0.1f is not equal to the double 0.1.
TEST(FilterCatalogue, OpticalConstants)
{
    const FilterInfo* splitHalo = filterInfo(VGX_SPLIT_HALO);
    EXPECT_EQ(0.1f, splitHalo->offsetX);
    EXPECT_EQ(90.0f, splitHalo->rotationDeg);
    const FilterInfo* diopter = filterInfo(VGX_SPLIT_DIOPTER);
    EXPECT_EQ(-0.1f, diopter->offsetX);
    EXPECT_EQ(2.0f, diopter->defaultPower);
    EXPECT_EQ(-90.0f, diopter->rotationDeg);
    EXPECT_EQ(0.03f, diopter->featherScale);
    const FilterInfo* dream = filterInfo(VGX_DREAM_GLASS);
    EXPECT_EQ(1.7f, dream->radius);
    EXPECT_EQ(0.3f, dream->diffusionBase);
    EXPECT_EQ(0.35f, dream->bloomBase);
    EXPECT_EQ(0.1f, filterInfo(VGX_RAINBOW_PRISM)->bloomBase);
    EXPECT_EQ(22.5f, filterInfo(VGX_STAR_8)->rotationDeg);
    EXPECT_EQ(-0.02f, filterInfo(VGX_SPLIT_RIPPLE_ARC)->offsetY);
    EXPECT_EQ(0.6f, filterInfo(VGX_RIPPLE_FULL)->focalExponent);

    for (int i = 0; i < kFilterCount; ++i) {
        EXPECT_EQ(1, kFilters[i].defaultEdgeMode) << i;
        // By the catalogue order above, 29 to 37 are the streaks, starbursts and ribbons, 41 is
        // Diffraction Glass, and 47 to 49 are the diffusion filters. These are bare row numbers,
        // so they must change if the catalogue is reordered.
        const bool light = (i >= 29 && i <= 37) || i == 41 || i >= 47;
        // Light and diffusion filters cover the whole frame and ignore the focal length.
        EXPECT_EQ(light, kFilters[i].radius == 3.0f) << i;
        // Like the radius check, this works in both directions: a light filter must have exponent
        // 0, and any other filter must not.
        EXPECT_EQ(light, kFilters[i].focalExponent == 0.0f) << i;
    }
}
