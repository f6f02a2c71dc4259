#include "platform/linux/bridge_lines.h"

#include <cstring>

namespace kelva {

void BridgeLineSplitter::feed(const char* data, std::size_t size, const std::function<void(std::string&&)>& onLine,
                              const std::function<void()>& onDropped) {
  while (size > 0) {
    const char* feedAt = static_cast<const char*>(std::memchr(data, '\n', size));
    const std::size_t take = feedAt ? static_cast<std::size_t>(feedAt - data) : size;

    if (!skipping_) {
      // The carriage return of a CR LF pair may be the last byte kept, so the limit allows one
      // byte more than a line may hold.
      if (pending_.size() + take > maxLine_ + 1) {
        pending_.clear();
        pending_.shrink_to_fit();
        skipping_ = true;
        onDropped();
      } else {
        pending_.append(data, take);
      }
    }

    if (!feedAt) return;
    if (skipping_) {
      skipping_ = false;
    } else {
      if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
      if (pending_.size() > maxLine_) {
        onDropped();
      } else {
        onLine(std::move(pending_));
      }
      pending_.clear();
    }
    data += take + 1;
    size -= take + 1;
  }
}

}  // namespace kelva
