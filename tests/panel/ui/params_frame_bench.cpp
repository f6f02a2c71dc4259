// How long a whole panel frame with the parameters view on Geometry takes to paint offscreen
// through the Cairo painter at scale 2, still and while a slider is dragged (the value, its
// typed field and the slider change every frame). Run by hand; read the median.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include "panel_rig.h"
#include "platform/linux/cairo_painter.h"

namespace {

struct GeometryView {
    GeometryView() {
        rig.startConnected();
        rig.panel->paramsOpen = true;
        rig.frame();
        rig.advance(0);
    }
    kelvatest::PanelRig rig;
    kelva::CairoPainter painter;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 744, 1420);
    ~GeometryView() { cairo_surface_destroy(surface); }

    void paint() {
        painter.begin(surface, 2);
        rig.panel->paint(painter);
        painter.end();
        cairo_surface_flush(surface);
    }
};

void ParametersViewFrameAtScale2(benchmark::State& state) {
    GeometryView view;
    for (auto _ : state) view.paint();
}
BENCHMARK(ParametersViewFrameAtScale2)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void ParametersViewFrameWhileDraggingASliderAtScale2(benchmark::State& state) {
    GeometryView view;
    const kelva::HitRegion* slider = view.rig.region("scale:slider");
    const kelva::Rect r = slider ? slider->rect : kelva::Rect{154, 200, 142, 18};
    view.rig.panel->mouseDown({r.x + 10, r.y + r.h / 2}, {}, 1);
    int frame = 0;
    for (auto _ : state) {
        view.rig.panel->mouseMove({r.x + static_cast<float>(frame++ % 140), r.y + r.h / 2}, {});
        view.paint();
    }
    view.rig.panel->mouseUp({r.x, r.y}, {});
}
BENCHMARK(ParametersViewFrameWhileDraggingASliderAtScale2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
