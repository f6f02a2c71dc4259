// Parameters of the test host: descriptors, instances with keyframes, edit
// blocks and the record of every write the plug-in makes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host_properties.h"
#include "ofx_api.h"

namespace ofxtest {

struct HostParam {
  static constexpr std::uint32_t kMagic = 0x5041524d;  // "PARM"
  std::uint32_t magic = kMagic;
  std::string name;
  std::string type;
  PropertySet props{true};
  std::vector<double> value;  // numbers of every kind (ints as doubles)
  std::string text;           // string parameters
  std::map<double, std::vector<double>> keys;
  class HostParamSet* owner = nullptr;

  int dimension() const;       // values a get/set passes: 0 (none), 1, 2 or 3
  bool isInteger() const;      // integer, boolean, choice: passed as int, stepped between keys
  bool holdsValue() const;
  std::vector<double> valueAt(double time) const;
};

// One write the plug-in made through the parameter suite.
struct ParamWrite {
  std::string name;
  bool atTime = false;  // paramSetValueAtTime, or paramSetValue on a keyed parameter
  double time = 0;
  std::vector<double> values;
  std::string text;
  std::string editBlock;  // name of the open edit block, empty when none
};

class HostParamSet {
 public:
  static constexpr std::uint32_t kMagic = 0x50534554;  // "PSET"
  HostParamSet();
  // An instance's set: a copy of a descriptor set, every value at its default.
  static std::unique_ptr<HostParamSet> instantiate(const HostParamSet& descriptor);

  OfxParamSetHandle handle() { return reinterpret_cast<OfxParamSetHandle>(this); }
  static HostParamSet* from(OfxParamSetHandle handle);

  HostParam* find(const std::string& name);
  const std::vector<std::unique_ptr<HostParam>>& params() const { return params_; }
  PropertySet& props() { return props_; }

  OfxStatus define(const char* type, const char* name, OfxPropertySetHandle* props);

  // Host-side edits (the user's): no write record, no change notification.
  void setValue(const std::string& name, std::vector<double> values);
  void setKey(const std::string& name, double time, std::vector<double> values);
  void setText(const std::string& name, const std::string& text);
  std::vector<double> valueAt(const std::string& name, double time);

  // What the plug-in did through the suite.
  std::vector<ParamWrite> writes();
  std::vector<std::string> editBlocks();  // "begin:<name>" and "end" entries in order
  int openEditBlocks();
  void clearRecords();

  // What paramEditBegin and paramEditEnd answer; anything but kOfxStatOK
  // stands for a host that refuses edit blocks (nothing is opened or closed).
  OfxStatus editBlockAnswer = kOfxStatOK;
  // Time at which a plain set on a keyed parameter sets its key.
  double currentTime = 0;
  // Called (outside the set's lock) after each write the plug-in makes.
  std::function<void(const std::string& name)> onPluginWrite;

  std::mutex lock;  // guards values, keys and records against render threads
  bool isInstance = false;
  std::vector<ParamWrite> writes_;
  std::vector<std::string> editLog_;
  std::vector<std::string> openBlocks_;

 private:
  std::uint32_t magic_ = kMagic;
  PropertySet props_;
  std::vector<std::unique_ptr<HostParam>> params_;
};

const OfxParameterSuiteV1* parameterSuite();

}  // namespace ofxtest
