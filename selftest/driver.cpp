/*
 * Runs the self-test from banner to exit status. One Run object makes a test image, checks the CPU
 * render against itself, then holds the OpenCL queue, CUDA and host-memory renders against CPU
 * images of the same settings, and ends with a CPU timing. Checks go through the Report, whose
 * failure count decides the exit status; timings and absent hardware are only printed. The
 * backends, clock and output come from the Environment, so the same steps run on real or fake
 * devices.
 */
#include "driver.h"

#include "cpu_render.h"
#include "images.h"
#include "report.h"
#include "settings.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>

namespace kelva_selftest {

namespace {

constexpr int kFilters = vgx::kFilterCount;
constexpr int kTimedFilter = 20; // Creative - Crystal
// kPooledLabel names the number of filters in this list, so the two change together.
constexpr int kPooledFilters[] = {0, 5, 20, 35, 49};

const char* const kOpenCLHostLabel = "CPU==OpenCL host-memory path, all filters (quality Standard)";
const char* const kPaddedLabel = "OpenCL host-memory path: padded stride + sub-window leaves the outside untouched";
const char* const kPooledLabel = "CPU==CUDA pooled host-memory path (5 filters)";

std::string filterName(int filter)
{
    return vgx::filterInfo(filter)->name;
}

std::size_t byteSize(const std::vector<float>& image)
{
    return image.size() * sizeof(float);
}

// Holds the state of a single run. The environment is kept by reference and must outlive the
// object; the images are cached here because several steps share them.
class Run {
public:
    explicit Run(const Environment& env) : env_(env), report_(env.write) {}

    int operator()(bool pause)
    {
        // An exception skips the remaining steps but not the summary, and stopped_ makes the exit
        // status 1 even when no check has failed. An unset cudaDeviceCount, for example, throws
        // std::bad_function_call and ends up here.
        try {
            steps();
        } catch (const std::exception& e) {
            report_.print(format("\nSelf-test stopped by an error: %s\n", e.what()));
            stopped_ = true;
        }
        report_.print(format("\n%d passed, %d failed%s\n", report_.passed(), report_.failed(),
                             clDevices_.empty() ? " (CPU only)" : ""));
        if (pause) {
            report_.print("Press Enter to close.");
            if (env_.waitForEnter)
                env_.waitForEnter();
        }
        return report_.failed() > 0 || stopped_ ? 1 : 0;
    }

private:
    void steps()
    {
        report_.print(format("Kelva self-test 2.1.1 - CPU reference vs CUDA and OpenCL GPU, %d filters\n\n", kFilters));
        // This comes first because the checks on the test frame read image_, both as the render
        // source and as the expected result of the identity checks.
        image_ = testImage(env_.testWidth, env_.testHeight);
        cpuIdentity();
        cpuDeterministic();
        openclOnQueues();
        cuda();
        openclHostMemory();
        cpuTiming();
    }

    std::vector<float> cpu(const vgx::Settings& s, double seconds = 0.0)
    {
        return env_.cpu(s, image_, env_.testWidth, env_.testHeight, seconds);
    }

    // The Standard-quality comparison render of a filter, which the queue, CUDA and
    // host-memory checks all compare against. The CPU render is deterministic (the
    // second check holds it to that), so each filter's is rendered once.
    const std::vector<float>& comparisonReference(int filter)
    {
        // operator[] adds an empty image on first use, and empty means not rendered yet.
        // References into a std::map stay valid when other filters are added, so a returned image
        // can be held while more are rendered.
        std::vector<float>& image = comparisonReferences_[filter];
        if (image.empty())
            image = cpu(comparisonLook(filter));
        return image;
    }

    VgxParams params(const vgx::Settings& s) { return params(s, env_.testWidth, env_.testHeight); }

    static VgxParams params(const vgx::Settings& s, int width, int height)
    {
        return vgx::buildParams(s, wholeFrame(width, height), 0.0);
    }

    // Made on first use by whichever timing runs first, then shared by the rest. At the default
    // size it holds 3840 x 2160 x 4 floats, about 133 MB.
    const std::vector<float>& uhd()
    {
        if (uhd_.empty())
            uhd_ = testImage(env_.uhdWidth, env_.uhdHeight);
        return uhd_;
    }

