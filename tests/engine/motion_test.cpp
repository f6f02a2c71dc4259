#include "motion.h"

#include "vgx_kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

using namespace vgx;

namespace {

constexpr double kPi = 3.14159265358979323846;

bool isZero(const MotionPose& p)
{
    return p.dx == 0 && p.dy == 0 && p.rot == 0 && p.tiltX == 0 && p.tiltY == 0 && p.proximity == 0 && p.dxWidth == 0;
}

void expectSamePose(const MotionPose& a, const MotionPose& b, double tol, const std::string& what)
{
    EXPECT_NEAR(a.dx, b.dx, tol) << what;
    EXPECT_NEAR(a.dy, b.dy, tol) << what;
    EXPECT_NEAR(a.tiltX, b.tiltX, tol) << what;
    EXPECT_NEAR(a.tiltY, b.tiltY, tol) << what;
    EXPECT_NEAR(a.proximity, b.proximity, tol) << what;
    EXPECT_NEAR(a.dxWidth, b.dxWidth, tol) << what;
    // Rotation only matters modulo a full turn.
    const double turns = (a.rot - b.rot) / (2 * kPi);
    EXPECT_NEAR(0.0, turns - std::round(turns), tol) << what;
}

// A horizontal sweep at constant speed (no ease) that starts at 2 s and lasts 4 s.
Settings sweep()
{
    Settings s;
    s.path = kMotionHorizontalSweep;
    s.pathStart = 2;
    s.pathDuration = 4;
    s.pathEase = 0;
    return s;
}

} // namespace

TEST(GlassMotion, NoShakeWithoutStyleOrAmount)
{
    Settings staticStyle;
    staticStyle.motionStyle = 0;
    staticStyle.shake = 80;
    Settings noShake;
    noShake.shake = 0;
    for (double t : {0.0, 0.37, 5.0, 100.0}) {
        EXPECT_TRUE(isZero(evalMotion(staticStyle, t))) << t;
        EXPECT_TRUE(isZero(evalMotion(noShake, t))) << t;
    }
    Settings shaking;
    shaking.shake = 50;
    EXPECT_FALSE(isZero(evalMotion(shaking, 0.37)));
}

TEST(GlassMotion, NoiseShakeIsTheOctaveSumOfItsStyle)
{
    // Without micro-tremor dx is amplitude * A * motionNoise with the style's octave count
    // (style octaves + complexity, clamped to 4..9, less 3).
    const struct {
        int style;
        double complexity;
        int octaves;
    } cases[] = {{1, 1, 1}, {4, 5, 6}, {3, 3, 3}, {2, -40, 1}, {4, 40, 6}, {1, 2.5, 3}};
    for (const auto& c : cases) {
        Settings s;
        s.shake = 50; // A = 1
        s.shakeFrequency = 0;
        s.motionStyle = c.style;
        s.complexity = c.complexity;
        s.smoothness = 25;
        s.motionSeed = 4;
        const double t = 1.7;
        const MotionStyle& st = kStyles[c.style];
        const double gain = 0.65 - 0.4 * 0.25;
        EXPECT_NEAR(st.amplitude * motionNoise(t, st.frequency, c.octaves, gain, 0, 1, 5), evalMotion(s, t).dx, 1e-12)
            << "style " << c.style << " complexity " << c.complexity;
    }
}

TEST(GlassMotion, ZeroShakeSpeedHoldsANoiseStyleStillButKeepsALoopedOscillation)
{
    Settings s;
    s.shake = 60;
    s.shakeSpeed = 0;
    const MotionPose a = evalMotion(s, 0.5);
    expectSamePose(a, evalMotion(s, 9.0), 0, "noise style at speed 0");
    EXPECT_NE(0.0, a.dx);

    Settings osc;
    osc.motionStyle = 5;
    osc.shake = 50;
    osc.shakeSpeed = 0;
    osc.loop = true;
    osc.loopDuration = 2;
    // One cycle per loop: a quarter loop is the crest of the sine.
    EXPECT_NEAR(kStyles[5].amplitude, evalMotion(osc, 0.5).dx, 1e-12);
    EXPECT_NEAR(0.0, evalMotion(osc, 1.0).dx, 1e-12);
}

