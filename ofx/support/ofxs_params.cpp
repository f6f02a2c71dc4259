/*
 * Wraps the host's C parameter suite in typed objects. A value or keyframe call passes the
 * object's stored handle to the suite and turns a failing status into an exception, while labels,
 * enabledness and choice options go through the property set instead. The suite's value functions
 * are variadic, so the compiler cannot check what follows the handle or the time: each class has
 * to pass the number and type of arguments that its OFX kind calls for. ParamSet::fetch makes the
 * objects on first request and keeps them by name under a lock, so later fetches return the same
 * pointer.
 */
#include "ofxs_params.h"

#include <cstring>

#include "ofxs_exceptions.h"
#include "ofxs_suites.h"

namespace OFX {
namespace {
// Asks for the suite on each call instead of keeping a reference, because the load and unload
// actions fetch and release the suites.
const OfxParameterSuiteV1& suite() { return Private::parameterSuite(); }
}  // namespace

// Keeps the type pointer without copying the text, so it must outlive the object. The subclasses
// below pass the kOfxParamType constants, which do.
Param::Param(std::string name, const char* type, OfxParamHandle handle, OfxPropertySetHandle props)
    : handle_(handle), props_(props), name_(std::move(name)), type_(type) {}

std::string Param::getLabel() const { return props_.propGetString(kOfxPropLabel); }
bool Param::getIsEnable() const { return props_.propGetInt(kOfxParamPropEnabled) != 0; }
void Param::setEnabled(bool enabled) { props_.propSetInt(kOfxParamPropEnabled, enabled ? 1 : 0); }
bool Param::getIsSecret() const { return props_.propGetInt(kOfxParamPropSecret) != 0; }
void Param::setIsSecret(bool secret) { props_.propSetInt(kOfxParamPropSecret, secret ? 1 : 0); }

int ValueParam::getNumKeys() const {
  unsigned int n = 0;
  throwSuiteStatusException(suite().paramGetNumKeys(handle_, &n));
  return static_cast<int>(n);
}

double ValueParam::getKeyTime(int nthKey) const {
  // Must come before the cast: -1 would turn into 4294967295 with a 32-bit unsigned int and reach
  // the host as a huge index. An index past the last key is left to the host, whose failing status
  // then throws.
  if (nthKey < 0) throw Exception::Suite(kOfxStatErrBadIndex);
  OfxTime t = 0;
  throwSuiteStatusException(suite().paramGetKeyTime(handle_, static_cast<unsigned int>(nthKey), &t));
  return t;
}

int ValueParam::getKeyIndex(double time, int direction) const {
  int index = -1;
  const OfxStatus s = suite().paramGetKeyIndex(handle_, time, direction, &index);
  // Here kOfxStatFailed is an ordinary answer, so it has to be handled before the general check,
  // which would turn it into an exception. Other failures, such as a bad handle, still throw.
  if (s == kOfxStatFailed) return -1;  // no key there
  throwSuiteStatusException(s);
  return index;
}

void ValueParam::deleteKeyAtTime(double time) { throwSuiteStatusException(suite().paramDeleteKey(handle_, time)); }
void ValueParam::deleteAllKeys() { throwSuiteStatusException(suite().paramDeleteAllKeys(handle_)); }
bool ValueParam::getIsAnimating() const { return props_.propGetInt(kOfxParamPropIsAnimating, 0, false) != 0; }

DoubleParam::DoubleParam(std::string name, OfxParamHandle handle, OfxPropertySetHandle props)
    : ValueParam(std::move(name), kOfxParamTypeDouble, handle, props) {}
double DoubleParam::getValue() const {
  double v = 0;
  // The host writes through an untyped argument, so v has to be a double; a float here would be
  // overrun.
  throwSuiteStatusException(suite().paramGetValue(handle_, &v));
  return v;
}
double DoubleParam::getValueAtTime(double time) const {
  double v = 0;
  throwSuiteStatusException(suite().paramGetValueAtTime(handle_, time, &v));
  return v;
}
void DoubleParam::setValue(double value) { throwSuiteStatusException(suite().paramSetValue(handle_, value)); }
void DoubleParam::setValueAtTime(double time, double value) {
  throwSuiteStatusException(suite().paramSetValueAtTime(handle_, time, value));
}

Double2DParam::Double2DParam(std::string name, OfxParamHandle handle, OfxPropertySetHandle props)
    : ValueParam(std::move(name), kOfxParamTypeDouble2D, handle, props) {}
void Double2DParam::getValue(double& x, double& y) const {
  // Both outputs get a defined value before the host is called, so a caller that catches the
  // exception does not read uninitialised variables. Its earlier values are lost even when the
  // call fails.
  x = y = 0;
  throwSuiteStatusException(suite().paramGetValue(handle_, &x, &y));
}
void Double2DParam::getValueAtTime(double time, double& x, double& y) const {
  x = y = 0;
  throwSuiteStatusException(suite().paramGetValueAtTime(handle_, time, &x, &y));
}
// Goes through the two-reference overload, so errors behave the same; on an exception no point is
// returned.
OfxPointD Double2DParam::getValue() const {
  OfxPointD p{0, 0};
  getValue(p.x, p.y);
  return p;
}
OfxPointD Double2DParam::getValueAtTime(double time) const {
  OfxPointD p{0, 0};
  getValueAtTime(time, p.x, p.y);
  return p;
}
void Double2DParam::setValue(double x, double y) { throwSuiteStatusException(suite().paramSetValue(handle_, x, y)); }
void Double2DParam::setValueAtTime(double time, double x, double y) {
  throwSuiteStatusException(suite().paramSetValueAtTime(handle_, time, x, y));
}

IntParam::IntParam(std::string name, OfxParamHandle handle, OfxPropertySetHandle props)
    : ValueParam(std::move(name), kOfxParamTypeInteger, handle, props) {}
int IntParam::getValue() const {
  int v = 0;
  throwSuiteStatusException(suite().paramGetValue(handle_, &v));
  return v;
}
int IntParam::getValueAtTime(double time) const {
  int v = 0;
  throwSuiteStatusException(suite().paramGetValueAtTime(handle_, time, &v));
  return v;
}
void IntParam::setValue(int value) { throwSuiteStatusException(suite().paramSetValue(handle_, value)); }
void IntParam::setValueAtTime(double time, int value) {
  throwSuiteStatusException(suite().paramSetValueAtTime(handle_, time, value));
}

BooleanParam::BooleanParam(std::string name, OfxParamHandle handle, OfxPropertySetHandle props)
    : ValueParam(std::move(name), kOfxParamTypeBoolean, handle, props) {}
bool BooleanParam::getValue() const {
  // OFX booleans are ints at the suite boundary. Passing the address of a bool would let the host
  // write four bytes into one, so an int receives the value and any non-zero number counts as
  // true.
  int v = 0;
  throwSuiteStatusException(suite().paramGetValue(handle_, &v));
  return v != 0;
}
bool BooleanParam::getValueAtTime(double time) const {
  int v = 0;
  throwSuiteStatusException(suite().paramGetValueAtTime(handle_, time, &v));
  return v != 0;
}
void BooleanParam::setValue(bool value) { throwSuiteStatusException(suite().paramSetValue(handle_, value ? 1 : 0)); }
void BooleanParam::setValueAtTime(double time, bool value) {
  throwSuiteStatusException(suite().paramSetValueAtTime(handle_, time, value ? 1 : 0));
}

ChoiceParam::ChoiceParam(std::string name, OfxParamHandle handle, OfxPropertySetHandle props)
    : ValueParam(std::move(name), kOfxParamTypeChoice, handle, props) {}
int ChoiceParam::getValue() const {
  int v = 0;
  throwSuiteStatusException(suite().paramGetValue(handle_, &v));
  return v;
}
int ChoiceParam::getValueAtTime(double time) const {
  int v = 0;
  throwSuiteStatusException(suite().paramGetValueAtTime(handle_, time, &v));
  return v;
}
void ChoiceParam::setValue(int index) { throwSuiteStatusException(suite().paramSetValue(handle_, index)); }
void ChoiceParam::setValueAtTime(double time, int index) {
  throwSuiteStatusException(suite().paramSetValueAtTime(handle_, time, index));
}
// The options are the elements of one string property, so its dimension is their number. With
// three options, getOption takes the indices 0, 1 and 2, the same numbers that getValue and
// setValue use.
int ChoiceParam::getNOptions() const { return props_.propGetDimension(kOfxParamPropChoiceOption); }
std::string ChoiceParam::getOption(int index) const { return props_.propGetString(kOfxParamPropChoiceOption, index); }

RGBParam::RGBParam(std::string name, OfxParamHandle handle, OfxPropertySetHandle props)
    : ValueParam(std::move(name), kOfxParamTypeRGB, handle, props) {}
void RGBParam::getValue(double& r, double& g, double& b) const {
  r = g = b = 0;
  throwSuiteStatusException(suite().paramGetValue(handle_, &r, &g, &b));
}
void RGBParam::getValueAtTime(double time, double& r, double& g, double& b) const {
  r = g = b = 0;
  throwSuiteStatusException(suite().paramGetValueAtTime(handle_, time, &r, &g, &b));
}
void RGBParam::setValue(double r, double g, double b) {
  throwSuiteStatusException(suite().paramSetValue(handle_, r, g, b));
}
void RGBParam::setValueAtTime(double time, double r, double g, double b) {
  throwSuiteStatusException(suite().paramSetValueAtTime(handle_, time, r, g, b));
}

StringParam::StringParam(std::string name, OfxParamHandle handle, OfxPropertySetHandle props)
    : ValueParam(std::move(name), kOfxParamTypeString, handle, props) {}
std::string StringParam::getValue() const {
  const char* v = nullptr;
  throwSuiteStatusException(suite().paramGetValue(handle_, &v));
  // Copies the text at once, so the caller does not depend on how long the host keeps its buffer.
  // A null pointer from the host becomes an empty string, since building a std::string from null
  // is undefined.
  return v ? std::string(v) : std::string();
}
std::string StringParam::getValueAtTime(double time) const {
  const char* v = nullptr;
  throwSuiteStatusException(suite().paramGetValueAtTime(handle_, time, &v));
  return v ? std::string(v) : std::string();
}
void StringParam::setValue(const std::string& value) {
  // The host gets a C string, so it sees the text only up to the first NUL character. The pointer
  // is good only while value lives and is unchanged.
  throwSuiteStatusException(suite().paramSetValue(handle_, value.c_str()));
}
void StringParam::setValueAtTime(double time, const std::string& value) {
  throwSuiteStatusException(suite().paramSetValueAtTime(handle_, time, value.c_str()));
}

PushButtonParam::PushButtonParam(std::string name, OfxParamHandle handle, OfxPropertySetHandle props)
    : Param(std::move(name), kOfxParamTypePushButton, handle, props) {}
GroupParam::GroupParam(std::string name, OfxParamHandle handle, OfxPropertySetHandle props)
    : Param(std::move(name), kOfxParamTypeGroup, handle, props) {}
PageParam::PageParam(std::string name, OfxParamHandle handle, OfxPropertySetHandle props)
    : Param(std::move(name), kOfxParamTypePage, handle, props) {}

// Destroys the fetched parameter objects along with the map, so pointers obtained from the fetch
// methods dangle from here on.
ParamSet::~ParamSet() = default;

// Asks the host directly and neither looks in params_ nor adds to it. Any failure counts as
// absence, so this can test for an optional parameter without catching exceptions; it says nothing
// about the parameter's type.
bool ParamSet::paramExists(const std::string& name) const {
  if (!paramSet_) return false;
  OfxParamHandle handle = nullptr;
  OfxPropertySetHandle props = nullptr;
  return suite().paramGetHandle(paramSet_, name.c_str(), &handle, &props) == kOfxStatOK && handle;
}

template <typename T>
T* ParamSet::fetch(const std::string& name, const char* type) {
  // Held through the host calls as well as the map access. Two threads asking for a new name at
  // once therefore get one object: the second waits and then finds the entry.
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = params_.find(name);
  if (it != params_.end()) {
    // This check is what makes the static_cast below valid, since T and type come as a fixed pair
    // from the fetch wrappers. After fetchIntParam("gain"), for example, fetchDoubleParam("gain")
    // throws here instead of returning an IntParam as a DoubleParam.
    if (std::strcmp(it->second->getType(), type) != 0)
      throw Exception::TypeRequest("parameter \"" + name + "\" is a " + it->second->getType());
    return static_cast<T*>(it->second.get());
  }
  if (!paramSet_) throw Exception::Suite(kOfxStatErrBadHandle, "parameter set not available");
  OfxParamHandle handle = nullptr;
  OfxPropertySetHandle props = nullptr;
  const OfxStatus s = suite().paramGetHandle(paramSet_, name.c_str(), &handle, &props);
  // An OK status with a null handle is still a failure, and is reported as kOfxStatErrUnknown
  // because passing on kOfxStatOK would make no sense in an exception. Otherwise the host's own
  // status is kept.
  if (s != kOfxStatOK || !handle || !props) {
    throw Exception::Suite(s == kOfxStatOK ? kOfxStatErrUnknown : s, "parameter \"" + name + "\" unknown to host");
  }
  // The host's declared type is compared before anything is built or stored. A mismatch leaves the
  // map as it was, so a later fetch with the right type still works.
  const std::string actual = PropertySet(props).propGetString(kOfxParamPropType);
  if (actual != type) throw Exception::TypeRequest("parameter \"" + name + "\" is a " + actual);
  auto param = std::make_unique<T>(name, handle, props);
  // Taken before the move, which leaves param null. The object itself stays at the same address
  // when the map takes ownership.
  T* result = param.get();
  params_[name] = std::move(param);
  return result;
}

DoubleParam* ParamSet::fetchDoubleParam(const std::string& name) { return fetch<DoubleParam>(name, kOfxParamTypeDouble); }
Double2DParam* ParamSet::fetchDouble2DParam(const std::string& name) {
  return fetch<Double2DParam>(name, kOfxParamTypeDouble2D);
}
IntParam* ParamSet::fetchIntParam(const std::string& name) { return fetch<IntParam>(name, kOfxParamTypeInteger); }
BooleanParam* ParamSet::fetchBooleanParam(const std::string& name) {
  return fetch<BooleanParam>(name, kOfxParamTypeBoolean);
}
ChoiceParam* ParamSet::fetchChoiceParam(const std::string& name) { return fetch<ChoiceParam>(name, kOfxParamTypeChoice); }
RGBParam* ParamSet::fetchRGBParam(const std::string& name) { return fetch<RGBParam>(name, kOfxParamTypeRGB); }
StringParam* ParamSet::fetchStringParam(const std::string& name) { return fetch<StringParam>(name, kOfxParamTypeString); }
PushButtonParam* ParamSet::fetchPushButtonParam(const std::string& name) {
  return fetch<PushButtonParam>(name, kOfxParamTypePushButton);
}
GroupParam* ParamSet::fetchGroupParam(const std::string& name) { return fetch<GroupParam>(name, kOfxParamTypeGroup); }
PageParam* ParamSet::fetchPageParam(const std::string& name) { return fetch<PageParam>(name, kOfxParamTypePage); }

// Each successful begin needs its own endEditBlock. Nothing closes the block automatically, so a
// caller whose code may throw in between has to make sure that the end is still reached.
void ParamSet::beginEditBlock(const std::string& name) {
  throwSuiteStatusException(suite().paramEditBegin(paramSet_, name.c_str()));
}
void ParamSet::endEditBlock() { throwSuiteStatusException(suite().paramEditEnd(paramSet_)); }

}  // namespace OFX
