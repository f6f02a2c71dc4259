// The host and the suites fetched from it, shared by the whole layer.
// Set by the host's setHost and load calls before any other action runs.
#pragma once

#include "ofx_api.h"

namespace OFX {
namespace Private {

void setHost(OfxHost* host);
OfxHost* host();

// Fetches every suite; throws Exception::HostInadequate when a suite the
// standard makes mandatory is missing. Optional suites may stay null.
void fetchSuites();
// Forgets the suites and the host description (the unload action).
void releaseSuites();

// Mandatory suites: each throws Exception::HostInadequate before fetchSuites.
const OfxPropertySuiteV1& propertySuite();
const OfxImageEffectSuiteV1& imageEffectSuite();
const OfxParameterSuiteV1& parameterSuite();
const OfxMemorySuiteV1& memorySuite();
const OfxMultiThreadSuiteV1& multiThreadSuite();
const OfxMessageSuiteV1& messageSuite();
const OfxInteractSuiteV1& interactSuite();

// Optional suites: null when the host has none.
const OfxMessageSuiteV2* messageSuiteV2();
const OfxDrawSuiteV1* drawSuite();
const OfxTimeLineSuiteV1* timeLineSuite();

}  // namespace Private
}  // namespace OFX