TEST(GlassMotion, LoopRepeatsEveryMotionLayer)
{
    for (int style : {1, 3, 5}) {
        Settings s;
        s.motionStyle = style;
        s.shake = 80;
        s.shakeFrequency = 70;
        s.tiltAnimation = 50;
        s.rotationSpeed = 100; // becomes a whole number of turns per loop
        s.driftX = 10;
        s.driftY = -5;
        s.loop = true;
        s.loopDuration = 3;
        for (double t : {0.0, 0.4, 1.9, 7.25}) {
            expectSamePose(evalMotion(s, t), evalMotion(s, t + 3), 1e-6, "style " + std::to_string(style));
        }
    }
}

TEST(GlassMotion, FreezeIsThePoseAtTimeZero)
{
    Settings s = sweep();
    s.pathStart = 0;
    s.shake = 70;
    s.rotationSpeed = 45;
    s.driftX = 20;
    Settings frozen = s;
    frozen.freeze = true;
    const MotionPose atZero = evalMotion(s, 0);
    for (double t : {0.0, 1.5, 30.0}) expectSamePose(atZero, evalMotion(frozen, t), 0, "frozen");
    // Not an absence of motion: the shake offset and the move's start position stay.
    EXPECT_NE(0.0, atZero.dx);
    EXPECT_DOUBLE_EQ(-0.5, atZero.dxWidth);
}

TEST(GlassMotion, SweepHoldsBeforeAndAfterItsPass)
{
    const Settings s = sweep();
    const struct {
        double t, c;
    } cases[] = {{0, -0.5}, {2, -0.5}, {3, -0.25}, {4, 0}, {6, 0.5}, {60, 0.5}};
    for (const auto& c : cases) EXPECT_NEAR(c.c, evalMotion(s, c.t).dxWidth, 1e-12) << c.t;

    Settings slow = s;
    slow.pathSpeed = 50; // the pass takes twice as long
    EXPECT_NEAR(-0.25, evalMotion(slow, 4).dxWidth, 1e-12);
    EXPECT_NEAR(0.5, evalMotion(slow, 10).dxWidth, 1e-12);
}

TEST(GlassMotion, LoopAndPingPongRepeatThePass)
{
    Settings loop = sweep();
    loop.pathLoop = true;
    EXPECT_NEAR(-0.25, evalMotion(loop, 3).dxWidth, 1e-12);
    EXPECT_NEAR(-0.25, evalMotion(loop, 7).dxWidth, 1e-12); // jumped back to the start at 6 s
    EXPECT_NEAR(0.25, evalMotion(loop, 9).dxWidth, 1e-12);

    Settings pingPong = sweep();
    pingPong.pathPingPong = true;
    pingPong.pathLoop = true; // ping-pong wins
    EXPECT_NEAR(0.25, evalMotion(pingPong, 5).dxWidth, 1e-12);
    EXPECT_NEAR(0.25, evalMotion(pingPong, 7).dxWidth, 1e-12); // on the way back
    EXPECT_NEAR(-0.5, evalMotion(pingPong, 10).dxWidth, 1e-12);

    Settings reverse = sweep();
    reverse.pathReverse = true;
    EXPECT_NEAR(0.5, evalMotion(reverse, 0).dxWidth, 1e-12);
    EXPECT_NEAR(0.25, evalMotion(reverse, 3).dxWidth, 1e-12);
}

TEST(GlassMotion, PingPongWithANegativeSpeedStaysInsideThePass)
{
    // A negative speed gives a negative path time; the modulo must still land in 0..2.
    Settings s = sweep();
    s.pathStart = 0;
    s.pathPingPong = true;
    s.pathSpeed = -100;
    EXPECT_NEAR(-0.25, evalMotion(s, 1).dxWidth, 1e-12); // u = -0.25 -> 1.75 -> 0.25
    EXPECT_NEAR(0.25, evalMotion(s, 3).dxWidth, 1e-12);  // u = -0.75 -> 1.25 -> 0.75
}

