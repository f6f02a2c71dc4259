/*
 * Stores named, typed lists of values and exposes them to a plug-in through a table of C
 * functions. A suite call turns its handle back into a PropertySet, then goes through set, get,
 * reset or dimensionOf, which check their arguments and answer with a status code. Host code uses
 * the typed setters and getters instead, which report no errors: the setters create or retype a
 * property, the getters fall back to zero, null or empty. Both routes work on the same map under
 * lock_, so a write from one side is visible to the other. The declare functions also record the
 * defaults that reset brings back.
 */
#include "host_properties.h"

namespace ofxtest {

// Counts only the list that matches the current type; values left in another list after a type
// change are ignored.
int Property::dimension() const {
  switch (type) {
    case PropType::Int: return static_cast<int>(ints.size());
    case PropType::Double: return static_cast<int>(doubles.size());
    case PropType::String: return static_cast<int>(strings.size());
    case PropType::Pointer: return static_cast<int>(pointers.size());
  }
  return 0;
}

// Only the strict flag and the properties are copied. The mutex cannot be copied, so the new set
// gets its own, and magic_ takes its usual initial value.
PropertySet::PropertySet(const PropertySet& other) : strict_(other.strict_) {
  std::lock_guard<std::mutex> guard(other.lock_);
  props_ = other.props_;
}

PropertySet& PropertySet::operator=(const PropertySet& other) {
  if (this == &other) return *this;
  // The copy is taken under the other set's lock and installed under this one's, so the two locks
  // are never held together. Two threads assigning a to b and b to a therefore cannot deadlock.
  std::map<std::string, Property> copy;
  {
    std::lock_guard<std::mutex> guard(other.lock_);
    copy = other.props_;
  }
  std::lock_guard<std::mutex> guard(lock_);
  strict_ = other.strict_;
  props_ = std::move(copy);
  return *this;
}

// Recognises a set by the marker in magic_. The marker is read through the pointer, so a handle
// that is not null must point to readable memory.
PropertySet* PropertySet::from(OfxPropertySetHandle handle) {
  auto* set = reinterpret_cast<PropertySet*>(handle);
  return (set && set->magic_ == kMagic) ? set : nullptr;
}

void PropertySet::declareInt(const std::string& name, std::vector<int> values) {
  std::lock_guard<std::mutex> guard(lock_);
  Property& p = props_[name];
  // Declaring a name again starts from a blank property, so no values or defaults of an earlier
  // type survive.
  p = Property{};
  p.type = PropType::Int;
  // The assignment runs right to left: the defaults take over the argument's storage, then the
  // current values are copied from them.
  p.ints = p.defaultInts = std::move(values);
}
void PropertySet::declareDouble(const std::string& name, std::vector<double> values) {
  std::lock_guard<std::mutex> guard(lock_);
  Property& p = props_[name];
  p = Property{};
  p.type = PropType::Double;
  p.doubles = p.defaultDoubles = std::move(values);
}
void PropertySet::declareString(const std::string& name, std::vector<std::string> values) {
  std::lock_guard<std::mutex> guard(lock_);
  Property& p = props_[name];
  p = Property{};
  p.type = PropType::String;
  p.strings = p.defaultStrings = std::move(values);
}
void PropertySet::declarePointer(const std::string& name, std::vector<void*> values) {
  std::lock_guard<std::mutex> guard(lock_);
  Property& p = props_[name];
  p = Property{};
  p.type = PropType::Pointer;
  p.pointers = p.defaultPointers = std::move(values);
}
// Removing an absent name does nothing. Once a name is gone, a strict set answers
// kOfxStatErrUnknown when the suite asks for it.
void PropertySet::remove(const std::string& name) {
  std::lock_guard<std::mutex> guard(lock_);
  props_.erase(name);
}

// The caller must already hold lock_, which is not recursive, so it is not taken here. An existing
// property comes back with its own type, whatever type was asked for; callers compare or overwrite
// it themselves. Null means that the set is strict and the request came from the suite.
Property* PropertySet::findOrCreate(const std::string& name, PropType type, bool host) {
  auto it = props_.find(name);
  if (it != props_.end()) return &it->second;
  if (strict_ && !host) return nullptr;
  Property& p = props_[name];
  p.type = type;
  return &p;
}

namespace {
// Writing past the end grows the list and fills the gap with zero, null or empty values: index 2
// on {5} with value 7 gives {5, 0, 7}. The index must not be negative, because the cast would turn
// it into a huge size.
template <typename T>
void put(std::vector<T>& values, int index, T value) {
  if (static_cast<std::size_t>(index) >= values.size()) values.resize(static_cast<std::size_t>(index) + 1);
  values[static_cast<std::size_t>(index)] = std::move(value);
}
// Reading never grows the list; an index outside it yields the fallback.
template <typename T>
T at(const std::vector<T>& values, int index, T fallback) {
  return (index >= 0 && static_cast<std::size_t>(index) < values.size()) ? values[static_cast<std::size_t>(index)]
                                                                        : fallback;
}
}  // namespace

void PropertySet::setInt(const std::string& name, int value, int index) {
  std::lock_guard<std::mutex> guard(lock_);
  Property* p = findOrCreate(name, PropType::Int, true);
  // Host code may change the type of an existing property. Later suite calls must then use the new
  // type, or they get kOfxStatErrValue.
  p->type = PropType::Int;
  put(p->ints, index, value);
}
void PropertySet::setDouble(const std::string& name, double value, int index) {
  std::lock_guard<std::mutex> guard(lock_);
  Property* p = findOrCreate(name, PropType::Double, true);
  p->type = PropType::Double;
  put(p->doubles, index, value);
}
void PropertySet::setString(const std::string& name, const std::string& value, int index) {
  std::lock_guard<std::mutex> guard(lock_);
  Property* p = findOrCreate(name, PropType::String, true);
  p->type = PropType::String;
  put(p->strings, index, value);
}
void PropertySet::setPointer(const std::string& name, void* value, int index) {
  std::lock_guard<std::mutex> guard(lock_);
  Property* p = findOrCreate(name, PropType::Pointer, true);
  p->type = PropType::Pointer;
  put(p->pointers, index, value);
}
// Reads the integer list without checking the type, so a property that was only ever declared as
// double reads as 0 here.
int PropertySet::getInt(const std::string& name, int index) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = props_.find(name);
  return it == props_.end() ? 0 : at(it->second.ints, index, 0);
}
double PropertySet::getDouble(const std::string& name, int index) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = props_.find(name);
  return it == props_.end() ? 0.0 : at(it->second.doubles, index, 0.0);
}
std::string PropertySet::getString(const std::string& name, int index) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = props_.find(name);
  return it == props_.end() ? std::string() : at(it->second.strings, index, std::string());
}
void* PropertySet::getPointer(const std::string& name, int index) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = props_.find(name);
  // The template argument is spelled out because nullptr has its own type and would clash with
  // void* in deduction.
  return it == props_.end() ? nullptr : at<void*>(it->second.pointers, index, nullptr);
}
int PropertySet::dimension(const std::string& name) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = props_.find(name);
  return it == props_.end() ? 0 : it->second.dimension();
}
bool PropertySet::has(const std::string& name) const {
  std::lock_guard<std::mutex> guard(lock_);
  return props_.count(name) != 0;
}
// Returns a copy, so the caller can walk it after the lock is released.
std::vector<std::string> PropertySet::strings(const std::string& name) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = props_.find(name);
  return it == props_.end() ? std::vector<std::string>{} : it->second.strings;
}

