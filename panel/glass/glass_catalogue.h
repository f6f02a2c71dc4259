#pragma once
// Every filter's glass: the pieces and material that makeGlassMesh turns into a mesh.
#include "panel/glass/glass_mesh.h"

#include <vector>

namespace kelva {

struct GlassRecipe {
    std::vector<Piece> pieces;
    float dispersion = 0.02f;
    float blur = 0;
    float tint[3] = {0.96f, 0.985f, 1.0f};
    bool faceted = false;
};

// The recipe of filter `kind`; kind 28 and every kind outside 0..49 get the default disc.
GlassRecipe glassRecipe(int kind);

// The frosted disc every kind without a recipe of its own shows.
GlassRecipe defaultGlassRecipe();

// Hash that places the seeds and planes of the random-looking glasses: the fractional part
// of sinf(v) x 43758.547.
float fractSin(float v);

} // namespace kelva