    static vgx::Settings timedSettings()
    {
        vgx::Settings s;
        s.filter = kTimedFilter;
        return s;
    }

    void cpuIdentity()
    {
        bool ok = true;
        // ok is part of the loop condition, so the first filter that changes the image ends the
        // check. Within a filter, the off-frame render is skipped once the Mix 0 render has
        // failed.
        for (int f = 0; f < kFilters && ok; ++f) {
            vgx::Settings off;
            off.filter = f;
            off.mix = 0;
            vgx::Settings away;
            away.filter = f;
            away.posX = 6;
            ok = sameValues(cpu(off), image_) && sameValues(cpu(away), image_);
        }
        report_.result(ok, "CPU identity (Mix 0, glass off-frame) for all filters");
    }

    void cpuDeterministic()
    {
        // Shake is on and the time is not 0, so the two renders also have to agree in a look that
        // is set to move.
        vgx::Settings s;
        s.filter = 26;
        s.shake = 70;
        const std::vector<float> a = cpu(s, 2.0);
        const std::vector<float> b = cpu(s, 2.0);
        report_.result(sameValues(a, b), "CPU deterministic render");
    }

    void openclOnQueues()
    {
        // A missing runtime or device prints a line and returns without a result, so a machine
        // without OpenCL does not fail the self-test for it.
        if (!lookUpClEntryPoints(env_.backends.openclProc, cl_)) {
            report_.print("OpenCL runtime not found: Kelva will render on the CPU.\n");
            return;
        }
        clDevices_ = setUpClDevices(cl_, env_.openclDeviceType);
        if (clDevices_.empty()) {
            report_.print("No OpenCL GPU device found: Kelva will render on the CPU.\n");
            return;
        }
        for (const ClDevice& device : clDevices_) {
            report_.print(format("\nGPU: %s\n", device.name.c_str()));
            for (int f = 0; f < kFilters; ++f)
                openclFilter(device, f);
            openclQueueTiming(device);
        }
    }

    // Folds up to five renders into one result line: two identity renders that must return the
    // source, then one for each quality level. Any failed render fails the line and puts the
    // backend's error in its detail; otherwise the detail is the largest p99.9 seen.
    void openclFilter(const ClDevice& device, int filter)
    {
        std::string error;
        std::vector<float> out;
        bool renderFailed = false;
        bool identities = false;

        vgx::Settings off;
        off.filter = filter;
        off.mix = 0;
        if (!renderOnQueue(cl_, env_.backends, device, off, image_, env_.testWidth, env_.testHeight, out, error)) {
            // If the Mix 0 image differs, the off-frame render is skipped and identities stays
            // false. The quality loop still runs, so the line also shows how far the comparison
            // renders are from the CPU.
            renderFailed = true;
        } else if (sameValues(out, image_)) {
            vgx::Settings away;
            away.filter = filter;
            away.posX = 6;
            if (!renderOnQueue(cl_, env_.backends, device, away, image_, env_.testWidth, env_.testHeight, out, error))
                renderFailed = true;
            else
                identities = sameValues(out, image_);
        }

        double worst = 0;
        bool qualities = true;
        for (int q = 0; q <= 2 && !renderFailed; ++q) {
            vgx::Settings s = comparisonLook(filter);
            s.quality = q;
            if (!renderOnQueue(cl_, env_.backends, device, s, image_, env_.testWidth, env_.testHeight, out, error)) {
                renderFailed = true;
                break;
            }
            // The cached reference is rendered with the quality that comparisonLook leaves at its
            // default, so using it here relies on that default being 1. Qualities 0 and 2 get a
            // fresh CPU render for each device.
            const DiffStats d = compareImages(s.quality == 1 ? comparisonReference(filter) : cpu(s), out);
            worst = std::max(worst, d.p999);
            qualities = qualities && passesRule(d);
        }

        char label[256];
        std::snprintf(label, sizeof(label), "CPU==OpenCL %s (quality 0-2, identities)", filterName(filter).c_str());
        char detail[256];
        if (renderFailed)
            std::snprintf(detail, sizeof(detail), "%s", error.c_str());
        else
            std::snprintf(detail, sizeof(detail), "worst p99.9 %.2e", worst);
        report_.result(!renderFailed && identities && qualities, label, detail);
    }

