#pragma once
// Software renderer of the glass previews: a filter's glass mesh, posed, in front of the dark
// studio, four samples a pixel, drawn in bands of rows on worker threads started per call.
#include "panel/glass/glass_mesh.h"
#include "panel/glass/glass_pose.h"

#include <cstdint>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace kelva {

// Row-major 4 x 4, applied to column vectors.
struct Mat4 {
    float m[4][4] = {};
};

// The uniform scale of the glass: scale / 100 held to 0.55..1.35.
float glassScale(const GlassPose& pose);

// The share of the view's half height (half width in a portrait image) the glass fills.
float apparentSize(const GlassPose& pose);

// Places, turns, tilts and scales the glass's model into the world.
Mat4 modelMatrix(const GlassPose& pose);

// How a render splits its rows: four bands per worker balance a glass that covers only part
// of the image.
struct GlassBandPlan {
    int workers = 1;
    int bands = 1;
};
GlassBandPlan glassBandPlan(unsigned hardwareThreads, int height);

// Starts one worker thread; the renderer's own starter is std::thread. Tests hand in one
// that fails.
using WorkerStarter = std::function<std::thread(std::function<void()>)>;

// Runs band(y0, y1) for every band of the plan over `height` rows on the plan's workers, which
// take bands from a shared counter. A worker that cannot start leaves its bands to the others
// (the calling thread does them when none starts); the first exception of a band stops the
// others and is thrown here after every worker has ended.
void runBands(const GlassBandPlan& plan, int height, const std::function<void(int, int)>& band,
              const WorkerStarter& start = {});

class GlassRenderer {
public:
    // Fine meshes for meshes built from now on, and the edge fade of the backdrop.
    bool fineMesh = false;
    // Built on first use per filter (0..49) and kept for the renderer's life.
    std::map<int, GlassMesh> meshes;
    // Processors the band plan starts from; 0 takes those the process may run on. Tests set it.
    unsigned hardwareThreads = 0;

    // The cached mesh of a filter clamped to 0..49, built with `fineMesh` when first asked for;
    // its address stays valid as long as the renderer.
    GlassMesh& mesh(int filter);

    // Draws the pose into width x height RGBA bytes, rows top to bottom, alpha 255; empty when
    // either side is 0 or less. One call at a time per renderer.
    void render(const GlassPose& pose, int width, int height, std::vector<std::uint8_t>& rgba);
};

} // namespace kelva
