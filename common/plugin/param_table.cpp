/*
 * Holds the constant table that ties each host control to its default, ranges, menu text and the
 * byte offset of the settings member it fills, plus the small searches that read it. A caller goes
 * from a key or a host id to a row position, then uses that row's offset with settingsField to
 * reach the member. The searches are linear scans over the same array and keep no index or cache,
 * so a row appended to the table is found with no further registration. Nothing here writes to the
 * table or needs setting up first. Rows such as the groups, buttons, position, tint and bypass
 * carry no offset, so code that fills settings by offset has to skip them.
 */
#include "param_table.h"

#include <cstring>

namespace kelva {

namespace {
// Short name for the "no member" mark, to keep the rows below readable. It is -1 and not 0 because
// 0 is a valid offset: it is where a struct's first member lies. The offset columns are signed for
// the same reason. settingsField adds the offset without checking it, so this mark has to be
// tested for first; passing it on would address the byte before the settings object. A row sets at
// most one of its three offset columns, and the column chosen has to match the member's type,
// since the access is a plain cast.
constexpr std::int64_t kNone = kNoField;
}  // namespace

// Columns: id, kind, key, label, default, minimum, maximum, slider minimum,
// slider maximum, decimals, menu, double / int / bool field, animatable.
const ParamSpec kParams[kParamCount] = {
    {1, ParamKind::Popup, "filter", "Optical Filter", 0, 0, 0, 0, 0, 0, "Kaleidoscope|Split Kaleidoscope|Linear Prism - Circular|Linear Prism - Rectangular|Ghost - Subtle|Ghost - Full|Phantom - Half|Phantom - Full|Spectre|Split Phantom|Ripple - Core|Ripple - Full|Split Ripple - Arc|Split Ripple - Wave|Halo|Split Halo|Split Diopter (+2)|Double Split (2x +1)|Creative - Split Prism|Creative - Distorted Lens|Creative - Crystal|Creative - Mirror Kaleidoscope|Creative - Rainbow Prism|Creative - Anamorphic Stretch|Creative - Double Vision|Creative - Fractured Glass|Creative - Liquid Glass|Creative - Radial Prism|Creative - Dream Glass|Spectral Streak - Neutral|Spectral Streak - Amber|Spectral Streak - Blue|Spectral Streak - Spectrum|Starburst - 4 Point|Starburst - 6 Point|Starburst - 8 Point|Solar Ribbon - Clear|Solar Ribbon - Amber|Magnifying Glass|Tilted Glass|Asymmetric Prism|Diffraction Glass|Faceted Lens|Organic Surround|Stretch Glass|Mirror Glass|Swirl|Optical Diffusion - Clear|Optical Diffusion - Soft|Optical Diffusion - Black", kNone, offsetof(vgx::Settings, filter), kNone, 0},
    {2, ParamKind::Popup, "look", "Look", 1, 0, 0, 0, 0, 0, "Subtle|Standard|Strong", kNone, offsetof(vgx::Settings, look), kNone, 1},
    {3, ParamKind::Float, "proximity", "Proximity", 50, 0, 100, 0, 100, 1, nullptr, offsetof(vgx::Settings, proximity), kNone, kNone, 1},
    {4, ParamKind::Float, "shake", "Shake", 0, 0, 100, 0, 100, 1, nullptr, offsetof(vgx::Settings, shake), kNone, kNone, 1},
    {5, ParamKind::Angle, "rotation", "Rotation", 0, -3600, 3600, -180, 180, 1, nullptr, offsetof(vgx::Settings, rotation), kNone, kNone, 1},
    {6, ParamKind::Float, "clarity", "Clarity", 50, 0, 100, 0, 100, 1, nullptr, offsetof(vgx::Settings, clarity), kNone, kNone, 1},
    {7, ParamKind::Float, "feather", "Feather", 50, 0, 100, 0, 100, 1, nullptr, offsetof(vgx::Settings, feather), kNone, kNone, 1},
    {8, ParamKind::Float, "chroma", "Chroma", 30, 0, 100, 0, 100, 1, nullptr, offsetof(vgx::Settings, chroma), kNone, kNone, 1},
    {9, ParamKind::Float, "mix", "Global Mix", 100, 0, 100, 0, 100, 1, nullptr, offsetof(vgx::Settings, mix), kNone, kNone, 1},
    {10, ParamKind::Group, "grpGeometry", "Optical Geometry", 0, 0, 0, 0, 0, 0, nullptr, kNone, kNone, kNone, 0},
    {11, ParamKind::Point, "position", "Position", 0.5, -2, 3, 0, 1, 0, nullptr, kNone, kNone, kNone, 1},
    {12, ParamKind::Float, "pivotX", "Pivot X", 0, -5, 5, -1.5, 1.5, 2, nullptr, offsetof(vgx::Settings, pivotX), kNone, kNone, 1},
    {13, ParamKind::Float, "pivotY", "Pivot Y", 0, -5, 5, -1.5, 1.5, 2, nullptr, offsetof(vgx::Settings, pivotY), kNone, kNone, 1},
    {14, ParamKind::Float, "scale", "Scale", 100, 10, 400, 25, 250, 1, nullptr, offsetof(vgx::Settings, scale), kNone, kNone, 1},
    {15, ParamKind::Float, "tiltX", "Tilt X", 0, -70, 70, -45, 45, 1, nullptr, offsetof(vgx::Settings, tiltX), kNone, kNone, 1},
    {16, ParamKind::Float, "tiltY", "Tilt Y", 0, -70, 70, -45, 45, 1, nullptr, offsetof(vgx::Settings, tiltY), kNone, kNone, 1},
    {17, ParamKind::Float, "strength", "Refraction Strength", 100, 0, 300, 0, 200, 1, nullptr, offsetof(vgx::Settings, strength), kNone, kNone, 1},
    {18, ParamKind::Float, "ior", "Refractive Index", 1.52, 1, 2.4, 1.2, 2, 2, nullptr, offsetof(vgx::Settings, ior), kNone, kNone, 1},
    {19, ParamKind::Float, "magnification", "Magnification", 100, 25, 400, 70, 160, 1, nullptr, offsetof(vgx::Settings, magnification), kNone, kNone, 1},
    {20, ParamKind::Float, "distortion", "Surface Distortion", 100, 0, 400, 0, 250, 1, nullptr, offsetof(vgx::Settings, distortion), kNone, kNone, 1},
    {21, ParamKind::Int, "facets", "Facet Count", 0, 0, 48, 0, 48, 0, nullptr, kNone, offsetof(vgx::Settings, facets), kNone, 1},
    {22, ParamKind::Float, "irregularity", "Facet Irregularity", 30, 0, 100, 0, 100, 1, nullptr, offsetof(vgx::Settings, irregularity), kNone, kNone, 1},
    {23, ParamKind::Float, "separation", "Ghost Separation", 100, 0, 300, 0, 200, 1, nullptr, offsetof(vgx::Settings, separation), kNone, kNone, 1},
    {24, ParamKind::Float, "opening", "Opening Size", 100, 0, 300, 0, 200, 1, nullptr, offsetof(vgx::Settings, opening), kNone, kNone, 1},
    {25, ParamKind::Float, "splitPos", "Split Position", 0, -1, 1, -1, 1, 2, nullptr, offsetof(vgx::Settings, splitPos), kNone, kNone, 1},
    {26, ParamKind::Float, "gap", "Diopter Gap", 0, -50, 100, -50, 100, 1, nullptr, offsetof(vgx::Settings, gap), kNone, kNone, 1},
    {27, ParamKind::Float, "power", "Optical Power", 0, 0, 10, 0, 6, 1, nullptr, offsetof(vgx::Settings, power), kNone, kNone, 1},
    {28, ParamKind::Float, "twist", "Swirl Twist", 60, -100, 100, -100, 100, 1, nullptr, offsetof(vgx::Settings, twist), kNone, kNone, 1},
    {29, ParamKind::Popup, "glassSize", "Glass Size", 0, 0, 0, 0, 0, 0, "100 mm|150 mm|Custom", kNone, offsetof(vgx::Settings, glassSize), kNone, 1},
    {30, ParamKind::Float, "customSize", "Custom Size (mm)", 120, 40, 300, 50, 250, 0, nullptr, offsetof(vgx::Settings, customSize), kNone, kNone, 1},
    {31, ParamKind::Float, "reflection", "Reflection Strength", 0, 0, 100, 0, 100, 1, nullptr, offsetof(vgx::Settings, reflection), kNone, kNone, 1},
    {32, ParamKind::Float, "reflectionOffset", "Reflection Offset", 0, -100, 100, -100, 100, 1, nullptr, offsetof(vgx::Settings, reflectionOffset), kNone, kNone, 1},
    {33, ParamKind::Toggle, "clearOn", "Clear Center", 0, 0, 0, 0, 0, 0, nullptr, kNone, kNone, offsetof(vgx::Settings, clearOn), 1},
    {34, ParamKind::Float, "clearSize", "Clear Size", 25, 0, 100, 0, 100, 1, nullptr, offsetof(vgx::Settings, clearSize), kNone, kNone, 1},
    {35, ParamKind::Float, "clearSoft", "Clear Softness", 10, 0, 100, 0, 50, 1, nullptr, offsetof(vgx::Settings, clearSoft), kNone, kNone, 1},
    {36, ParamKind::Float, "clearAspect", "Clear Aspect", 1, 0.2, 5, 0.3, 3, 2, nullptr, offsetof(vgx::Settings, clearAspect), kNone, kNone, 1},
    {37, ParamKind::Float, "clearOffsetX", "Clear Offset X", 0, -2, 2, -1, 1, 2, nullptr, offsetof(vgx::Settings, clearX), kNone, kNone, 1},
    {38, ParamKind::Float, "clearOffsetY", "Clear Offset Y", 0, -2, 2, -1, 1, 2, nullptr, offsetof(vgx::Settings, clearY), kNone, kNone, 1},
    {39, ParamKind::GroupEnd, "grpGeometryEnd", "", 0, 0, 0, 0, 0, 0, nullptr, kNone, kNone, kNone, 0},
    {40, ParamKind::Group, "grpCamera", "Virtual Camera & Lens", 0, 0, 0, 0, 0, 0, nullptr, kNone, kNone, kNone, 0},
    {41, ParamKind::Float, "focal", "Virtual Focal Length", 50, 14, 200, 14, 200, 0, nullptr, offsetof(vgx::Settings, focal), kNone, kNone, 1},
    {42, ParamKind::Float, "aperture", "Virtual Aperture", 2.8, 1.4, 16, 1.4, 16, 1, nullptr, offsetof(vgx::Settings, aperture), kNone, kNone, 1},
    {43, ParamKind::GroupEnd, "grpCameraEnd", "", 0, 0, 0, 0, 0, 0, nullptr, kNone, kNone, kNone, 0},
    {44, ParamKind::Group, "grpFinish", "Optical Finish", 0, 0, 0, 0, 0, 0, nullptr, kNone, kNone, kNone, 0},
    {45, ParamKind::Float, "blur", "Blur", 0, 0, 100, 0, 100, 1, nullptr, offsetof(vgx::Settings, blur), kNone, kNone, 1},
    {46, ParamKind::Float, "dirBlur", "Directional Blur", 0, 0, 100, 0, 100, 1, nullptr, offsetof(vgx::Settings, dirBlur), kNone, kNone, 1},
    {47, ParamKind::Float, "diffusion", "Diffusion", 0, 0, 100, 0, 100, 1, nullptr, offsetof(vgx::Settings, diffusion), kNone, kNone, 1},
    {48, ParamKind::Float, "bloom", "Highlight Bloom", 0, 0, 100, 0, 100, 1, nullptr, offsetof(vgx::Settings, bloom), kNone, kNone, 1},
    {49, ParamKind::Float, "ghost", "Ghost Opacity", 100, 0, 200, 0, 200, 1, nullptr, offsetof(vgx::Settings, ghost), kNone, kNone, 1},
    {50, ParamKind::Float, "threshold", "Highlight Threshold", 85, 0, 100, 0, 100, 1, nullptr, offsetof(vgx::Settings, threshold), kNone, kNone, 1},
    {51, ParamKind::Colour, "tint", "Tint", 1, 0, 1, 0, 1, 0, nullptr, kNone, kNone, kNone, 1},
    {52, ParamKind::Float, "saturation", "Saturation", 100, 0, 200, 0, 200, 1, nullptr, offsetof(vgx::Settings, saturation), kNone, kNone, 1},
    {53, ParamKind::Float, "exposure", "Exposure", 0, -4, 4, -2, 2, 2, nullptr, offsetof(vgx::Settings, exposure), kNone, kNone, 1},
    {54, ParamKind::Float, "preserveCenter", "Preserve Center", 0, 0, 100, 0, 100, 1, nullptr, offsetof(vgx::Settings, preserveCenter), kNone, kNone, 1},
    {55, ParamKind::GroupEnd, "grpFinishEnd", "", 0, 0, 0, 0, 0, 0, nullptr, kNone, kNone, kNone, 0},
    {56, ParamKind::Group, "grpGlassMotion", "Glass Motion", 0, 0, 0, 0, 0, 0, nullptr, kNone, kNone, kNone, 0},
    {57, ParamKind::Popup, "glassPreset", "Preset", 0, 0, 0, 0, 0, 0, "Choose a preset...|Quick Glass Pass|Slow Horizontal Sweep|Vertical Reveal|Diagonal Flash|Spinning Glass|Handheld Drift|Organic Pendulum", kNone, kNone, kNone, 0},
    {58, ParamKind::Popup, "glassMotion", "Glass Motion", 0, 0, 0, 0, 0, 0, "Static|Horizontal Sweep|Vertical Sweep|Diagonal Sweep|Arc Sweep|Pass Through|Push / Pull|Spin Through|Handheld|Pendulum|Custom (Keyframes)", kNone, offsetof(vgx::Settings, path), kNone, 1},
    {59, ParamKind::Float, "pathDirection", "Direction", 35, -180, 180, -180, 180, 1, nullptr, offsetof(vgx::Settings, pathDirection), kNone, kNone, 1},
    {60, ParamKind::Toggle, "pathReverse", "Reverse", 0, 0, 0, 0, 0, 0, nullptr, kNone, kNone, offsetof(vgx::Settings, pathReverse), 1},
    {61, ParamKind::Float, "pathDuration", "Duration", 3, 0.05, 120, 0.2, 12, 2, nullptr, offsetof(vgx::Settings, pathDuration), kNone, kNone, 1},
    {62, ParamKind::Float, "pathStart", "Start Offset", 0, -60, 600, 0, 10, 2, nullptr, offsetof(vgx::Settings, pathStart), kNone, kNone, 1},
    {63, ParamKind::Float, "pathSpeed", "Speed", 100, 0, 1000, 0, 300, 1, nullptr, offsetof(vgx::Settings, pathSpeed), kNone, kNone, 1},
    {64, ParamKind::Float, "pathTravel", "Travel", 100, 0, 500, 0, 250, 1, nullptr, offsetof(vgx::Settings, pathTravel), kNone, kNone, 1},
    {65, ParamKind::Float, "pathAmplitude", "Amplitude", 30, 0, 200, 0, 100, 1, nullptr, offsetof(vgx::Settings, pathAmplitude), kNone, kNone, 1},
    {66, ParamKind::Float, "pathCurvature", "Curvature", 40, -200, 200, -100, 100, 1, nullptr, offsetof(vgx::Settings, pathCurvature), kNone, kNone, 1},
    {67, ParamKind::Float, "pathEase", "Ease", 50, 0, 100, 0, 100, 1, nullptr, offsetof(vgx::Settings, pathEase), kNone, kNone, 1},
    {68, ParamKind::Float, "pathRotation", "Rotation During Travel", 0, -1440, 1440, -180, 180, 1, nullptr, offsetof(vgx::Settings, pathRotation), kNone, kNone, 1},
    {69, ParamKind::Float, "pathTilt", "Tilt During Travel", 0, -60, 60, -30, 30, 1, nullptr, offsetof(vgx::Settings, pathTilt), kNone, kNone, 1},
    {70, ParamKind::Float, "pathProximity", "Proximity Variation", 0, -100, 100, -100, 100, 1, nullptr, offsetof(vgx::Settings, pathProximity), kNone, kNone, 1},
    {71, ParamKind::Float, "pathIrregularity", "Irregularity", 0, 0, 100, 0, 100, 1, nullptr, offsetof(vgx::Settings, pathIrregularity), kNone, kNone, 1},
    {72, ParamKind::Toggle, "pathLoop", "Loop", 0, 0, 0, 0, 0, 0, nullptr, kNone, kNone, offsetof(vgx::Settings, pathLoop), 1},
    {73, ParamKind::Toggle, "pathPingPong", "Ping Pong", 0, 0, 0, 0, 0, 0, nullptr, kNone, kNone, offsetof(vgx::Settings, pathPingPong), 1},
    {74, ParamKind::Float, "motionBlur", "Motion Blur", 0, 0, 200, 0, 100, 1, nullptr, offsetof(vgx::Settings, motionBlur), kNone, kNone, 1},
    {75, ParamKind::Int, "pathSeed", "Path Seed", 1, 0, 9999, 0, 9999, 0, nullptr, kNone, offsetof(vgx::Settings, pathSeed), kNone, 1},
    {76, ParamKind::GroupEnd, "grpGlassMotionEnd", "", 0, 0, 0, 0, 0, 0, nullptr, kNone, kNone, kNone, 0},
    {77, ParamKind::Group, "grpMotion", "Shake & Drift", 0, 0, 0, 0, 0, 0, nullptr, kNone, kNone, kNone, 0},
    {78, ParamKind::Popup, "motionStyle", "Motion Style", 3, 0, 0, 0, 0, 0, "Static|Subtle Handheld|Floating|Organic Handheld|Dynamic Handheld|Controlled Oscillation", kNone, offsetof(vgx::Settings, motionStyle), kNone, 1},
    {79, ParamKind::Float, "shakeSpeed", "Shake Speed", 100, 0, 500, 0, 300, 1, nullptr, offsetof(vgx::Settings, shakeSpeed), kNone, kNone, 1},
    {80, ParamKind::Float, "shakeFrequency", "Shake Frequency", 30, 0, 100, 0, 100, 1, nullptr, offsetof(vgx::Settings, shakeFrequency), kNone, kNone, 1},
    {81, ParamKind::Float, "complexity", "Shake Complexity", 3, 1, 5, 1, 5, 1, nullptr, offsetof(vgx::Settings, complexity), kNone, kNone, 1},
    {82, ParamKind::Float, "smoothness", "Motion Smoothness", 50, 0, 100, 0, 100, 1, nullptr, offsetof(vgx::Settings, smoothness), kNone, kNone, 1},
    {83, ParamKind::Float, "rotationSpeed", "Rotation Speed", 0, -720, 720, -90, 90, 1, nullptr, offsetof(vgx::Settings, rotationSpeed), kNone, kNone, 1},
    {84, ParamKind::Float, "driftX", "Drift X", 0, -100, 100, -20, 20, 1, nullptr, offsetof(vgx::Settings, driftX), kNone, kNone, 1},
    {85, ParamKind::Float, "driftY", "Drift Y", 0, -100, 100, -20, 20, 1, nullptr, offsetof(vgx::Settings, driftY), kNone, kNone, 1},
    {86, ParamKind::Float, "tiltAnimation", "Tilt Animation", 0, 0, 100, 0, 100, 1, nullptr, offsetof(vgx::Settings, tiltAnimation), kNone, kNone, 1},
    {87, ParamKind::Float, "surfaceSpeed", "Surface Speed", 100, 0, 500, 0, 300, 1, nullptr, offsetof(vgx::Settings, surfaceSpeed), kNone, kNone, 1},
    {88, ParamKind::Int, "motionSeed", "Motion Seed", 1, 0, 9999, 0, 9999, 0, nullptr, kNone, offsetof(vgx::Settings, motionSeed), kNone, 1},
    {89, ParamKind::Toggle, "loop", "Loop", 0, 0, 0, 0, 0, 0, nullptr, kNone, kNone, offsetof(vgx::Settings, loop), 1},
    {90, ParamKind::Float, "loopDuration", "Loop Duration", 4, 0.1, 120, 0.5, 20, 1, nullptr, offsetof(vgx::Settings, loopDuration), kNone, kNone, 1},
    {91, ParamKind::Toggle, "freeze", "Freeze Motion", 0, 0, 0, 0, 0, 0, nullptr, kNone, kNone, offsetof(vgx::Settings, freeze), 1},
    {92, ParamKind::GroupEnd, "grpMotionEnd", "", 0, 0, 0, 0, 0, 0, nullptr, kNone, kNone, kNone, 0},
    {93, ParamKind::Group, "grpAdvanced", "Advanced", 0, 0, 0, 0, 0, 0, nullptr, kNone, kNone, kNone, 0},
    {94, ParamKind::Popup, "quality", "Render Quality", 1, 0, 0, 0, 0, 0, "Draft|Standard|High", kNone, offsetof(vgx::Settings, quality), kNone, 1},
    {95, ParamKind::Popup, "edgeMode", "Edge Behavior", 0, 0, 0, 0, 0, 0, "Auto|Clamp|Mirror|Repeat|Transparent", kNone, offsetof(vgx::Settings, edgeMode), kNone, 1},
    {96, ParamKind::Int, "seed", "Glass Seed", 1, 0, 9999, 0, 9999, 0, nullptr, kNone, offsetof(vgx::Settings, seed), kNone, 1},
    {97, ParamKind::Button, "randomize", "Randomize", 0, 0, 0, 0, 0, 0, nullptr, kNone, kNone, kNone, 0},
    {98, ParamKind::Button, "reset", "Reset Controls", 0, 0, 0, 0, 0, 0, nullptr, kNone, kNone, kNone, 0},
    {99, ParamKind::GroupEnd, "grpAdvancedEnd", "", 0, 0, 0, 0, 0, 0, nullptr, kNone, kNone, kNone, 0},
    {101, ParamKind::Toggle, "bypass", "Bypass Kelva", 0, 0, 0, 0, 0, 0, nullptr, kNone, kNone, kNone, 0},
};

// Compares whole keys, case included, from the first row on. Keys are used because labels are not
// unique: "Loop" labels both pathLoop and loop, and "Glass Motion" labels both a group and a
// popup. A key can also differ from the member its row fills: "clearOffsetX" fills clearX and
// "glassMotion" fills path, so asking for "clearX" or "path" finds nothing. For example, "pivotX"
// gives 11, the row whose id is 12.
int paramIndex(const char* key) {
  // strcmp has undefined behaviour on a null pointer, so a null key is turned into an ordinary
  // miss before the loop. An empty key needs no such guard: it is compared like any other and
  // matches no row, as each row has a non-empty key.
  if (!key) return -1;
  // The bound is the declared count, not a sentinel row, so kParamCount must grow with each
  // appended row. Too many rows for the count fail to compile, but too few do not: the rest of the
  // array would be zero-filled, and this loop would hand their null keys to strcmp. Group, group
  // end and button rows are searched too, so their keys are found like those of value rows.
  for (int i = 0; i < kParamCount; ++i)
    if (std::strcmp(kParams[i].key, key) == 0) return i;
  // Reached only after each row has been compared. The result has to be tested before it is used
  // as an index into kParams.
  return -1;
}

// Wraps paramIndex for callers that want the row itself, so both share the same matching rules,
// null key included. The pointer leads into the static table: it stays valid for as long as the
// module is loaded, must not be freed, and gives read-only access.
const ParamSpec* findParam(const char* key) {
  // The position is kept so that one scan serves both the test and the address below.
  const int i = paramIndex(key);
  // The test is for a negative value, not for zero, because position 0 is a real row, "filter".
  // Without it a miss would form a pointer to before the start of the array.
  return i < 0 ? nullptr : &kParams[i];
}

// Turns the number a host knows a control by into a place in the table. The two are not
// interchangeable: ids start at 1 and positions at 0, and the ids skip 100. So id 12 gives 11, id
// 101 gives 99, and ids 0 and 100 both give -1.
int paramIndexOfId(std::uint32_t id) {
  // Searching, in place of subtracting one from the id, is what keeps the gap in the ids harmless:
  // 101 - 1 would be 100, one past the last position. It also lets an appended row take any unused
  // id.
  for (int i = 0; i < kParamCount; ++i)
    if (kParams[i].id == id) return i;
  // An unknown id ends here, and position 0 stays free to mean the first row.
  return -1;
}

// Popup rows leave their minimum and maximum at 0, so this count, not maxValue, gives the range of
// a popup's value: 0 to count - 1. "Draft|Standard|High" has two separators and gives 3, so its
// values run from 0 to 2 and its default of 1 is "Standard".
int menuEntryCount(const ParamSpec& row) {
  // Rows of other kinds have a null menu, which the loop below would dereference.
  if (!row.menu) return 0;
  // Separators stand between entries, so a menu with none still has one entry. An empty but
  // non-null string would therefore count as 1, not 0.
  int n = 1;
  // The comparison adds 1 for a separator and 0 for other characters. Only "|" splits entries:
  // "Push / Pull" in the glassMotion menu stays one of its 11. An entry's own text can therefore
  // not contain "|" without being counted as two.
  for (const char* c = row.menu; *c; ++c) n += *c == '|';
  // For the filter row, 49 separators give 50 entries, with 49 as the last valid value.
  return n;
}

}  // namespace kelva
