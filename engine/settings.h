// The settings record and the filter catalogue.
//
// vgx::Settings holds one field per control of the effect, in the units the user
// sees. Host layers fill it from their parameters; one of them hands its bytes from
// the host's parameter pass to its render pass, so field order and types are a
// binary format: never reorder, resize or insert fields.
#pragma once

#include <cstddef>
#include <type_traits>

namespace vgx {

struct Settings {
    int filter = 0;                // catalogue index 0..49
    int look = 1;                  // 0 Subtle, 1 Standard, 2 Strong
    double proximity = 50;         // %, closer = larger, stronger, softer edges
    double shake = 0;              // handheld movement, %
    double rotation = 0;           // degrees
    double clarity = 50;           // %, 100 sharp, 0 soft
    double feather = 50;           // softness of glass edges and facet boundaries, %
    double chroma = 30;            // dispersion, %
    double mix = 100;              // blend with the unfiltered footage, %
    double posX = 0.5;             // glass centre, fraction of the frame width
    double posY = 0.5;             // glass centre, fraction of the frame height, y up
    double scale = 100;            // %
    double tiltX = 0;              // degrees, about the horizontal axis
    double tiltY = 0;              // degrees, about the vertical axis
    double strength = 100;         // refraction strength, %
    double ior = 1.52;             // refractive index
    double magnification = 100;    // %
    double distortion = 100;       // organic surface amplitude, %
    int facets = 0;                // facets, cells or rings; 0 = filter default
    double irregularity = 30;      // %
    double separation = 100;       // length of ghosts, secondary images, rays, %
    double opening = 100;          // built-in clear opening, %
    double splitPos = 0;           // split edge, -1..1
    double gap = 0;                // Double Split gap, %
    double power = -1;             // diopter power; 0 or less = filter default
    int glassSize = 0;             // 0 = 100 mm, 1 = 150 mm, 2 = custom
    double customSize = 120;       // mm
    double reflection = 0;         // Fresnel reflection, %
    double reflectionOffset = 0;   // %
    bool clearOn = false;          // clear zone attached to the glass
    double clearSize = 25;         // % of the glass
    double clearSoft = 10;         // % of the glass
    double clearAspect = 1;        // width / height
    double clearX = 0;             // glass radii
    double clearY = 0;             // glass radii
    double focal = 50;             // full-frame equivalent focal length, mm
    double aperture = 2.8;         // f-number
    double blur = 0;               // %
    double dirBlur = 0;            // %
    double diffusion = 0;          // %
    double bloom = 0;              // %
    double ghost = 100;            // %
    double tintR = 1;
    double tintG = 1;
    double tintB = 1;
    double saturation = 100;       // %
    double exposure = 0;           // stops
    double preserveCenter = 0;     // %
    int motionStyle = 3;           // 0 Static .. 5 Controlled Oscillation
    double shakeSpeed = 100;       // %
    double shakeFrequency = 30;    // micro-tremor, %
    double complexity = 3;         // 1..5
    double smoothness = 50;        // %
    double rotationSpeed = 0;      // degrees per second
    double driftX = 0;             // % of the frame height per second
    double driftY = 0;             // % of the frame height per second
    double tiltAnimation = 0;      // %
    double surfaceSpeed = 100;     // %
    int motionSeed = 1;
    bool loop = false;             // handheld motion repeats seamlessly
    bool freeze = false;           // glass held still (time taken as 0)
    double loopDuration = 4;       // seconds
    int quality = 1;               // 0 Draft, 1 Standard, 2 High
    int edgeMode = 0;              // 0 Auto, 1 Clamp, 2 Mirror, 3 Repeat, 4 Transparent
    int seed = 1;                  // variation of procedural glass
    int diagnostic = 0;            // hidden diagnostic view 0..7
    double threshold = 85;         // %
    double twist = 60;             // %, sign = direction
    int path = 0;                  // glass motion kind 0..10
    bool pathReverse = false;
    bool pathLoop = false;
    bool pathPingPong = false;
    double pathDirection = 35;     // degrees, 0 = left to right
    double pathDuration = 3;       // seconds per pass or swing
    double pathStart = 0;          // seconds from the start of the clip
    double pathSpeed = 100;        // %
    double pathTravel = 100;       // %, 100 = enters and leaves the frame completely
    double pathAmplitude = 30;     // %
    double pathCurvature = 40;     // %
    double pathEase = 50;          // %
    double pathRotation = 0;       // degrees over one pass
    double pathTilt = 0;           // degrees over one pass
    double pathProximity = 0;      // %
    double pathIrregularity = 0;   // %
    double motionBlur = 0;         // % of a 180-degree shutter
    int pathSeed = 1;
    double pivotX = 0;             // glass radii from the centre
    double pivotY = 0;             // glass radii from the centre
    double frameRate = 24;         // set by the host layer
};

static_assert(std::is_trivially_copyable<Settings>::value, "Settings is copied as raw bytes");
static_assert(std::is_standard_layout<Settings>::value, "Settings is copied as raw bytes");
static_assert(sizeof(int) == 4 && sizeof(double) == 8 && sizeof(bool) == 1, "Settings field sizes");
static_assert(sizeof(Settings) == 648, "Settings is a binary format of 648 bytes");
static_assert(offsetof(Settings, proximity) == 8, "Settings layout");
static_assert(offsetof(Settings, facets) == 136, "Settings layout");
static_assert(offsetof(Settings, glassSize) == 192, "Settings layout");
static_assert(offsetof(Settings, clearOn) == 224, "Settings layout");
static_assert(offsetof(Settings, motionStyle) == 376, "Settings layout");
static_assert(offsetof(Settings, motionSeed) == 456, "Settings layout");
static_assert(offsetof(Settings, loop) == 460, "Settings layout");
static_assert(offsetof(Settings, freeze) == 461, "Settings layout");
static_assert(offsetof(Settings, quality) == 472, "Settings layout");
static_assert(offsetof(Settings, threshold) == 488, "Settings layout");
static_assert(offsetof(Settings, path) == 504, "Settings layout");
static_assert(offsetof(Settings, pathPingPong) == 510, "Settings layout");
static_assert(offsetof(Settings, pathDirection) == 512, "Settings layout");
static_assert(offsetof(Settings, pathSeed) == 616, "Settings layout");
static_assert(offsetof(Settings, frameRate) == 640, "Settings layout");

// One catalogue entry: name, category and the per-filter optical constants that the
// parameter-block builder reads.
struct FilterInfo {
    const char* name;
    const char* category;
    float radius;        // base glass radius, frame units, at the reference set-up
    float offsetX;       // fixed offset of the glass centre, frame units
    float offsetY;
    float edgeSoftScale; // factor of feather in the rim softness
    float featherScale;  // factor of feather in the inner softness
    float focalExponent; // exponent of the focal-length factor in the strength
    float defaultPower;  // power used when the record's power is 0 or less
    float diffusionBase; // added to the diffusion amount
    float bloomBase;     // added to the bloom amount
    float rotationDeg;   // base rotation, added to the record's rotation
    int defaultEdgeMode; // edge mode for Auto: 0 clamp, 1 mirror, 2 repeat, 3 transparent
};

constexpr int kFilterCount = 50;

// The catalogue, indexed by filter number (= the kernel's mode id). Filter numbers
// are stored in host projects: append only.
extern const FilterInfo kFilters[kFilterCount];

// The entry of a filter number, clamped to 0..49; never null.
const FilterInfo* filterInfo(int filter);

int filterCount();

} // namespace vgx
