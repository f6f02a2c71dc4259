#include "plugin_state.h"

#include <array>
#include <cstring>
#include <new>

#include "param_table.h"

namespace kelva_fxplug {

namespace {

// Bytes of vgx::Settings that belong to no member: a record constructed over
// zeros and one constructed over ones hold the same members and differ only there.
const std::array<bool, sizeof(vgx::Settings)>& paddingBytes() {
  static const std::array<bool, sizeof(vgx::Settings)> mask = [] {
    alignas(vgx::Settings) unsigned char zeros[sizeof(vgx::Settings)];
    alignas(vgx::Settings) unsigned char ones[sizeof(vgx::Settings)];
    std::memset(zeros, 0x00, sizeof zeros);
    std::memset(ones, 0xFF, sizeof ones);
    new (zeros) vgx::Settings;
    new (ones) vgx::Settings;
    std::array<bool, sizeof(vgx::Settings)> m{};
    for (std::size_t i = 0; i < m.size(); ++i) m[i] = zeros[i] != ones[i];
    return m;
  }();
  return mask;
}

}  // namespace

std::vector<std::uint8_t> packState(const vgx::Settings& settings, double localTime) {
  std::vector<std::uint8_t> bytes(kPluginStateBytes, 0);
  std::memcpy(bytes.data(), &settings, sizeof settings);
  const auto& padding = paddingBytes();
  for (std::size_t i = 0; i < padding.size(); ++i)
    if (padding[i]) bytes[i] = 0;
  std::memcpy(bytes.data() + sizeof settings, &localTime, sizeof localTime);
  return bytes;
}

bool unpackState(const std::uint8_t* bytes, std::size_t size, PluginState& out) {
  if (!bytes || size != kPluginStateBytes) return false;
  // A bool holding anything but 0 or 1 is not a value: read each as set or not.
  unsigned char record[sizeof(vgx::Settings)];
  std::memcpy(record, bytes, sizeof record);
  for (const kelva::ParamSpec& row : kelva::kParams)
    if (row.boolField >= 0) record[row.boolField] = record[row.boolField] != 0;
  std::memcpy(&out.settings, record, sizeof out.settings);
  std::memcpy(&out.localTime, bytes + sizeof out.settings, sizeof out.localTime);
  return true;
}

}  // namespace kelva_fxplug