TEST(GlassMotion, EaseShapesTheProgress)
{
    Settings s = sweep();
    s.pathEase = 0;
    EXPECT_NEAR(0.25 - 0.5, evalMotion(s, 3).dxWidth, 1e-12);
    s.pathEase = 100; // smoothstep start and stop
    EXPECT_NEAR(0.15625 - 0.5, evalMotion(s, 3).dxWidth, 1e-12);
    s.pathEase = 50;
    EXPECT_NEAR(0.5 * 0.25 + 0.5 * 0.15625 - 0.5, evalMotion(s, 3).dxWidth, 1e-12);
}

TEST(GlassMotion, PendulumSwingsForEver)
{
    Settings s;
    s.path = kMotionPendulum;
    s.pathDuration = 2;
    s.pathAmplitude = 50;
    s.pathCurvature = 0;
    const double quarter = evalMotion(s, 0.5).dxWidth;
    EXPECT_NEAR(0.8 * 0.5, quarter, 1e-12);
    EXPECT_NEAR(-0.125 * 0.5 * 0.5 * 2.0, evalMotion(s, 0.5).dy, 1e-12);
    for (double t : {2.5, 10.5, 100.5}) EXPECT_NEAR(quarter, evalMotion(s, t).dxWidth, 1e-9) << t;

    Settings looped = s;
    looped.pathLoop = true;
    looped.pathPingPong = true;
    EXPECT_NEAR(quarter, evalMotion(looped, 10.5).dxWidth, 1e-9);
    Settings reversed = s;
    reversed.pathReverse = true;
    EXPECT_NEAR(-quarter, evalMotion(reversed, 10.5).dxWidth, 1e-9);
}

TEST(GlassMotion, StaticAndCustomIgnoreEveryPathControl)
{
    // Out-of-range kinds clamp to Static (below) and Custom (above).
    for (int path : {0, 10, -4, 99}) {
        Settings s;
        s.path = path;
        s.pathRotation = 90;
        s.pathTilt = 20;
        s.pathProximity = 50;
        s.pathIrregularity = 100;
        s.pathAmplitude = 80;
        for (double t : {0.0, 1.0, 4.0}) EXPECT_TRUE(isZero(evalMotion(s, t))) << path << " " << t;
    }
}

TEST(GlassMotion, MoveTableAtMidPass)
{
    // At mid-pass c = 0 and b = 1; at the start c = -0.5 and b = 0.
    Settings s;
    s.pathDuration = 2;
    s.pathEase = 0;
    s.pathAmplitude = 50;
    s.pathCurvature = 40;
    s.pathDirection = 90;
    s.pathProximity = 30;
    s.pathRotation = 40;
    s.pathTilt = 10;

    s.path = kMotionArcSweep;
    MotionPose mid = evalMotion(s, 1);
    EXPECT_NEAR(-0.5 * 0.4, mid.dxWidth, 1e-12); // curvature bends the path away from its line
    EXPECT_NEAR(0.0, mid.dy, 1e-12);
    EXPECT_NEAR(0.5 * 0.3, mid.proximity, 1e-12);

    s.path = kMotionPassThrough;
    mid = evalMotion(s, 1);
    EXPECT_NEAR(1.6 * 0.5 + 0.5 * 0.3, mid.proximity, 1e-12);

    s.path = kMotionSpinThrough;
    EXPECT_NEAR(kPi, evalMotion(s, 1).rot, 1e-12);
    const MotionPose start = evalMotion(s, 0);
    EXPECT_NEAR(-0.5 * 40 * kPi / 180, start.rot, 1e-12);
    EXPECT_NEAR(-10 * kPi / 180, start.tiltY, 1e-12);

    s.path = kMotionPushPull;
    EXPECT_NEAR(3.2 * 0.5 * -0.5, evalMotion(s, 0).proximity, 1e-12);

    s.path = kMotionVerticalSweep;
    EXPECT_NEAR(0.5, evalMotion(s, 0).dy, 1e-12); // from the top down
}

