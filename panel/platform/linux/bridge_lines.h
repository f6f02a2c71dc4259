#pragma once
// Cuts the bridge's output into lines: each line feed ends one (a carriage return before it is
// removed, empty lines count), bytes after the last line feed wait for more.
#include <cstddef>
#include <functional>
#include <string>

namespace kelva {

class BridgeLineSplitter {
public:
  // A line longer than this is dropped up to its line feed, so output without line feeds
  // cannot grow the pending bytes without bound.
  static constexpr std::size_t kMaxLine = 16u << 20;

  explicit BridgeLineSplitter(std::size_t maxLine = kMaxLine) : maxLine_(maxLine) {}

  // Calls onLine for each complete line in order, and onDropped once for each line that grew
  // past the limit.
  void feed(const char* data, std::size_t size, const std::function<void(std::string&&)>& onLine,
            const std::function<void()>& onDropped);

  // Bytes of the line being collected (0 while an overlong line is being skipped).
  std::size_t pending() const { return pending_.size(); }

private:
  std::size_t maxLine_;
  std::string pending_;
  bool skipping_ = false;
};

}  // namespace kelva
