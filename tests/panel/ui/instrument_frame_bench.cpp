// How long a whole panel frame with the instrument takes to paint offscreen through the Cairo
// painter at scale 1 and 2: idle (the cached preview drawn again) and during a glass drag, where
// every pointer move gives a new pose and so a new render of the preview. Run by hand; read the
// median.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cmath>

#include "panel_rig.h"
#include "platform/linux/cairo_painter.h"

namespace {

struct InstrumentView {
    explicit InstrumentView(float scale) : scale(scale) {
        rig.rig.platform.scale = scale;
        rig.startConnected();
        rig.advance(0);
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::lround(372 * scale)),
                                             static_cast<int>(std::lround(710 * scale)));
        paint();
    }
    ~InstrumentView() { cairo_surface_destroy(surface); }

    void paint() {
        painter.begin(surface, scale);
        rig.panel->paint(painter);
        painter.end();
        cairo_surface_flush(surface);
    }

    float scale;
    kelvatest::PanelRig rig;
    kelva::CairoPainter painter;
    cairo_surface_t* surface = nullptr;
};

void InstrumentFrameIdle(benchmark::State& state) {
    InstrumentView view(static_cast<float>(state.range(0)));
    for (auto _ : state) view.paint();
}
BENCHMARK(InstrumentFrameIdle)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void InstrumentFrameDuringATiltDrag(benchmark::State& state) {
    InstrumentView view(static_cast<float>(state.range(0)));
    view.rig.panel->mouseDown({186, 300}, {}, 1);
    int frame = 0;
    for (auto _ : state) {
        // Up and down over 40 units: a new tilt, so a new render, every frame.
        const int step = frame++ % 80;
        view.rig.panel->mouseMove({186, 300.f - static_cast<float>(step < 40 ? step : 80 - step)}, {});
        view.paint();
    }
    view.rig.panel->mouseUp({186, 300}, {});
}
BENCHMARK(InstrumentFrameDuringATiltDrag)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
