/*
 * Holds the host pointer and the suite tables fetched from it in one shared struct that every
 * accessor reads. setHost must come first, then fetchSuites, which asks the host for each table,
 * insists on the mandatory ones and loads the host description. releaseSuites returns to the state
 * after setHost. Nothing here locks, so these setup calls must not overlap with use of the
 * accessors.
 */
#include "ofxs_suites.h"

#include <string>

#include "ofxs_exceptions.h"
#include "ofxs_host_description.h"

namespace OFX {
namespace Private {
namespace {

// Borrowed pointers that are not freed here. Null means not fetched yet or not offered by the
// host.
struct Suites {
  OfxHost* host = nullptr;
  const OfxPropertySuiteV1* property = nullptr;
  const OfxImageEffectSuiteV1* imageEffect = nullptr;
  const OfxParameterSuiteV1* parameter = nullptr;
  const OfxMemorySuiteV1* memory = nullptr;
  const OfxMultiThreadSuiteV1* multiThread = nullptr;
  const OfxMessageSuiteV1* message = nullptr;
  const OfxMessageSuiteV2* messageV2 = nullptr;
  const OfxInteractSuiteV1* interact = nullptr;
  const OfxDrawSuiteV1* draw = nullptr;
  const OfxTimeLineSuiteV1* timeLine = nullptr;
};

Suites& suites() {
  // Built on first use, so the struct exists even if setHost is called while other static objects
  // are still being constructed.
  static Suites s;
  return s;
}

template <typename T>
const T* fetch(const char* name, int version) {
  OfxHost* h = suites().host;
  // An absent host looks like an absent suite here; the caller decides whether null is an error.
  if (!h || !h->fetchSuite) return nullptr;
  // The host returns an untyped pointer, so T has to be the struct that belongs to this name and
  // version; the compiler cannot check the pairing.
  return static_cast<const T*>(h->fetchSuite(h->host, name, version));
}

template <typename T>
const T& required(const T* suite, const char* name) {
  // Relies on the helper throwing, because the next line dereferences the pointer.
  if (!suite) throwHostMissingSuiteException(name);
  return *suite;
}

}  // namespace

void setHost(OfxHost* host) { suites().host = host; }
OfxHost* host() { return suites().host; }

void fetchSuites() {
  Suites& s = suites();
  if (!s.host) throwHostMissingSuiteException("host");
  s.property = fetch<OfxPropertySuiteV1>(kOfxPropertySuite, 1);
  s.imageEffect = fetch<OfxImageEffectSuiteV1>(kOfxImageEffectSuite, 1);
  s.parameter = fetch<OfxParameterSuiteV1>(kOfxParameterSuite, 1);
  s.memory = fetch<OfxMemorySuiteV1>(kOfxMemorySuite, 1);
  s.multiThread = fetch<OfxMultiThreadSuiteV1>(kOfxMultiThreadSuite, 1);
  s.message = fetch<OfxMessageSuiteV1>(kOfxMessageSuite, 1);
  // The same suite name at version 2. It is not passed to required below, so a host with version 1
  // alone still loads.
  s.messageV2 = fetch<OfxMessageSuiteV2>(kOfxMessageSuite, 2);
  s.interact = fetch<OfxInteractSuiteV1>(kOfxInteractSuite, 1);
  s.draw = fetch<OfxDrawSuiteV1>(kOfxDrawSuite, 1);
  s.timeLine = fetch<OfxTimeLineSuiteV1>(kOfxTimeLineSuite, 1);
  // Checks start after all fetches, so an exception here leaves the tables that were found in
  // place, with the host description not loaded.
  required(s.property, kOfxPropertySuite);
  required(s.imageEffect, kOfxImageEffectSuite);
  required(s.parameter, kOfxParameterSuite);
  required(s.memory, kOfxMemorySuite);
  required(s.multiThread, kOfxMultiThreadSuite);
  required(s.message, kOfxMessageSuite);
  required(s.interact, kOfxInteractSuite);
  loadHostDescription();
}

void releaseSuites() {
  clearHostDescription();
  OfxHost* keep = suites().host;  // setHost is not called again before a new load
  // Every table becomes null again: mandatory accessors throw and optional ones return null until
  // the next fetchSuites.
  suites() = Suites{};
  suites().host = keep;
}

const OfxPropertySuiteV1& propertySuite() { return required(suites().property, kOfxPropertySuite); }
const OfxImageEffectSuiteV1& imageEffectSuite() { return required(suites().imageEffect, kOfxImageEffectSuite); }
const OfxParameterSuiteV1& parameterSuite() { return required(suites().parameter, kOfxParameterSuite); }
const OfxMemorySuiteV1& memorySuite() { return required(suites().memory, kOfxMemorySuite); }
const OfxMultiThreadSuiteV1& multiThreadSuite() { return required(suites().multiThread, kOfxMultiThreadSuite); }
const OfxMessageSuiteV1& messageSuite() { return required(suites().message, kOfxMessageSuite); }
const OfxInteractSuiteV1& interactSuite() { return required(suites().interact, kOfxInteractSuite); }
const OfxMessageSuiteV2* messageSuiteV2() { return suites().messageV2; }
const OfxDrawSuiteV1* drawSuite() { return suites().draw; }
const OfxTimeLineSuiteV1* timeLineSuite() { return suites().timeLine; }

}  // namespace Private
}  // namespace OFX
