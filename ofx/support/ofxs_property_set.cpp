/*
 * Forwards typed reads and writes of single properties to the host's property suite and turns the
 * returned status into an exception or a neutral value. Each accessor passes the wrapped handle,
 * then hands the status to check. The suite lookup has its own exception, which throwOnFailure
 * does not suppress, so fetchSuites must have run before any accessor is used.
 */
#include "ofxs_property_set.h"

#include "ofxs_exceptions.h"
#include "ofxs_suites.h"

namespace OFX {
namespace {

// Turns a failed property call into the layer's exception.
void check(OfxStatus status, const char* name, bool throwOnFailure) {
  // With throwOnFailure false every failure passes silently, so the getters test the status a
  // second time before they use a result.
  if (status == kOfxStatOK || !throwOnFailure) return;
  if (status == kOfxStatErrUnknown) throw Exception::PropertyUnknownToHost(name);
  if (status == kOfxStatErrValue) throw Exception::PropertyValueIllegalToHost(name);
  throw Exception::Suite(status, std::string(mapStatusToString(status)) + " on property " + name);
}

const OfxPropertySuiteV1& suite() { return Private::propertySuite(); }

}  // namespace

void PropertySet::propSetPointer(const char* name, void* value, int index, bool throwOnFailure) const {
  check(suite().propSetPointer(handle_, name, index, value), name, throwOnFailure);
}

void PropertySet::propSetString(const char* name, const std::string& value, int index,
                                bool throwOnFailure) const {
  // The host receives a C string, so a value with an embedded NUL ends there for the host.
  check(suite().propSetString(handle_, name, index, value.c_str()), name, throwOnFailure);
}

void PropertySet::propSetDouble(const char* name, double value, int index, bool throwOnFailure) const {
  check(suite().propSetDouble(handle_, name, index, value), name, throwOnFailure);
}

void PropertySet::propSetInt(const char* name, int value, int index, bool throwOnFailure) const {
  // The suite takes the index before the value, the reverse of this method; both are int, so a
  // swap would still compile.
  check(suite().propSetInt(handle_, name, index, value), name, throwOnFailure);
}

void* PropertySet::propGetPointer(const char* name, int index, bool throwOnFailure) const {
  void* value = nullptr;
  const OfxStatus s = suite().propGetPointer(handle_, name, index, &value);
  check(s, name, throwOnFailure);
  // A failed call yields null whatever the host may have written to value.
  return s == kOfxStatOK ? value : nullptr;
}

std::string PropertySet::propGetString(const char* name, int index, bool throwOnFailure) const {
  char* value = nullptr;
  const OfxStatus s = suite().propGetString(handle_, name, index, &value);
  check(s, name, throwOnFailure);
  // Copying frees the caller from the lifetime of the host's buffer. The null test matters because
  // building a std::string from a null pointer is undefined.
  return (s == kOfxStatOK && value) ? std::string(value) : std::string();
}

double PropertySet::propGetDouble(const char* name, int index, bool throwOnFailure) const {
  double value = 0.0;
  const OfxStatus s = suite().propGetDouble(handle_, name, index, &value);
  check(s, name, throwOnFailure);
  return s == kOfxStatOK ? value : 0.0;
}

int PropertySet::propGetInt(const char* name, int index, bool throwOnFailure) const {
  int value = 0;
  const OfxStatus s = suite().propGetInt(handle_, name, index, &value);
  check(s, name, throwOnFailure);
  // In the non-throwing form a failure looks the same as a stored 0.
  return s == kOfxStatOK ? value : 0;
}

int PropertySet::propGetDimension(const char* name, bool throwOnFailure) const {
  int count = 0;
  const OfxStatus s = suite().propGetDimension(handle_, name, &count);
  check(s, name, throwOnFailure);
  return s == kOfxStatOK ? count : 0;
}

void PropertySet::propReset(const char* name) const { check(suite().propReset(handle_, name), name, true); }

}  // namespace OFX
