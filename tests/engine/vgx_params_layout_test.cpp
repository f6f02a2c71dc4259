/*
 * Compares the compiled layout of VgxParams with literal numbers. A table pairs the offsetof of
 * each listed field with the offset it must have, and one loop checks the pairs. Closing checks
 * pin the total size, the sizes of two members and the type traits that raw copying rests on.
 * Moving, resizing or inserting a field makes the numbers disagree.
 */
#include "vgx_kernel.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

// GPU backends read single fields of the block by byte offset, and hosts upload it
// as raw bytes: every offset is part of the format.
TEST(VgxParamsLayout, EveryFieldSitsAtItsFormatOffset)
{
    struct Field {
        const char* name;
        std::size_t offset;
        std::size_t expected;
    };
// One token gives both the printed name and the offsetof argument, so a failure cannot name
// another field than the one it measured.
#define FIELD(name, expected) Field{#name, offsetof(VgxParams, name), expected}
    // hiW, hiH, hiOff and specK take 32 bytes each, so the offsets step 296, 328, 360, 392, 424;
    // the earlier ones step by four.
    const Field fields[] = {
        FIELD(srcX1, 0),        FIELD(srcY1, 4),         FIELD(srcW, 8),         FIELD(srcH, 12),
        FIELD(srcRow, 16),      FIELD(dstX1, 20),        FIELD(dstY1, 24),       FIELD(dstRow, 28),
        FIELD(winX1, 32),       FIELD(winY1, 36),        FIELD(winW, 40),        FIELD(winH, 44),
        FIELD(frameX1, 48),     FIELD(frameY1, 52),      FIELD(frameW, 56),      FIELD(frameH, 60),
        FIELD(mode, 64),        FIELD(taps, 68),         FIELD(spectral, 72),    FIELD(edgeMode, 76),
        FIELD(straightAlpha, 80), FIELD(diag, 84),       FIELD(ss, 88),          FIELD(pad2, 92),
        FIELD(cx, 96),          FIELD(cy, 100),          FIELD(rot, 104),        FIELD(radius, 108),
        FIELD(tiltX, 112),      FIELD(tiltY, 116),       FIELD(strength, 120),   FIELD(chroma, 124),
        FIELD(softness, 128),   FIELD(feather, 132),     FIELD(edgeSoft, 136),   FIELD(ghost, 140),
        FIELD(separation, 144), FIELD(facets, 148),      FIELD(irregular, 152),  FIELD(seed, 156),
        FIELD(distortion, 160), FIELD(power, 164),       FIELD(gap, 168),        FIELD(split, 172),
        FIELD(opening, 176),    FIELD(magnify, 180),     FIELD(time, 184),       FIELD(clearOn, 188),
        FIELD(clearSize, 192),  FIELD(clearSoft, 196),   FIELD(clearAspect, 200), FIELD(clearX, 204),
        FIELD(clearY, 208),     FIELD(reflect, 212),     FIELD(reflectOff, 216), FIELD(diffusion, 220),
        FIELD(bloom, 224),      FIELD(dirBlur, 228),     FIELD(tintR, 232),      FIELD(tintG, 236),
        FIELD(tintB, 240),      FIELD(saturation, 244),  FIELD(exposure, 248),   FIELD(preserveCenter, 252),
        FIELD(mix, 256),        FIELD(blurAbs, 260),     FIELD(threshold, 264),  FIELD(twist, 268),
        FIELD(mbX, 272),        FIELD(mbY, 276),         FIELD(hiLevels, 280),   FIELD(hiSource, 284),
        FIELD(hiTotal, 288),    FIELD(pad3, 292),        FIELD(hiW, 296),        FIELD(hiH, 328),
        FIELD(hiOff, 360),      FIELD(specK, 392),       FIELD(specW, 424),
    };
#undef FIELD
    for (const Field& f : fields) EXPECT_EQ(f.expected, f.offset) << f.name;

    // specW starts at 424 and takes 96 bytes, which makes 520: nothing follows it, not even
    // padding.
    EXPECT_EQ(520u, sizeof(VgxParams));
    EXPECT_EQ(130u, sizeof(VgxParams) / 4);
    EXPECT_EQ(32u, sizeof(VgxParams::hiW));
    EXPECT_EQ(96u, sizeof(VgxParams::specW));
    // Trivial copying makes a bytewise copy of the block valid; standard layout is what offsetof
    // needs to be portable.
    EXPECT_TRUE(std::is_trivially_copyable<VgxParams>::value);
    EXPECT_TRUE(std::is_standard_layout<VgxParams>::value);
}
