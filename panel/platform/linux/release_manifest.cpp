#include "platform/linux/release_manifest.h"

#include <cstring>
#include <vector>

namespace kelva {

Json verifyReleaseManifest(const std::string& token, const ReleaseTrust& trust) {
  // The check reads up to the first zero byte; text after one would ride along unsigned.
  if (token.find('\0') != std::string::npos) return Json();
  std::vector<char> payload(kMaxReleaseTokenLength);
  if (verifyReleaseToken(trust, token.c_str(), payload.data(), static_cast<int>(payload.size())) != 1) return Json();
  bool ok = false;
  Json value = Json::parse(std::string(payload.data(), ::strnlen(payload.data(), payload.size())), &ok);
  if (!ok || value.kind != Json::Object) return Json();
  return value;
}

}  // namespace kelva
