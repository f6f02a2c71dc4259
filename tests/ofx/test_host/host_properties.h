// Host-side property sets of the test host and its property suite.
// A strict set only accepts the properties declared on it, the way real
// hosts answer kOfxStatErrUnknown for names they do not know.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ofx_api.h"

namespace ofxtest {

enum class PropType { Int, Double, String, Pointer };

struct Property {
  PropType type = PropType::Int;
  std::vector<int> ints;
  std::vector<double> doubles;
  std::vector<std::string> strings;
  std::vector<void*> pointers;
  // Declared values, restored by propReset.
  std::vector<int> defaultInts;
  std::vector<double> defaultDoubles;
  std::vector<std::string> defaultStrings;
  std::vector<void*> defaultPointers;
  int dimension() const;
};

class PropertySet {
 public:
  explicit PropertySet(bool strict = false) : strict_(strict) {}
  PropertySet(const PropertySet& other);
  PropertySet& operator=(const PropertySet& other);

  OfxPropertySetHandle handle() { return reinterpret_cast<OfxPropertySetHandle>(this); }
  // The set behind a handle; null for anything that is not one.
  static PropertySet* from(OfxPropertySetHandle handle);

  bool strict() const { return strict_; }
  void setStrict(bool strict) { strict_ = strict; }

  // Declare a property with its type and default values (any dimension).
  void declareInt(const std::string& name, std::vector<int> values);
  void declareDouble(const std::string& name, std::vector<double> values);
  void declareString(const std::string& name, std::vector<std::string> values);
  void declarePointer(const std::string& name, std::vector<void*> values);
  void remove(const std::string& name);

  // Host-side access (never strict); getters give a default when absent.
  void setInt(const std::string& name, int value, int index = 0);
  void setDouble(const std::string& name, double value, int index = 0);
  void setString(const std::string& name, const std::string& value, int index = 0);
  void setPointer(const std::string& name, void* value, int index = 0);
  int getInt(const std::string& name, int index = 0) const;
  double getDouble(const std::string& name, int index = 0) const;
  std::string getString(const std::string& name, int index = 0) const;
  void* getPointer(const std::string& name, int index = 0) const;
  int dimension(const std::string& name) const;
  bool has(const std::string& name) const;
  std::vector<std::string> strings(const std::string& name) const;

  // Suite-side access with the standard's status codes.
  OfxStatus set(const char* name, PropType type, int index, const void* value);
  OfxStatus get(const char* name, PropType type, int index, void* value);
  OfxStatus reset(const char* name);
  OfxStatus dimensionOf(const char* name, int* count);

 private:
  Property* findOrCreate(const std::string& name, PropType type, bool host);

  static constexpr std::uint32_t kMagic = 0x50524f50;  // "PROP"
  std::uint32_t magic_ = kMagic;
  bool strict_;
  mutable std::mutex lock_;
  std::map<std::string, Property> props_;
};

const OfxPropertySuiteV1* propertySuite();

}  // namespace ofxtest