// The value pointer must address an object of the type's C form: int, double, const char* or
// void*. A negative index is refused, but one past the end extends the property, so a plug-in can
// build up a list one index at a time.
OfxStatus PropertySet::set(const char* name, PropType type, int index, const void* value) {
  if (!name || index < 0) return name ? kOfxStatErrBadIndex : kOfxStatErrUnknown;
  std::lock_guard<std::mutex> guard(lock_);
  Property* p = findOrCreate(name, type, false);
  if (!p) return kOfxStatErrUnknown;
  // Unlike the host setters, the suite cannot change a property's type.
  if (p->type != type) return kOfxStatErrValue;
  switch (type) {
    case PropType::Int: put(p->ints, index, *static_cast<const int*>(value)); break;
    case PropType::Double: put(p->doubles, index, *static_cast<const double*>(value)); break;
    case PropType::String: {
      const char* text = *static_cast<const char* const*>(value);
      if (!text) return kOfxStatErrValue;
      // The characters are copied, so the plug-in may release its own buffer after the call.
      put(p->strings, index, std::string(text));
      break;
    }
    case PropType::Pointer: put(p->pointers, index, *static_cast<void* const*>(value)); break;
  }
  return kOfxStatOK;
}

// Unlike set, get refuses an index at or past the dimension: with three values, 0 to 2 are valid
// and 3 gives kOfxStatErrBadIndex. The output is written only on success.
OfxStatus PropertySet::get(const char* name, PropType type, int index, void* value) {
  if (!name || !value) return kOfxStatErrValue;
  std::lock_guard<std::mutex> guard(lock_);
  auto it = props_.find(name);
  if (it == props_.end()) return kOfxStatErrUnknown;
  Property& p = it->second;
  if (p.type != type) return kOfxStatErrValue;
  if (index < 0 || index >= p.dimension()) return kOfxStatErrBadIndex;
  const auto i = static_cast<std::size_t>(index);
  switch (type) {
    case PropType::Int: *static_cast<int*>(value) = p.ints[i]; break;
    case PropType::Double: *static_cast<double*>(value) = p.doubles[i]; break;
    // The text stays valid until the property changes, as the standard allows.
    case PropType::String: *static_cast<char**>(value) = const_cast<char*>(p.strings[i].c_str()); break;
    case PropType::Pointer: *static_cast<void**>(value) = p.pointers[i]; break;
  }
  return kOfxStatOK;
}

