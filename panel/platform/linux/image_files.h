#pragma once
// Pictures of the Resources folder: PNG and JPEG decoded to straight RGBA, and the names that
// may be looked up there.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace kelva {

// Larger pictures are refused before any pixel memory is taken.
constexpr long long maxImagePixels = 64LL * 1000 * 1000;

// The PNG or JPEG file (told apart by its first bytes) as straight RGBA with revision 1; null
// when the file is missing, of another kind, corrupt, truncated or too large.
std::unique_ptr<Image> decodeImageFile(const std::string& path);

// A name relative to Resources: not empty, not absolute, no empty, "." or ".." part.
bool isResourceName(const std::string& name);

// Names of the folders below `folder`, hidden ones left out, sorted by bytes; empty when the
// folder cannot be listed.
std::vector<std::string> listSubfolders(const std::string& folder);

// The pictures of one Resources folder by name (see isResourceName), each decoded at most once
// and kept for the run; a name that cannot be read stays null, and that is remembered too.
class ResourceImages {
 public:
  explicit ResourceImages(std::string folder) : folder_(std::move(folder)) {}
  const Image* get(const std::string& name);

 private:
  std::string folder_;
  std::map<std::string, std::unique_ptr<Image>> images_;
};

}  // namespace kelva