    void openclQueueTiming(const ClDevice& device)
    {
        const std::vector<float>& frame = uhd();
        std::vector<float> out;
        std::string error;
        double ms = 0;
        bool ok = false;
        // Both passes write the same ms and ok, so the second one is reported and one-time costs
        // of the first pass stay out of the figure. A failed second pass prints nothing and is not
        // counted as a failed check.
        for (int i = 0; i < 2; ++i)
            ok = renderOnQueue(cl_, env_.backends, device, timedSettings(), frame, env_.uhdWidth, env_.uhdHeight, out,
                               error, &ms);
        if (ok)
            report_.print(format("      UHD Creative - Crystal (Standard): %.1f ms per frame\n", ms));
    }

    void cuda()
    {
        // The diagnostics line is printed whatever the count is, so a report from a machine
        // without a usable device still carries it. A count of 0 or less then ends the step
        // without a failure.
        const int devices = env_.backends.cudaDeviceCount(nullptr);
        report_.print(format("\n%s\n", env_.backends.cudaDiagnostics().c_str()));
        if (devices <= 0) {
            report_.print("No CUDA device: the NVIDIA path is not used on this machine.\n");
            return;
        }
        for (int device = 0; device < devices; ++device)
            cudaDevice(device);
    }

    void cudaDevice(int device)
    {
        std::string error;
        bool renderFailed = false;
        bool allPassed = true;
        double worst = 0;
        double firstLaunchMs = 0;
        std::vector<float> out;
        for (int f = 0; f < kFilters; ++f) {
            const vgx::Settings s = comparisonLook(f);
            const VgxParams p = params(s);
            // Cleared before each filter, so that the previous filter's pixels cannot stand in for
            // output a render did not write.
            out.assign(image_.size(), 0.0f);
            const double start = env_.nowMs();
            const bool ok = env_.backends.renderCUDAHost(device, p, image_.data(), byteSize(image_), out.data(),
                                                         byteSize(out), nullptr, &error);
            // Wall-clock time around the first call, unlike the backend's own milliseconds, which
            // are not asked for here. It therefore includes the one-time kernel preparation that
            // the label calls JIT.
            if (f == 0)
                firstLaunchMs = env_.nowMs() - start;
            if (!ok) {
                renderFailed = true;
                break;
            }
            const DiffStats d = compareImages(comparisonReference(f), out);
            worst = std::max(worst, d.p999);
            // A filter that misses the rule gets a failed line of its own and the loop goes on, so
            // all bad filters are named. The device's line below fails as well: two bad filters on
            // one device give three failed lines.
            if (!passesRule(d)) {
                allPassed = false;
                report_.result(false, "CPU==CUDA " + filterName(f), "p99.9 " + std::to_string(d.p999));
            }
        }
        const bool pass = !renderFailed && allPassed;
        // The pooled entry point takes no device index, so it is checked once, after device 0 has
        // passed, rather than for each device. Its result line comes out before the line of device
        // 0.
        if (device == 0 && pass)
            cudaPooled();

        const std::string label = "CPU==CUDA device " + std::to_string(device) + ", all filters (quality Standard)";
        if (pass)
            report_.result(true, label,
                           "worst p99.9 " + std::to_string(worst) + ", first launch incl. JIT " +
                               std::to_string(std::llround(firstLaunchMs)) + " ms");
        else
            report_.result(false, label, renderFailed ? error : std::string());
        if (pass)
            cudaTiming(device);
    }