OfxStatus PropertySet::reset(const char* name) {
  if (!name) return kOfxStatErrUnknown;
  std::lock_guard<std::mutex> guard(lock_);
  auto it = props_.find(name);
  if (it == props_.end()) return kOfxStatErrUnknown;
  Property& p = it->second;
  // All four lists are restored without looking at the type. A property that was created by a
  // setter and never declared has empty defaults, so it stays in the set with dimension 0.
  p.ints = p.defaultInts;
  p.doubles = p.defaultDoubles;
  p.strings = p.defaultStrings;
  p.pointers = p.defaultPointers;
  return kOfxStatOK;
}

OfxStatus PropertySet::dimensionOf(const char* name, int* count) {
  if (!name || !count) return kOfxStatErrValue;
  std::lock_guard<std::mutex> guard(lock_);
  auto it = props_.find(name);
  if (it == props_.end()) return kOfxStatErrUnknown;
  *count = it->second.dimension();
  return kOfxStatOK;
}

namespace {

// Passes the address of the local value, which lives until set returns. V must be exactly the type
// that set casts back to for T; for strings that is const char*, so set receives a pointer to the
// character pointer.
template <PropType T, typename V>
OfxStatus setOne(OfxPropertySetHandle h, const char* name, int index, V value) {
  PropertySet* set = PropertySet::from(h);
  return set ? set->set(name, T, index, &value) : kOfxStatErrBadHandle;
}

// Each element is a separate set call with its own locking, so another thread can see a partly
// written list. The first failure stops the loop and earlier elements stay written. The list is
// never shortened: writing two values to a property of three leaves the third as it was.
template <PropType T, typename V>
OfxStatus setMany(OfxPropertySetHandle h, const char* name, int count, const V* values) {
  PropertySet* set = PropertySet::from(h);
  if (!set) return kOfxStatErrBadHandle;
  if (count < 0 || (count > 0 && !values)) return kOfxStatErrValue;
  for (int i = 0; i < count; ++i) {
    const OfxStatus s = set->set(name, T, i, &values[i]);
    if (s != kOfxStatOK) return s;
  }
  return kOfxStatOK;
}

template <PropType T, typename V>
OfxStatus getOne(OfxPropertySetHandle h, const char* name, int index, V* value) {
  PropertySet* set = PropertySet::from(h);
  return set ? set->get(name, T, index, value) : kOfxStatErrBadHandle;
}

// Elements fetched before a failure stay in the caller's array: asking for three values of a
// property that has two fills two and returns kOfxStatErrBadIndex.
template <PropType T, typename V>
OfxStatus getMany(OfxPropertySetHandle h, const char* name, int count, V* values) {
  PropertySet* set = PropertySet::from(h);
  if (!set) return kOfxStatErrBadHandle;
  if (count < 0 || (count > 0 && !values)) return kOfxStatErrValue;
  for (int i = 0; i < count; ++i) {
    const OfxStatus s = set->get(name, T, i, &values[i]);
    if (s != kOfxStatOK) return s;
  }
  return kOfxStatOK;
}

// These wrappers give the templates plain C signatures for the table. Each names the property
// type, and the compiler deduces the value type from the last argument.
OfxStatus propSetPointer(OfxPropertySetHandle h, const char* n, int i, void* v) { return setOne<PropType::Pointer>(h, n, i, v); }
OfxStatus propSetString(OfxPropertySetHandle h, const char* n, int i, const char* v) { return setOne<PropType::String>(h, n, i, v); }
OfxStatus propSetDouble(OfxPropertySetHandle h, const char* n, int i, double v) { return setOne<PropType::Double>(h, n, i, v); }
OfxStatus propSetInt(OfxPropertySetHandle h, const char* n, int i, int v) { return setOne<PropType::Int>(h, n, i, v); }
OfxStatus propSetPointerN(OfxPropertySetHandle h, const char* n, int c, void* const* v) { return setMany<PropType::Pointer>(h, n, c, v); }
OfxStatus propSetStringN(OfxPropertySetHandle h, const char* n, int c, const char* const* v) { return setMany<PropType::String>(h, n, c, v); }
OfxStatus propSetDoubleN(OfxPropertySetHandle h, const char* n, int c, const double* v) { return setMany<PropType::Double>(h, n, c, v); }
OfxStatus propSetIntN(OfxPropertySetHandle h, const char* n, int c, const int* v) { return setMany<PropType::Int>(h, n, c, v); }
OfxStatus propGetPointer(OfxPropertySetHandle h, const char* n, int i, void** v) { return getOne<PropType::Pointer>(h, n, i, v); }
OfxStatus propGetString(OfxPropertySetHandle h, const char* n, int i, char** v) { return getOne<PropType::String>(h, n, i, v); }
OfxStatus propGetDouble(OfxPropertySetHandle h, const char* n, int i, double* v) { return getOne<PropType::Double>(h, n, i, v); }
OfxStatus propGetInt(OfxPropertySetHandle h, const char* n, int i, int* v) { return getOne<PropType::Int>(h, n, i, v); }
OfxStatus propGetPointerN(OfxPropertySetHandle h, const char* n, int c, void** v) { return getMany<PropType::Pointer>(h, n, c, v); }
OfxStatus propGetStringN(OfxPropertySetHandle h, const char* n, int c, char** v) { return getMany<PropType::String>(h, n, c, v); }
OfxStatus propGetDoubleN(OfxPropertySetHandle h, const char* n, int c, double* v) { return getMany<PropType::Double>(h, n, c, v); }
OfxStatus propGetIntN(OfxPropertySetHandle h, const char* n, int c, int* v) { return getMany<PropType::Int>(h, n, c, v); }
OfxStatus propReset(OfxPropertySetHandle h, const char* n) {
  PropertySet* set = PropertySet::from(h);
  return set ? set->reset(n) : kOfxStatErrBadHandle;
}
OfxStatus propGetDimension(OfxPropertySetHandle h, const char* n, int* c) {
  PropertySet* set = PropertySet::from(h);
  return set ? set->dimensionOf(n, c) : kOfxStatErrBadHandle;
}

// The entries are matched to the suite's members by position, so their order must follow the
// OfxPropertySuiteV1 declaration.
const OfxPropertySuiteV1 kSuite = {propSetPointer, propSetString, propSetDouble, propSetInt,
                                   propSetPointerN, propSetStringN, propSetDoubleN, propSetIntN,
                                   propGetPointer, propGetString, propGetDouble, propGetInt,
                                   propGetPointerN, propGetStringN, propGetDoubleN, propGetIntN,
                                   propReset, propGetDimension};

}  // namespace

// Every call returns the same static table, which nobody has to free.
const OfxPropertySuiteV1* propertySuite() { return &kSuite; }

}  // namespace ofxtest
