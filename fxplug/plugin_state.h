// The plug-in state the host carries from its parameter pass to its render
// pass: the settings record (648 bytes, the engine's field order and widths)
// followed by the effect-local time in seconds, 656 bytes in all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "settings.h"

namespace kelva_fxplug {

constexpr std::size_t kPluginStateBytes = sizeof(vgx::Settings) + sizeof(double);
static_assert(kPluginStateBytes == 656, "the plug-in state is 656 bytes");

struct PluginState {
  vgx::Settings settings;
  double localTime = 0;
};

// The state's bytes. The record's padding bytes are zero, so equal parameters
// give equal states and no stray memory reaches the host.
std::vector<std::uint8_t> packState(const vgx::Settings& settings, double localTime);

// False for a state of any other length (or none).
bool unpackState(const std::uint8_t* bytes, std::size_t size, PluginState& out);

}  // namespace kelva_fxplug
