// Typed access to a host property set. Getters and setters throw the layer's
// exceptions unless told not to; the non-throwing forms serve properties
// that older hosts may lack.
#pragma once

#include <string>

#include "ofx_core.h"

namespace OFX {

class PropertySet {
 public:
  explicit PropertySet(OfxPropertySetHandle handle = nullptr) : handle_(handle) {}
  OfxPropertySetHandle propSetHandle() const { return handle_; }
  bool valid() const { return handle_ != nullptr; }

  void propSetPointer(const char* name, void* value, int index = 0, bool throwOnFailure = true) const;
  void propSetString(const char* name, const std::string& value, int index = 0, bool throwOnFailure = true) const;
  void propSetDouble(const char* name, double value, int index = 0, bool throwOnFailure = true) const;
  void propSetInt(const char* name, int value, int index = 0, bool throwOnFailure = true) const;

  void* propGetPointer(const char* name, int index = 0, bool throwOnFailure = true) const;
  std::string propGetString(const char* name, int index = 0, bool throwOnFailure = true) const;
  double propGetDouble(const char* name, int index = 0, bool throwOnFailure = true) const;
  int propGetInt(const char* name, int index = 0, bool throwOnFailure = true) const;

  // Number of values the property holds (0 when unknown and not throwing).
  int propGetDimension(const char* name, bool throwOnFailure = true) const;
  void propReset(const char* name) const;

 private:
  OfxPropertySetHandle handle_;
};

}  // namespace OFX