// The octave sum from the kernel's gradient noise: the point per octave (on a circle
// when looped, on a line otherwise), the hash h = seed * 31 stepping by 977, the
// frequency growing by 2.1 and the amplitude by the gain.
TEST(MotionNoise, IsTheNormalisedOctaveSumOfKernelNoise)
{
    const struct {
        double t, freq;
        int octaves;
        double gain, loop;
        unsigned channel, seed;
    } cases[] = {
        {0.7, 0.35, 1, 0.45, 0, 1, 2},
        {2.3, 0.9, 3, 0.5, 0, 22, 10},
        {5.1, 0.12, 6, 0.65, 0, 56, 0xffffffffu},
        {1.3, 0.55, 4, 0.3, 4, 3, 7},
        {7.9, 2.1, 2, 0.5, 2.5, 53, 1},
    };
    for (const auto& c : cases) {
        uint h = uint(c.seed) * 31u;
        double a = 1, f = c.freq, sum = 0, total = 0;
        for (int i = 0; i < c.octaves; ++i) {
            float2 p;
            if (c.loop > 0) {
                const double angle = 2 * kPi * c.t / c.loop;
                const double r = c.loop * f / (2 * kPi);
                p = float2(float(r * std::cos(angle) + 13.7 * c.channel), float(r * std::sin(angle) + 5.3 * c.channel));
            } else {
                p = float2(float(c.t * f), float(13.7 * c.channel + 0.5));
            }
            sum += a * double(vgx_noise(p, h));
            total += a;
            a *= c.gain;
            f *= 2.1;
            h += 977u;
        }
        EXPECT_DOUBLE_EQ(sum / total, motionNoise(c.t, c.freq, c.octaves, c.gain, c.loop, c.channel, c.seed))
            << c.t << " " << c.octaves << " " << c.loop;
    }
}

TEST(MotionNoise, LoopsWithoutASeamAndDiffersPerChannel)
{
    for (double t : {0.0, 0.3, 2.2})
        EXPECT_NEAR(motionNoise(t, 0.8, 3, 0.5, 2.5, 4, 9), motionNoise(t + 2.5, 0.8, 3, 0.5, 2.5, 4, 9), 1e-6);
    EXPECT_NE(motionNoise(0.3, 0.8, 3, 0.5, 0, 1, 9), motionNoise(0.3, 0.8, 3, 0.5, 0, 2, 9));
    EXPECT_NE(motionNoise(0.3, 0.8, 3, 0.5, 0, 1, 9), motionNoise(0.3, 0.8, 3, 0.5, 0, 1, 10));
}

TEST(GlassPresets, SevenNamedMovesInMenuOrder)
{
    int count = 0;
    const GlassPreset* presets = glassPresets(&count);
    ASSERT_EQ(7, count);
    const char* names[] = {"Quick Glass Pass", "Slow Horizontal Sweep", "Vertical Reveal", "Diagonal Flash",
                           "Spinning Glass", "Handheld Drift", "Organic Pendulum"};
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(names[i], presets[i].name);
    EXPECT_EQ(kPresets, glassPresets(nullptr));
}

TEST(GlassPresets, ApplyFillsOnlyTheGlassMotionFields)
{
    Settings s;
    s.pathReverse = true;
    s.pathPingPong = true;
    s.pathStart = 1.5;
    s.pathSpeed = 80;
    s.pathSeed = 9;
    s.shake = 12;
    applyGlassPreset(s, 5);
    EXPECT_EQ(kMotionHandheld, s.path);
    EXPECT_EQ(4, s.pathDuration);
    EXPECT_EQ(140, s.pathTravel);
    EXPECT_EQ(35, s.pathAmplitude);
    EXPECT_EQ(20, s.pathIrregularity);
    EXPECT_EQ(10, s.pathProximity);
    EXPECT_EQ(10, s.motionBlur);
    EXPECT_TRUE(s.pathLoop);
    EXPECT_FALSE(s.pathReverse);
    EXPECT_FALSE(s.pathPingPong);
    EXPECT_EQ(1.5, s.pathStart);
    EXPECT_EQ(80, s.pathSpeed);
    EXPECT_EQ(9, s.pathSeed);
    EXPECT_EQ(12, s.shake);

    applyGlassPreset(s, 3);
    EXPECT_EQ(kMotionDiagonalSweep, s.path);
    EXPECT_EQ(0.6, s.pathDuration);
    EXPECT_EQ(35, s.pathDirection);
    EXPECT_EQ(80, s.motionBlur);
    EXPECT_FALSE(s.pathLoop);

    for (int index : {-1, 7, 1000}) {
        const Settings before = s;
        applyGlassPreset(s, index);
        EXPECT_EQ(0, std::memcmp(&before, &s, sizeof s)) << index;
    }
}

