/*
 * Keeps the parameters of the test host's effects and serves them to a plug-in through the
 * parameter suite. A descriptor set grows through define, and instantiate copies it into an
 * instance set whose parameters start at their declared defaults. Tests change values with the
 * set's own setters, while the plug-in's calls resolve a handle and meet in readInto for reading
 * and write for changes, both under the set's lock. Numeric reads from either side go through
 * HostParam::valueAt, which applies the keyframes. Plug-in writes and edit blocks are recorded so
 * that a test can examine them afterwards.
 */
#include "host_params.h"

#include <cfloat>
#include <climits>
#include <cstdarg>
#include <cstring>

namespace ofxtest {

// The number of components also decides how many variadic arguments a get or set consumes. A
// string counts as one although its content lives in text, not value.
int HostParam::dimension() const {
  if (type == kOfxParamTypeDouble || type == kOfxParamTypeInteger || type == kOfxParamTypeBoolean ||
      type == kOfxParamTypeChoice || type == kOfxParamTypeString)
    return 1;
  if (type == kOfxParamTypeDouble2D || type == kOfxParamTypeInteger2D) return 2;
  if (type == kOfxParamTypeRGB || type == kOfxParamTypeDouble3D || type == kOfxParamTypeInteger3D) return 3;
  if (type == kOfxParamTypeRGBA) return 4;
  // Groups, pages and push buttons end up here, and holdsValue reports them as having no value.
  return 0;
}

bool HostParam::isInteger() const {
  // Booleans and choices count as integers: they travel as int through the variadic calls and step
  // between keys instead of blending.
  return type == kOfxParamTypeInteger || type == kOfxParamTypeBoolean || type == kOfxParamTypeChoice ||
         type == kOfxParamTypeInteger2D || type == kOfxParamTypeInteger3D;
}

bool HostParam::holdsValue() const { return dimension() > 0; }

// Takes no lock of its own; callers that share the set with other threads hold its lock already.
std::vector<double> HostParam::valueAt(double time) const {
  if (keys.empty()) return value;
  // Finds the first key at or after the time. With keys 1 at time 0 and 3 at time 10, time 12
  // finds none and holds 3, time -1 holds 1, and time 5 lies between the two.
  auto after = keys.lower_bound(time);
  if (after == keys.end()) return std::prev(after)->second;
  if (after->first == time || after == keys.begin()) return after->second;
  auto before = std::prev(after);
  // An integer parameter with those keys still gives 1 at time 9 and changes to 3 only at time 10.
  if (isInteger()) return before->second;  // stepped
  // The two times differ, since map keys are unique, so the division is never by zero. Time 5
  // gives f = 0.5 and the value 1 + (3 - 1) * 0.5 = 2.
  const double f = (time - before->first) / (after->first - before->first);
  std::vector<double> v(before->second.size());
  // Both keys must have the same number of components, as the size is taken from the earlier one.
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = before->second[i] + (after->second[i] - before->second[i]) * f;
  return v;
}

namespace {

// The properties a host publishes on a parameter descriptor of a kind.
void declareParamProps(PropertySet& p, const std::string& type, const std::string& name) {
  p.declareString(kOfxPropType, {kOfxTypeParameter});
  p.declareString(kOfxPropName, {name});
  p.declareString(kOfxPropLabel, {name});
  p.declareString(kOfxPropShortLabel, {name});
  p.declareString(kOfxPropLongLabel, {name});
  p.declareString(kOfxParamPropType, {type});
  p.declareInt(kOfxParamPropSecret, {0});
  p.declareInt(kOfxParamPropCanUndo, {1});
  p.declareString(kOfxParamPropHint, {""});
  p.declareString(kOfxParamPropScriptName, {name});
  p.declareString(kOfxParamPropParent, {""});
  p.declareInt(kOfxParamPropEnabled, {1});
  p.declarePointer(kOfxParamPropDataPtr, {nullptr});
  p.declareString(kOfxPropIcon, {"", ""});
  // From here each kind adds its own properties and returns, so the order matters: what is
  // declared further down exists only for the kinds that get that far.
  if (type == kOfxParamTypeGroup) {
    p.declareInt(kOfxParamPropGroupOpen, {1});
    return;
  }
  if (type == kOfxParamTypePage) {
    p.declareString(kOfxParamPropPageChild, {});
    return;
  }
  p.declarePointer(kOfxParamPropInteractV1, {nullptr});
  p.declareDouble(kOfxParamPropInteractSizeAspect, {1.0});
  p.declareInt(kOfxParamPropInteractMinimumSize, {10, 10});
  p.declareInt(kOfxParamPropInteractPreferedSize, {10, 10});
  // A push button can carry a custom interact but has no value, so it stops before the animation
  // and default properties.
  if (type == kOfxParamTypePushButton) return;

  const bool text = type == kOfxParamTypeString;
  // Strings are the one value kind that starts out as not animating.
  p.declareInt(kOfxParamPropAnimates, {text ? 0 : 1});
  p.declareInt(kOfxParamPropIsAnimating, {0});
  p.declareInt(kOfxParamPropIsAutoKeying, {0});
  p.declareInt(kOfxParamPropPersistant, {1});
  p.declareInt(kOfxParamPropEvaluateOnChange, {1});
  p.declareInt(kOfxParamPropPluginMayWrite, {0});
  p.declareString(kOfxParamPropCacheInvalidation, {kOfxParamInvalidateValueChange});

  if (text) {
    p.declareString(kOfxParamPropDefault, {""});
    p.declareString(kOfxParamPropStringMode, {kOfxParamStringIsSingleLine});
    p.declareInt(kOfxParamPropStringFilePathExists, {1});
    return;
  }
  if (type == kOfxParamTypeChoice) {
    // The default is an index into the options, which start empty and are filled in by the
    // plug-in.
    p.declareInt(kOfxParamPropDefault, {0});
    p.declareString(kOfxParamPropChoiceOption, {});
    return;
  }
  if (type == kOfxParamTypeBoolean) {
    p.declareInt(kOfxParamPropDefault, {0});
    return;
  }
  if (type == kOfxParamTypeRGB) {
    p.declareDouble(kOfxParamPropDefault, {0, 0, 0});
    return;
  }
  if (type == kOfxParamTypeInteger) {
    p.declareInt(kOfxParamPropDefault, {0});
    p.declareInt(kOfxParamPropMin, {INT_MIN});
    p.declareInt(kOfxParamPropMax, {INT_MAX});
    p.declareInt(kOfxParamPropDisplayMin, {INT_MIN});
    p.declareInt(kOfxParamPropDisplayMax, {INT_MAX});
    return;
  }
  // Only Double and Double2D reach this point, as knownType refuses the other kinds before any
  // properties are declared. Double2D needs two values for its default and each limit.
  const int n = type == kOfxParamTypeDouble2D ? 2 : 1;
  p.declareDouble(kOfxParamPropDefault, std::vector<double>(n, 0.0));
  p.declareDouble(kOfxParamPropMin, std::vector<double>(n, -DBL_MAX));
  p.declareDouble(kOfxParamPropMax, std::vector<double>(n, DBL_MAX));
  p.declareDouble(kOfxParamPropDisplayMin, std::vector<double>(n, -DBL_MAX));
  p.declareDouble(kOfxParamPropDisplayMax, std::vector<double>(n, DBL_MAX));
  p.declareDouble(kOfxParamPropIncrement, {1.0});
  p.declareInt(kOfxParamPropDigits, {2});
  p.declareString(kOfxParamPropDoubleType, {kOfxParamDoubleTypePlain});
  if (n == 1) {
    p.declareInt(kOfxParamPropShowTimeMarker, {0});
  } else {
    p.declareString(kOfxParamPropDimensionLabel, {"x", "y"});
  }
}

// This list is narrower than what dimension can handle: RGBA and the three-component Double3D, for
// example, are refused here.
bool knownType(const std::string& type) {
  static const char* kTypes[] = {kOfxParamTypeInteger, kOfxParamTypeDouble,    kOfxParamTypeBoolean,
                                 kOfxParamTypeChoice,  kOfxParamTypeRGB,       kOfxParamTypeDouble2D,
                                 kOfxParamTypeString,  kOfxParamTypePushButton, kOfxParamTypeGroup,
                                 kOfxParamTypePage};
  for (const char* t : kTypes)
    if (type == t) return true;
  return false;
}

}  // namespace

HostParamSet::HostParamSet() { props_.declareString(kOfxPluginPropParamPageOrder, {}); }

// The instance gets copies, so later changes to the descriptor do not reach it. Hooks and settings
// such as onPluginWrite and currentTime are not carried over.
std::unique_ptr<HostParamSet> HostParamSet::instantiate(const HostParamSet& descriptor) {
  auto set = std::make_unique<HostParamSet>();
  set->isInstance = true;
  set->props_ = descriptor.props_;
  for (const auto& d : descriptor.params_) {
    auto p = std::make_unique<HostParam>();
    p->name = d->name;
    p->type = d->type;
    p->props = d->props;
    // The copied properties still describe a descriptor, so the type is corrected for the
    // instance.
    p->props.setString(kOfxPropType, kOfxTypeParameterInstance);
    // A plain back pointer, through which the suite functions find the lock; the parameter must
    // not outlive its set.
    p->owner = set.get();
    const int n = p->props.dimension(kOfxParamPropDefault);
    if (p->type == kOfxParamTypeString) {
      p->text = p->props.getString(kOfxParamPropDefault);
    } else {
      // One value is taken per component of the default, so a Double2D with default (1, 2) starts
      // with two entries. Integer kinds declared theirs as int and must be read that way.
      for (int i = 0; i < n; ++i) {
        p->value.push_back(p->isInteger() ? p->props.getInt(kOfxParamPropDefault, i)
                                          : p->props.getDouble(kOfxParamPropDefault, i));
      }
    }
    set->params_.push_back(std::move(p));
  }
  return set;
}

HostParamSet* HostParamSet::from(OfxParamSetHandle handle) {
  // As with effects, the pointer is read to check the magic number, so it must be null or point at
  // live memory.
  auto* set = reinterpret_cast<HostParamSet*>(handle);
  return (set && set->magic_ == kMagic) ? set : nullptr;
}

// Must not take the lock: the setters call it while holding the mutex, and locking that again
// would deadlock.
HostParam* HostParamSet::find(const std::string& name) {
  for (auto& p : params_)
    if (p->name == name) return p.get();
  return nullptr;
}

// The caller holds the lock; paramDefine takes it. Names must be non-empty and unique within the
// set, and instances accept no new parameters.
OfxStatus HostParamSet::define(const char* type, const char* name, OfxPropertySetHandle* props) {
  if (!type || !name || !*name) return kOfxStatErrValue;
  if (isInstance) return kOfxStatErrUnsupported;
  if (!knownType(type)) return kOfxStatErrUnknown;
  if (find(name)) return kOfxStatErrExists;
  auto p = std::make_unique<HostParam>();
  p->name = name;
  p->type = type;
  declareParamProps(p->props, type, name);
  p->owner = this;
  // The handle survives the move below, because the parameter stays at its heap address. A null
  // props means the caller does not want it.
  if (props) *props = p->props.handle();
  params_.push_back(std::move(p));
  return kOfxStatOK;
}

void HostParamSet::setValue(const std::string& name, std::vector<double> values) {
  std::lock_guard<std::mutex> guard(lock);
  // Sets the unkeyed value only. If the parameter has keys, reads keep following them, whereas a
  // plain write by the plug-in adds a key. Neither a record nor a callback results, and an unknown
  // name is ignored.
  if (HostParam* p = find(name)) p->value = std::move(values);
}

void HostParamSet::setKey(const std::string& name, double time, std::vector<double> values) {
  std::lock_guard<std::mutex> guard(lock);
  if (HostParam* p = find(name)) {
    // A second key at the same time replaces the first. The flag below keeps the property in step
    // with the key list.
    p->keys[time] = std::move(values);
    p->props.setInt(kOfxParamPropIsAnimating, 1);
  }
}

void HostParamSet::setText(const std::string& name, const std::string& text) {
  std::lock_guard<std::mutex> guard(lock);
  if (HostParam* p = find(name)) p->text = text;
}

std::vector<double> HostParamSet::valueAt(const std::string& name, double time) {
  std::lock_guard<std::mutex> guard(lock);
  HostParam* p = find(name);
  // An unknown name gives an empty vector, which a test can tell apart from a value.
  return p ? p->valueAt(time) : std::vector<double>{};
}

std::vector<ParamWrite> HostParamSet::writes() {
  std::lock_guard<std::mutex> guard(lock);
  // Returns a copy, so the caller can go through it while the plug-in keeps writing.
  return writes_;
}

std::vector<std::string> HostParamSet::editBlocks() {
  std::lock_guard<std::mutex> guard(lock);
  return editLog_;
}

int HostParamSet::openEditBlocks() {
  std::lock_guard<std::mutex> guard(lock);
  return static_cast<int>(openBlocks_.size());
}

void HostParamSet::clearRecords() {
  std::lock_guard<std::mutex> guard(lock);
  // Only the history is cleared. Blocks that are still open stay open, so a later paramEditEnd
  // still finds them.
  writes_.clear();
  editLog_.clear();
}

namespace {

HostParam* paramFrom(OfxParamHandle handle) {
  auto* p = reinterpret_cast<HostParam*>(handle);
  // A null handle or one of another kind gives null, which the callers report as
  // kOfxStatErrBadHandle.
  return (p && p->magic == HostParam::kMagic) ? p : nullptr;
}

HostParamSet* ownerOf(const HostParam* p) { return p->owner; }

OfxStatus paramDefine(OfxParamSetHandle set, const char* type, const char* name, OfxPropertySetHandle* props) {
  HostParamSet* s = HostParamSet::from(set);
  if (!s) return kOfxStatErrBadHandle;
  // Held across the whole of define, so the check for an existing name and the insertion cannot be
  // split by another thread.
  std::lock_guard<std::mutex> guard(s->lock);
  return s->define(type, name, props);
}

OfxStatus paramGetHandle(OfxParamSetHandle set, const char* name, OfxParamHandle* param, OfxPropertySetHandle* props) {
  HostParamSet* s = HostParamSet::from(set);
  if (!s) return kOfxStatErrBadHandle;
  if (!name || !param) return kOfxStatErrValue;
  // Works on descriptors as well as instances, unlike clipGetHandle.
  HostParam* p = s->find(name);
  if (!p) return kOfxStatErrUnknown;
  *param = reinterpret_cast<OfxParamHandle>(p);
  if (props) *props = p->props.handle();
  return kOfxStatOK;
}

OfxStatus paramSetGetPropertySet(OfxParamSetHandle set, OfxPropertySetHandle* props) {
  HostParamSet* s = HostParamSet::from(set);
  if (!s) return kOfxStatErrBadHandle;
  if (!props) return kOfxStatErrValue;
  *props = s->props().handle();
  return kOfxStatOK;
}

OfxStatus paramGetPropertySet(OfxParamHandle param, OfxPropertySetHandle* props) {
  HostParam* p = paramFrom(param);
  if (!p) return kOfxStatErrBadHandle;
  if (!props) return kOfxStatErrValue;
  *props = p->props.handle();
  return kOfxStatOK;
}

// Shared by both getters. The caller starts and ends the va_list, and the arguments after the
// handle must be one output pointer per component.
OfxStatus readInto(HostParam* p, HostParamSet* s, bool atTime, double time, va_list args) {
  if (!s) return kOfxStatErrBadHandle;
  std::lock_guard<std::mutex> guard(s->lock);
  if (p->type == kOfxParamTypeString) {
    // The plug-in gets a pointer into the parameter's own text, valid only until that text is next
    // changed.
    const char** out = va_arg(args, const char**);
    if (!out) return kOfxStatErrValue;
    *out = p->text.c_str();
    return kOfxStatOK;
  }
  if (!p->holdsValue()) return kOfxStatErrUnsupported;
  const std::vector<double> v = atTime ? p->valueAt(time) : p->valueAt(s->currentTime);
  for (int i = 0; i < p->dimension(); ++i) {
    // A test may set fewer values than the kind has components; the missing ones read as 0.
    const double x = i < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(i)] : 0.0;
    if (p->isInteger()) {
      // The pointer type must match what the plug-in passes: int* for integer kinds, double* for
      // the rest, so an RGB takes three double*. If a later pointer is null, the earlier
      // components have already been written.
      int* out = va_arg(args, int*);
      if (!out) return kOfxStatErrValue;
      *out = static_cast<int>(x);
    } else {
      double* out = va_arg(args, double*);
      if (!out) return kOfxStatErrValue;
      *out = x;
    }
  }
  return kOfxStatOK;
}

OfxStatus paramGetValue(OfxParamHandle param, ...) {
  HostParam* p = paramFrom(param);
  if (!p) return kOfxStatErrBadHandle;
  va_list args;
  va_start(args, param);
  // The 0 is not used: with atTime false, readInto evaluates at the set's currentTime.
  const OfxStatus s = readInto(p, ownerOf(p), false, 0, args);
  va_end(args);
  return s;
}

OfxStatus paramGetValueAtTime(OfxParamHandle param, OfxTime time, ...) {
  HostParam* p = paramFrom(param);
  if (!p) return kOfxStatErrBadHandle;
  va_list args;
  va_start(args, time);
  const OfxStatus s = readInto(p, ownerOf(p), true, time, args);
  va_end(args);
  return s;
}

// Always refused, without touching the output arguments.
OfxStatus paramGetDerivative(OfxParamHandle, OfxTime, ...) { return kOfxStatErrUnsupported; }
OfxStatus paramGetIntegral(OfxParamHandle, OfxTime, OfxTime, ...) { return kOfxStatErrUnsupported; }

OfxStatus write(HostParam* p, bool atTime, double time, va_list args) {
  HostParamSet* s = ownerOf(p);
  if (!s) return kOfxStatErrBadHandle;
  {
    std::lock_guard<std::mutex> guard(s->lock);
    ParamWrite w;
    w.name = p->name;
    // Nested blocks form a stack, so the write is credited to the innermost one, or to an empty
    // name when none is open.
    w.editBlock = s->openBlocks_.empty() ? std::string() : s->openBlocks_.back();
    if (p->type == kOfxParamTypeString) {
      const char* text = va_arg(args, const char*);
      // Failing here or on a kind without a value returns before the record is added, so only
      // writes that took effect are listed.
      if (!text) return kOfxStatErrValue;
      // Strings have no keys: even a set at a time replaces the one text, and the time appears
      // only in the record.
      p->text = w.text = text;
    } else {
      if (!p->holdsValue()) return kOfxStatErrUnsupported;
      std::vector<double> v;
      for (int i = 0; i < p->dimension(); ++i)
        v.push_back(p->isInteger() ? static_cast<double>(va_arg(args, int)) : va_arg(args, double));
      w.values = v;
      // A plain set on a keyed parameter keys the current time, as hosts do.
      if (!atTime && !p->keys.empty()) {
        // Changing the arguments themselves makes the record below show the key that was really
        // written. With a key at 0 and currentTime 10, a plain set adds a key at 10.
        atTime = true;
        time = s->currentTime;
      }
      if (atTime) {
        p->keys[time] = v;
        p->props.setInt(kOfxParamPropIsAnimating, 1);
      } else {
        p->value = v;
      }
    }
    w.atTime = atTime;
    w.time = time;
    s->writes_.push_back(w);
  }
  // Called without the lock, so the callback can read the set through methods such as valueAt,
  // which would deadlock otherwise.
  if (s->onPluginWrite) s->onPluginWrite(p->name);
  return kOfxStatOK;
}

OfxStatus paramSetValue(OfxParamHandle param, ...) {
  HostParam* p = paramFrom(param);
  if (!p) return kOfxStatErrBadHandle;
  va_list args;
  va_start(args, param);
  const OfxStatus s = write(p, false, 0, args);
  va_end(args);
  return s;
}

OfxStatus paramSetValueAtTime(OfxParamHandle param, OfxTime time, ...) {
  HostParam* p = paramFrom(param);
  if (!p) return kOfxStatErrBadHandle;
  va_list args;
  va_start(args, time);
  const OfxStatus s = write(p, true, time, args);
  va_end(args);
  return s;
}

// Checks the handle and runs f under the set's lock, so f must not call anything that takes that
// lock again.
template <typename F>
OfxStatus withKeys(OfxParamHandle param, F&& f) {
  HostParam* p = paramFrom(param);
  if (!p) return kOfxStatErrBadHandle;
  HostParamSet* s = ownerOf(p);
  if (!s) return kOfxStatErrBadHandle;
  std::lock_guard<std::mutex> guard(s->lock);
  return f(*p);
}

OfxStatus paramGetNumKeys(OfxParamHandle param, unsigned int* n) {
  return withKeys(param, [&](HostParam& p) {
    if (!n) return kOfxStatErrValue;
    *n = static_cast<unsigned int>(p.keys.size());
    return kOfxStatOK;
  });
}

OfxStatus paramGetKeyTime(OfxParamHandle param, unsigned int nth, OfxTime* time) {
  return withKeys(param, [&](HostParam& p) {
    if (!time) return kOfxStatErrValue;
    // The index starts at 0 and follows time order, because the map is sorted: with keys at 0 and
    // 10, index 1 is time 10 and index 2 is an error.
    if (nth >= p.keys.size()) return kOfxStatErrBadIndex;
    *time = std::next(p.keys.begin(), nth)->first;
    return kOfxStatOK;
  });
}

OfxStatus paramGetKeyIndex(OfxParamHandle param, OfxTime time, int direction, int* index) {
  return withKeys(param, [&](HostParam& p) {
    if (!index) return kOfxStatErrValue;
    *index = -1;
    int i = 0;
    // Stays -1 until a key matches, which also makes it the marker for the first hit in the
    // forward search.
    int found = -1;
    for (const auto& key : p.keys) {
      // With keys at 0, 10 and 20 and time 10, direction 0 gives index 1, a positive one gives 2
      // and a negative one gives 0. The forward case keeps the first later key, while the backward
      // case overwrites until the last earlier one remains.
      if (direction == 0 && key.first == time) found = i;
      if (direction > 0 && key.first > time && found < 0) found = i;
      if (direction < 0 && key.first < time) found = i;
      ++i;
    }
    // The caller's index is already -1 here, so a failed search leaves a defined result.
    if (found < 0) return kOfxStatFailed;
    *index = found;
    return kOfxStatOK;
  });
}

OfxStatus paramDeleteKey(OfxParamHandle param, OfxTime time) {
  return withKeys(param, [&](HostParam& p) {
    // The time must equal the key's exactly. Once the last key is gone, reads return to the
    // unkeyed value, not to that of the deleted key.
    if (p.keys.erase(time) == 0) return kOfxStatErrBadIndex;
    if (p.keys.empty()) p.props.setInt(kOfxParamPropIsAnimating, 0);
    return kOfxStatOK;
  });
}

OfxStatus paramDeleteAllKeys(OfxParamHandle param) {
  return withKeys(param, [&](HostParam& p) {
    // Here the first key's value is kept as the unkeyed one, unlike when the keys are deleted one
    // by one.
    if (!p.keys.empty()) p.value = p.keys.begin()->second;
    p.keys.clear();
    p.props.setInt(kOfxParamPropIsAnimating, 0);
    return kOfxStatOK;
  });
}

OfxStatus paramCopy(OfxParamHandle, OfxParamHandle, OfxTime, OfxRangeD*) { return kOfxStatErrUnsupported; }

OfxStatus paramEditBegin(OfxParamSetHandle set, const char* name) {
  HostParamSet* s = HostParamSet::from(set);
  if (!s) return kOfxStatErrBadHandle;
  std::lock_guard<std::mutex> guard(s->lock);
  // A test can set this answer to play a host that refuses edit blocks; nothing is opened or
  // logged then.
  if (s->editBlockAnswer != kOfxStatOK) return s->editBlockAnswer;
  const std::string label = name ? name : "";
  s->openBlocks_.push_back(label);
  // A block "A" with "B" nested inside is logged as begin:A, begin:B, end, end.
  s->editLog_.push_back("begin:" + label);
  return kOfxStatOK;
}

OfxStatus paramEditEnd(OfxParamSetHandle set) {
  HostParamSet* s = HostParamSet::from(set);
  if (!s) return kOfxStatErrBadHandle;
  std::lock_guard<std::mutex> guard(s->lock);
  if (s->editBlockAnswer != kOfxStatOK) return s->editBlockAnswer;
  // An end without a matching begin is an error and leaves no entry in the log.
  if (s->openBlocks_.empty()) return kOfxStatFailed;
  s->openBlocks_.pop_back();
  s->editLog_.push_back("end");
  return kOfxStatOK;
}

// Filled by position, so the order must follow the members of OfxParameterSuiteV1.
const OfxParameterSuiteV1 kSuite = {paramDefine,        paramGetHandle,     paramSetGetPropertySet, paramGetPropertySet,
                                    paramGetValue,      paramGetValueAtTime, paramGetDerivative,   paramGetIntegral,
                                    paramSetValue,      paramSetValueAtTime, paramGetNumKeys,      paramGetKeyTime,
                                    paramGetKeyIndex,   paramDeleteKey,     paramDeleteAllKeys,     paramCopy,
                                    paramEditBegin,     paramEditEnd};

}  // namespace

const OfxParameterSuiteV1* parameterSuite() { return &kSuite; }

}  // namespace ofxtest