    // Uses the default look rather than comparisonLook, so the cached references do not apply and
    // each filter gets its own CPU render. It is judged by passesP999Rule and stops at the first
    // failure of either kind.
    void cudaPooled()
    {
        std::string error;
        bool renderFailed = false;
        bool ok = true;
        double worst = 0;
        HostTimes timing;
        std::vector<float> out;
        for (int f : kPooledFilters) {
            vgx::Settings s;
            s.filter = f;
            out.assign(image_.size(), 0.0f);
            if (!env_.backends.renderCUDAHostPooled(params(s), image_.data(), byteSize(image_), out.data(),
                                                    byteSize(out), true, &timing, &error)) {
                renderFailed = true;
                ok = false;
                break;
            }
            const DiffStats d = compareImages(cpu(s), out);
            worst = std::max(worst, d.p999);
            if (!passesP999Rule(d)) {
                ok = false;
                break;
            }
        }
        report_.result(ok, kPooledLabel, renderFailed ? error : "worst p99.9 " + std::to_string(worst));
    }

    void cudaTiming(int device)
    {
        const std::vector<float>& frame = uhd();
        // The block is built for the timed frame's size, not the test frame's; it has to match the
        // buffer lengths passed with it.
        const VgxParams p = params(timedSettings(), env_.uhdWidth, env_.uhdHeight);
        std::vector<float> out(frame.size(), 0.0f);
        std::string error;
        double ms = 0;
        bool ok = false;
        for (int i = 0; i < 2; ++i)
            ok = env_.backends.renderCUDAHost(device, p, frame.data(), byteSize(frame), out.data(), byteSize(out), &ms,
                                              &error);
        if (ok)
            report_.print(format("      UHD Creative - Crystal (Standard), CUDA kernel only: %.1f ms\n", ms));
    }

    void openclHostMemory()
    {
        // One record for every host-memory render: the backend sets the build time
        // only on the call that built the kernels, so the timing line below reports
        // that build rather than the 0 of a fresh record.
        HostTimes timing;
        std::string error;
        bool renderFailed = false;
        bool allPassed = true;
        double worst = 0;
        std::vector<float> out;
        for (int f = 0; f < kFilters; ++f) {
            const vgx::Settings s = comparisonLook(f);
            out.assign(image_.size(), 0.0f);
            if (!env_.backends.renderOpenCLHost(params(s), image_.data(), byteSize(image_), out.data(), byteSize(out),
                                                true, &timing, &error)) {
                // Failure on the very first filter is taken as the path being absent: it is
                // printed, and the padded and timing steps are skipped too. Once filter 0 has
                // rendered, a later failure counts as a failed check.
                if (f == 0) {
                    report_.print(format("\nHost-memory GPU path: not available (%s): Kelva renders on the CPU in "
                                         "that case.\n",
                                         error.c_str()));
                    return;
                }
                renderFailed = true;
                break;
            }
            const DiffStats d = compareImages(comparisonReference(f), out);
            worst = std::max(worst, d.p999);
            allPassed = allPassed && passesRule(d);
        }
        report_.result(!renderFailed && allPassed, kOpenCLHostLabel,
                       renderFailed ? error : "worst p99.9 " + std::to_string(worst) + ", " + timing.device);

        paddedWindow();
        openclHostTiming(timing);
        report_.print(format("      %s\n", env_.backends.openclDiagnostics().c_str()));
    }

    void paddedWindow()
    {
        // This case has a fixed 480 x 270 frame, whatever test size the environment sets, because
        // its window and stride are constants.
        const PaddedCase c = makePaddedCase(testImage(kTestWidth, kTestHeight));
        // Both renders start from their own copy of the -7 fill. The whole buffers are compared
        // afterwards, so the padding and the pixels outside the window count as well.
        std::vector<float> reference = c.destination;
        env_.cpuWindow(c.params, c.source.data(), reference.data());
        std::vector<float> gpu = c.destination;
        std::string error;
        // The destination upload is not skipped here, unlike in the other host-memory calls: the
        // fill around the window has to reach the device to come back unchanged.
        const bool ok = env_.backends.renderOpenCLHost(c.params, c.source.data(), byteSize(c.source), gpu.data(),
                                                       byteSize(gpu), false, nullptr, &error);
        report_.result(ok && passesRule(compareImages(reference, gpu)), kPaddedLabel, ok ? std::string() : error);
    }

