/*
 * Builds the benchmarks' synthetic frame once, on first use, and derives every parameter block
 * from that frame's geometry, so block and buffers agree in size and stride.
 */
#include "bench_frame.h"

#include "settings.h"
#include "test_image.h"

namespace vgx_bench {

Frame::Frame() : src(vgx::syntheticImage(kW, kH)), dst(src.size())
{
    geom.frameW = kW;
    geom.frameH = kH;
    geom.srcW = geom.winX2 = kW;
    geom.srcH = geom.winY2 = kH;
    geom.srcRow = geom.dstRow = kW * 4;
}

Frame& frame()
{
    static Frame f;
    return f;
}

VgxParams blockFor(int filter, int quality)
{
    vgx::Settings s;
    s.filter = filter;
    s.quality = quality;
    return vgx::buildParams(s, frame().geom, 1.0);
}

} // namespace vgx_bench