namespace {

// The Organic Pendulum preset with no handheld shake, so the pose is the glass move alone.
Settings organicPendulum()
{
    Settings s;
    applyGlassPreset(s, 6);
    s.shake = 0;
    return s;
}

std::uint64_t poseBits(std::uint64_t h, const MotionPose& p)
{
    const double fields[] = {p.dx, p.dy, p.rot, p.tiltX, p.tiltY, p.proximity, p.dxWidth};
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(fields);
    for (std::size_t i = 0; i < sizeof fields; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

// The swing runs for ever, and its rotation, tilt and proximity run with it: each follows
// where the glass is between the ends of its swing, long after the first pass, and Loop and
// Ping Pong change nothing.
TEST(GlassMotion, PendulumTiltsAndTurnsWithItsSwing)
{
    const Settings base = organicPendulum();
    ASSERT_EQ(kMotionPendulum, base.path);
    const double D = base.pathDuration;
    const double tilt = base.pathTilt * kPi / 180.0;
    double previous = 1e9;
    for (double t : {1.0, 3.0, 7.0, 13.0, 13.75}) {
        const double sw = std::sin(2.0 * kPi * t / D);
        const MotionPose plain = evalMotion(base, t);
        EXPECT_NEAR(tilt * sw, plain.tiltY, 1e-12) << t;
        EXPECT_NEAR(0.5 * std::cos(0.5 * kPi * sw) * base.pathProximity / 100.0, plain.proximity, 1e-12) << t;
        EXPECT_NEAR(-0.6 * base.pathAmplitude / 100.0 * sw + 0.5 * sw * base.pathRotation * kPi / 180.0, plain.rot,
                    1e-12)
            << t;
        EXPECT_NE(previous, plain.tiltY) << "the tilt stopped at " << t << " s";
        previous = plain.tiltY;
        for (bool loop : {false, true}) {
            for (bool pingPong : {false, true}) {
                Settings s = base;
                s.pathLoop = loop;
                s.pathPingPong = pingPong;
                EXPECT_EQ(poseBits(0, plain), poseBits(0, evalMotion(s, t)))
                    << "loop " << loop << " ping pong " << pingPong << " at " << t << " s";
            }
        }
    }
    // Reversed, the glass swings the other way, and tilts and turns with it.
    Settings reversed = base;
    reversed.pathReverse = true;
    EXPECT_NEAR(-evalMotion(base, 7.0).tiltY, evalMotion(reversed, 7.0).tiltY, 1e-12);
    EXPECT_NEAR(-evalMotion(base, 7.0).rot, evalMotion(reversed, 7.0).rot, 1e-12);
}

// Every other glass move, with every path control away from its default, gives the poses it
// always gave: a hash of their bits at several times with and without Loop, Ping Pong and
// Reverse.
TEST(GlassMotion, EveryOtherMoveKeepsItsPoses)
{
    std::uint64_t h = 14695981039346656037ull;
    for (int kind = 0; kind <= 10; ++kind) {
        if (kind == kMotionPendulum)
            continue;
        for (int flags = 0; flags < 8; ++flags) {
            Settings s;
            s.path = kind;
            s.pathDuration = 3;
            s.pathTravel = 120;
            s.pathAmplitude = 40;
            s.pathCurvature = 30;
            s.pathEase = 50;
            s.pathRotation = 20;
            s.pathTilt = 8;
            s.pathProximity = 30;
            s.pathIrregularity = 15;
            s.pathDirection = 25;
            s.pathLoop = (flags & 1) != 0;
            s.pathPingPong = (flags & 2) != 0;
            s.pathReverse = (flags & 4) != 0;
            for (double t : {0.0, 1.0, 3.0, 7.0, 13.0})
                h = poseBits(h, evalMotion(s, t));
        }
    }
    EXPECT_EQ(0x0739aec530e02ab2ull, h);
}
