// The engine's geometry of one FxPlug frame: the whole image from (0, 0), the
// source texture where its tile lies in the image, the destination tile as the
// render window. Hosts may send pixel bounds anywhere in the int range, so
// sizes and offsets are worked out in 64 bits.
#pragma once

#include <string>

#include "fx_sdk.h"
#include "params.h"
#include "render_bridge.h"

namespace kelva_fxplug {

// Fills `g` and answers true; false with the reason, `g` left alone, when the
// image or a tile's place in it is beyond what the renderer's int geometry holds.
bool frameGeometry(const FxRect& image, const FxRect& sourceTile, const FxRect& destinationTile,
                   const BridgeTextures& textures, vgx::FrameGeom& g, std::string& why);

}  // namespace kelva_fxplug