    // The record is the one openclHostMemory used for its filters. Upload, kernel and download
    // times come from the renders here, while buildMs may still be that of an earlier call that
    // built the kernels.
    void openclHostTiming(HostTimes& timing)
    {
        const std::vector<float>& frame = uhd();
        const VgxParams p = params(timedSettings(), env_.uhdWidth, env_.uhdHeight);
        std::vector<float> out(frame.size(), 0.0f);
        std::string error;
        bool ok = false;
        for (int i = 0; i < 2; ++i)
            ok = env_.backends.renderOpenCLHost(p, frame.data(), byteSize(frame), out.data(), byteSize(out), true,
                                                &timing, &error);
        if (ok)
            report_.print(format("      UHD Creative - Crystal (Standard), host memory: upload %.1f + kernel %.1f + "
                                 "download %.1f ms (kernel build %.0f ms once)\n",
                                 timing.uploadMs, timing.kernelMs, timing.downloadMs, timing.buildMs));
    }

    void cpuTiming()
    {
        const std::vector<float>& frame = uhd();
        const double start = env_.nowMs();
        // The image is dropped because only the elapsed time matters. This runs on every machine,
        // since the CPU path needs no device.
        env_.cpu(timedSettings(), frame, env_.uhdWidth, env_.uhdHeight, 0.0);
        const double ms = env_.nowMs() - start;
        report_.print(format("\nCPU: UHD Creative - Crystal (Standard): %.0f ms per frame (%u threads)\n", ms,
                             env_.cpuThreads));
    }

    const Environment& env_;
    Report report_;
    bool stopped_ = false;
    std::vector<float> image_;
    std::vector<float> uhd_;
    std::map<int, std::vector<float>> comparisonReferences_;
    ClEntryPoints cl_;
    std::vector<ClDevice> clDevices_;
};

} // namespace

bool noPauseRequested(int argc, const char* const argv[])
{
    // Starts at 1 to pass over the program name; null entries are skipped because strcmp needs a
    // real string.
    for (int i = 1; i < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], "--no-pause") == 0)
            return true;
    return false;
}

// Fields not set here, quality and mix among them, keep their defaults. The cached CPU references
// and the GPU renders both start from this look, so a change reaches both sides.
vgx::Settings comparisonLook(int filter)
{
    vgx::Settings s;
    s.filter = filter;
    s.chroma = 40;
    s.reflection = 20;
    s.diffusion = 10;
    s.bloom = 20;
    return s;
}

PaddedCase makePaddedCase(const std::vector<float>& image)
{
    const int rowFloats = PaddedCase::kRowFloats;
    const std::size_t imageRow = static_cast<std::size_t>(kTestWidth) * 4;
    PaddedCase c;
    c.source.assign(static_cast<std::size_t>(kTestHeight) * rowFloats, 0.0f);
    // Copies row by row because the source stride is 1,940 floats and the image's is 1,920. The
    // loop stops at the first row the image cannot fill, so a short image leaves zero rows instead
    // of being read past its end; the last row needs 518,400 floats.
    for (int y = 0; y < kTestHeight && image.size() >= (y + 1) * imageRow; ++y)
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(y * imageRow), imageRow,
                    c.source.begin() + static_cast<std::ptrdiff_t>(y) * rowFloats);
    c.destination.assign(c.source.size(), -7.0f);

    vgx::FrameGeom g = wholeFrame(kTestWidth, kTestHeight);
    // Only the strides change: the frame stays 480 pixels wide, and the 20 extra floats at each
    // row's end belong to no pixel.
    g.srcRow = rowFloats;
    g.dstRow = rowFloats;
    // The window lies inside the frame on all four sides, so a wrong offset or stride in either
    // direction would touch pixels that must keep the fill.
    g.winX1 = 160;
    g.winY1 = 90;
    g.winX2 = 320;
    g.winY2 = 180;
    vgx::Settings s;
    s.filter = 0;
    c.params = vgx::buildParams(s, g, 0.0);
    return c;
}

int runSelftest(const Environment& env, int argc, const char* const argv[])
{
    // Pausing is the default; the flag turns it off for unattended runs.
    return Run(env)(!noPauseRequested(argc, argv));
}

} // namespace kelva_selftest
