/*
 * Renders reference frames on the CPU. The settings and a whole-frame geometry become one
 * parameter block, the highlight pyramid is built once if the block asks for levels, and the
 * threads then share both while each is given its own band of rows in a common output. cpuWindow
 * takes a finished block instead and does the same work on the calling thread, into the caller's
 * buffer.
 */
#include "cpu_render.h"

#include "common/processors.h"
#include "render_cpu.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace kelva_selftest {

vgx::FrameGeom wholeFrame(int width, int height)
{
    vgx::FrameGeom g;
    g.frameX1 = 0;
    g.frameY1 = 0;
    g.frameW = width;
    g.frameH = height;
    g.srcX1 = 0;
    g.srcY1 = 0;
    g.srcW = width;
    g.srcH = height;
    // Row strides count floats, four per pixel, not bytes.
    g.srcRow = 4 * width;
    g.dstX1 = 0;
    g.dstY1 = 0;
    g.dstRow = 4 * width;
    g.winX1 = 0;
    g.winY1 = 0;
    g.winX2 = width;
    g.winY2 = height;
    g.straightAlpha = false;
    return g;
}

unsigned cpuThreadCount(unsigned hardwareThreads)
{
    return std::clamp(hardwareThreads, 1u, kMaxCpuThreads);
}

RowBand rowBand(int height, unsigned k, unsigned n)
{
    // Each band ends where the next begins, so rows are neither skipped nor shared: 270 rows in 16
    // bands start 0-16, 16-33. With fewer rows than bands some are empty.
    const long long h = height;
    return {static_cast<int>(h * k / n), static_cast<int>(h * (k + 1) / n)};
}

std::vector<float> cpu(const vgx::Settings& settings, const std::vector<float>& source, int width, int height,
                       double seconds, unsigned threads)
{
    if (width < 1 || height < 1 || source.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        throw std::invalid_argument("cpu: the source is not a " + std::to_string(width) + " x " +
                                    std::to_string(height) + " image");
    std::vector<float> out(source.size(), 0.0f);
    const VgxParams params = vgx::buildParams(settings, wholeFrame(width, height), seconds);
    std::vector<float> pyramid;
    if (params.hiLevels > 0)
        vgx::buildHighlightsCPU(params, source.data(), pyramid);
    const float* hi = pyramid.empty() ? nullptr : pyramid.data();

    // rowBand divides by this count, so 0 is raised to 1. The limit of 16 is applied in
    // cpuThreadCount, not here.
    const unsigned n = std::max(threads, 1u);
    std::exception_ptr failure;
    std::mutex failureLock;
    std::vector<std::thread> pool;
    pool.reserve(n);
    for (unsigned k = 0; k < n; ++k) {
        const RowBand band = rowBand(height, k, n);
        // The band is captured by value because the loop variable is gone before the thread may
        // run.
        pool.emplace_back([&, band] {
            // An exception leaving a thread function would end the program, so the first one is
            // kept for the caller.
            try {
                vgx::renderCPU(params, source.data(), hi, out.data(), band.first, band.end);
            } catch (...) {
                std::lock_guard<std::mutex> hold(failureLock);
                if (!failure)
                    failure = std::current_exception();
            }
        });
    }
    for (auto& t : pool)
        t.join();
    // Rethrown after the joins, since the threads use this function's locals by reference.
    if (failure)
        std::rethrow_exception(failure);
    return out;
}

std::vector<float> cpu(const vgx::Settings& settings, const std::vector<float>& source, int width, int height,
                       double seconds)
{
    return cpu(settings, source, width, height, seconds, cpuThreadCount(kelva::usableProcessors()));
}

void cpuWindow(const VgxParams& params, const float* source, float* destination)
{
    std::vector<float> pyramid;
    if (params.hiLevels > 0)
        vgx::buildHighlightsCPU(params, source, pyramid);
    vgx::renderCPU(params, source, pyramid.empty() ? nullptr : pyramid.data(), destination, params.winY1,
                   params.winY1 + params.winH);
}

} // namespace kelva_selftest
