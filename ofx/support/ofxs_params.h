// Parameter instances: values at times, keyframes, enabledness, and the
// parameter set that fetches them by name (thread-safe: render threads and
// the interface thread fetch at the same time).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ofx_api.h"
#include "ofxs_property_set.h"

namespace OFX {

// Base of all parameter kinds, pairing a host handle with its property set. The virtual destructor
// is required because ParamSet owns the derived objects through Param pointers.
class Param {
 public:
  Param(std::string name, const char* type, OfxParamHandle handle, OfxPropertySetHandle props);
  virtual ~Param() = default;
  // Not copyable: callers share the one object that ParamSet keeps for a name.
  Param(const Param&) = delete;
  Param& operator=(const Param&) = delete;

  const std::string& getName() const { return name_; }
  // Compare the result by content, as ParamSet::fetch does with strcmp, not by address.
  const char* getType() const { return type_; }
  OfxParamHandle getHandle() const { return handle_; }
  const PropertySet& getPropertySet() const { return props_; }

  std::string getLabel() const;
  bool getIsEnable() const;
  void setEnabled(bool enabled);
  bool getIsSecret() const;
  void setIsSecret(bool secret);

 protected:
  // Belongs to the host; no code in this class releases it.
  OfxParamHandle handle_;
  PropertySet props_;

 private:
  std::string name_;
  const char* type_;
};

// Parameters with values, and so with keyframes.
class ValueParam : public Param {
 public:
  using Param::Param;
  int getNumKeys() const;
  // Keys count from 0 to getNumKeys() - 1 in order of time. A negative nthKey throws without
  // asking the host.
  double getKeyTime(int nthKey) const;
  // Index of a key at (direction 0), after (> 0) or before (< 0) a time; -1 if none.
  int getKeyIndex(double time, int direction) const;
  void deleteKeyAtTime(double time);
  void deleteAllKeys();
  bool getIsAnimating() const;
};

class DoubleParam : public ValueParam {
 public:
  DoubleParam(std::string name, OfxParamHandle handle, OfxPropertySetHandle props);
  double getValue() const;
  // Rendering code should use this with the time from its arguments, since getValue names no time
  // and leaves the choice to the host.
  double getValueAtTime(double time) const;
  void setValue(double value);
  void setValueAtTime(double time, double value);
};

// Two doubles that are read and written together, in one host call, so x and y belong to the same
// state.
class Double2DParam : public ValueParam {
 public:
  Double2DParam(std::string name, OfxParamHandle handle, OfxPropertySetHandle props);
  void getValue(double& x, double& y) const;
  void getValueAtTime(double time, double& x, double& y) const;
  OfxPointD getValue() const;
  OfxPointD getValueAtTime(double time) const;
  void setValue(double x, double y);
  void setValueAtTime(double time, double x, double y);
};

class IntParam : public ValueParam {
 public:
  IntParam(std::string name, OfxParamHandle handle, OfxPropertySetHandle props);
  int getValue() const;
  int getValueAtTime(double time) const;
  void setValue(int value);
  void setValueAtTime(double time, int value);
};

// Converts between bool and the int that the host stores, writing exactly 1 or 0.
class BooleanParam : public ValueParam {
 public:
  BooleanParam(std::string name, OfxParamHandle handle, OfxPropertySetHandle props);
  bool getValue() const;
  bool getValueAtTime(double time) const;
  void setValue(bool value);
  void setValueAtTime(double time, bool value);
};

// The value is the position of the chosen option, not its text; getOption turns one into the
// other.
class ChoiceParam : public ValueParam {
 public:
  ChoiceParam(std::string name, OfxParamHandle handle, OfxPropertySetHandle props);
  int getValue() const;
  int getValueAtTime(double time) const;
  void setValue(int index);
  void setValueAtTime(double time, int index);
  int getNOptions() const;
  std::string getOption(int index) const;
};

// Components travel as doubles in the order r, g, b, and are not clamped here.
class RGBParam : public ValueParam {
 public:
  RGBParam(std::string name, OfxParamHandle handle, OfxPropertySetHandle props);
  void getValue(double& r, double& g, double& b) const;
  void getValueAtTime(double time, double& r, double& g, double& b) const;
  void setValue(double r, double g, double b);
  void setValueAtTime(double time, double r, double g, double b);
};

class StringParam : public ValueParam {
 public:
  StringParam(std::string name, OfxParamHandle handle, OfxPropertySetHandle props);
  std::string getValue() const;
  std::string getValueAtTime(double time) const;
  void setValue(const std::string& value);
  void setValueAtTime(double time, const std::string& value);
};

// Derives from Param directly, as do groups and pages, because it has no value and no keys. In OFX
// a press arrives as an instance-changed action carrying the parameter's name.
class PushButtonParam : public Param {
 public:
  PushButtonParam(std::string name, OfxParamHandle handle, OfxPropertySetHandle props);
};

class GroupParam : public Param {
 public:
  GroupParam(std::string name, OfxParamHandle handle, OfxPropertySetHandle props);
};

class PageParam : public Param {
 public:
  PageParam(std::string name, OfxParamHandle handle, OfxPropertySetHandle props);
};

// The parameters of an instance. Fetched objects live as long as the set.
class ParamSet {
 public:
  ParamSet() = default;
  virtual ~ParamSet();
  ParamSet(const ParamSet&) = delete;
  ParamSet& operator=(const ParamSet&) = delete;

  // Returns false, without throwing, while no set handle has been given.
  bool paramExists(const std::string& name) const;

  // Each throws Exception::Suite (kOfxStatErrUnknown) for a name the host
  // does not know and Exception::TypeRequest for a parameter of another kind.
  DoubleParam* fetchDoubleParam(const std::string& name);
  Double2DParam* fetchDouble2DParam(const std::string& name);
  IntParam* fetchIntParam(const std::string& name);
  BooleanParam* fetchBooleanParam(const std::string& name);
  ChoiceParam* fetchChoiceParam(const std::string& name);
  RGBParam* fetchRGBParam(const std::string& name);
  StringParam* fetchStringParam(const std::string& name);
  PushButtonParam* fetchPushButtonParam(const std::string& name);
  GroupParam* fetchGroupParam(const std::string& name);
  PageParam* fetchPageParam(const std::string& name);

  // Groups the parameter changes in between into one undo step of the host.
  void beginEditBlock(const std::string& name);
  void endEditBlock();

 protected:
  // Has to run before the first fetch, which otherwise throws kOfxStatErrBadHandle. It takes no
  // lock, so call it before other threads use the set. Objects already fetched keep their old
  // handles.
  void setParamSetHandle(OfxParamSetHandle handle) { paramSet_ = handle; }

 private:
  // Defined in the source file, so it can be instantiated only there; the typed wrappers are the
  // way in. The type must be the constant that T's constructor passes to its base.
  template <typename T>
  T* fetch(const std::string& name, const char* type);

  OfxParamSetHandle paramSet_ = nullptr;
  // Guards params_ during lookup and insertion. It does not cover reading or setting values on the
  // fetched objects.
  std::mutex lock_;
  // Holding pointers keeps each object in place as the map grows. Entries are added on first fetch
  // and stay until the set is destroyed.
  std::map<std::string, std::unique_ptr<Param>> params_;
};

}  // namespace OFX
