/*
 * Declares a plug-in's parameters by writing properties on the host's side.
 * ParamSetDescriptor::define asks the parameter suite for a new parameter, wraps the returned
 * property set in the matching descriptor class and keeps that object. The setters then write
 * straight through to the host, so no copy of a label, default or range is held here. The
 * parameter set handle has to be in place before the first define call.
 */
#include "ofxs_param_descriptors.h"

#include "ofxs_exceptions.h"
#include "ofxs_suites.h"

namespace OFX {

ParamDescriptor::ParamDescriptor(std::string name, const char* type, OfxPropertySetHandle props)
    : props_(props), name_(std::move(name)), type_(type) {}

void ParamDescriptor::setLabel(const std::string& label) { props_.propSetString(kOfxPropLabel, label); }
// Passing false makes this write lenient, as in setLongLabel, so a host without these two
// properties does not make the declaration fail. setLabel has no such allowance.
void ParamDescriptor::setShortLabel(const std::string& label) { props_.propSetString(kOfxPropShortLabel, label, 0, false); }
void ParamDescriptor::setLongLabel(const std::string& label) { props_.propSetString(kOfxPropLongLabel, label, 0, false); }

void ParamDescriptor::setLabels(const std::string& label, const std::string& shortLabel,
                                const std::string& longLabel) {
  setLabel(label);
  setShortLabel(shortLabel);
  setLongLabel(longLabel);
}

void ParamDescriptor::setScriptName(const std::string& name) { props_.propSetString(kOfxParamPropScriptName, name); }
void ParamDescriptor::setHint(const std::string& hint) { props_.propSetString(kOfxParamPropHint, hint); }
// OFX properties have no boolean type, so flags here and below travel as the ints 1 and 0.
void ParamDescriptor::setEnabled(bool enabled) { props_.propSetInt(kOfxParamPropEnabled, enabled ? 1 : 0); }
void ParamDescriptor::setIsSecret(bool secret) { props_.propSetInt(kOfxParamPropSecret, secret ? 1 : 0); }
void ParamDescriptor::setCanUndo(bool canUndo) { props_.propSetInt(kOfxParamPropCanUndo, canUndo ? 1 : 0); }
// The link is made by name and not by handle, so the group has to be defined in the same parameter
// set under exactly that name.
void ParamDescriptor::setParent(const GroupParamDescriptor& group) {
  props_.propSetString(kOfxParamPropParent, group.getName());
}

void ValueParamDescriptor::setAnimates(bool animates) { props_.propSetInt(kOfxParamPropAnimates, animates ? 1 : 0); }
void ValueParamDescriptor::setEvaluateOnChange(bool evaluate) {
  props_.propSetInt(kOfxParamPropEvaluateOnChange, evaluate ? 1 : 0);
}
// The spelling follows the OFX property name and has to stay as it is in kOfxParamPropPersistant.
void ValueParamDescriptor::setIsPersistant(bool persistant) {
  props_.propSetInt(kOfxParamPropPersistant, persistant ? 1 : 0);
}

DoubleParamDescriptor::DoubleParamDescriptor(std::string name, OfxPropertySetHandle props)
    : ValueParamDescriptor(std::move(name), kOfxParamTypeDouble, props) {}
void DoubleParamDescriptor::setDoubleType(DoubleTypeEnum type) {
  props_.propSetString(kOfxParamPropDoubleType, mapDoubleTypeEnumToString(type));
}
void DoubleParamDescriptor::setDefault(double value) { props_.propSetDouble(kOfxParamPropDefault, value); }
// These are the limits of the value itself, while setDisplayRange gives the span a slider shows.
// Neither compares its arguments, so the caller has to keep min at or below max.
void DoubleParamDescriptor::setRange(double min, double max) {
  props_.propSetDouble(kOfxParamPropMin, min);
  props_.propSetDouble(kOfxParamPropMax, max);
}
void DoubleParamDescriptor::setDisplayRange(double min, double max) {
  props_.propSetDouble(kOfxParamPropDisplayMin, min);
  props_.propSetDouble(kOfxParamPropDisplayMax, max);
}
void DoubleParamDescriptor::setIncrement(double increment) { props_.propSetDouble(kOfxParamPropIncrement, increment); }
void DoubleParamDescriptor::setDigits(int digits) { props_.propSetInt(kOfxParamPropDigits, digits); }

Double2DParamDescriptor::Double2DParamDescriptor(std::string name, OfxPropertySetHandle props)
    : ValueParamDescriptor(std::move(name), kOfxParamTypeDouble2D, props) {}
void Double2DParamDescriptor::setDoubleType(DoubleTypeEnum type) {
  props_.propSetString(kOfxParamPropDoubleType, mapDoubleTypeEnumToString(type));
}
// Both axes share one property: index 0 holds x and index 1 holds y. The range and label setters
// below use the same layout.
void Double2DParamDescriptor::setDefault(double x, double y) {
  props_.propSetDouble(kOfxParamPropDefault, x, 0);
  props_.propSetDouble(kOfxParamPropDefault, y, 1);
}
// Both minima come before both maxima. A call with 0, 0, 1920, 1080 writes the minimum as 0, 0 and
// the maximum as 1920, 1080; passing the arguments axis by axis would compile just as well and
// give wrong limits.
void Double2DParamDescriptor::setRange(double xmin, double ymin, double xmax, double ymax) {
  props_.propSetDouble(kOfxParamPropMin, xmin, 0);
  props_.propSetDouble(kOfxParamPropMin, ymin, 1);
  props_.propSetDouble(kOfxParamPropMax, xmax, 0);
  props_.propSetDouble(kOfxParamPropMax, ymax, 1);
}
void Double2DParamDescriptor::setDisplayRange(double xmin, double ymin, double xmax, double ymax) {
  props_.propSetDouble(kOfxParamPropDisplayMin, xmin, 0);
  props_.propSetDouble(kOfxParamPropDisplayMin, ymin, 1);
  props_.propSetDouble(kOfxParamPropDisplayMax, xmax, 0);
  props_.propSetDouble(kOfxParamPropDisplayMax, ymax, 1);
}
void Double2DParamDescriptor::setIncrement(double increment) {
  props_.propSetDouble(kOfxParamPropIncrement, increment);
}
void Double2DParamDescriptor::setDigits(int digits) { props_.propSetInt(kOfxParamPropDigits, digits); }
void Double2DParamDescriptor::setDimensionLabels(const std::string& x, const std::string& y) {
  props_.propSetString(kOfxParamPropDimensionLabel, x, 0);
  props_.propSetString(kOfxParamPropDimensionLabel, y, 1);
}

IntParamDescriptor::IntParamDescriptor(std::string name, OfxPropertySetHandle props)
    : ValueParamDescriptor(std::move(name), kOfxParamTypeInteger, props) {}
void IntParamDescriptor::setDefault(int value) { props_.propSetInt(kOfxParamPropDefault, value); }
void IntParamDescriptor::setRange(int min, int max) {
  props_.propSetInt(kOfxParamPropMin, min);
  props_.propSetInt(kOfxParamPropMax, max);
}
void IntParamDescriptor::setDisplayRange(int min, int max) {
  props_.propSetInt(kOfxParamPropDisplayMin, min);
  props_.propSetInt(kOfxParamPropDisplayMax, max);
}

BooleanParamDescriptor::BooleanParamDescriptor(std::string name, OfxPropertySetHandle props)
    : ValueParamDescriptor(std::move(name), kOfxParamTypeBoolean, props) {}
void BooleanParamDescriptor::setDefault(bool value) { props_.propSetInt(kOfxParamPropDefault, value ? 1 : 0); }

ChoiceParamDescriptor::ChoiceParamDescriptor(std::string name, OfxPropertySetHandle props)
    : ValueParamDescriptor(std::move(name), kOfxParamTypeChoice, props) {}
// The default is a zero-based position in the order of the appendOption calls, not a label. It is
// not compared with the number of options here.
void ChoiceParamDescriptor::setDefault(int index) { props_.propSetInt(kOfxParamPropDefault, index); }
void ChoiceParamDescriptor::appendOption(const std::string& label) {
  // The current count is also the first free index, so writing there appends: with two options at
  // 0 and 1, the new label goes to index 2.
  props_.propSetString(kOfxParamPropChoiceOption, label, getNOptions());
}
// The count is the dimension of the host's property and not a local counter, so it follows options
// that were added or reset through any path.
int ChoiceParamDescriptor::getNOptions() const { return props_.propGetDimension(kOfxParamPropChoiceOption); }
void ChoiceParamDescriptor::resetOptions() { props_.propReset(kOfxParamPropChoiceOption); }

RGBParamDescriptor::RGBParamDescriptor(std::string name, OfxPropertySetHandle props)
    : ValueParamDescriptor(std::move(name), kOfxParamTypeRGB, props) {}
void RGBParamDescriptor::setDefault(double r, double g, double b) {
  props_.propSetDouble(kOfxParamPropDefault, r, 0);
  props_.propSetDouble(kOfxParamPropDefault, g, 1);
  props_.propSetDouble(kOfxParamPropDefault, b, 2);
}

StringParamDescriptor::StringParamDescriptor(std::string name, OfxPropertySetHandle props)
    : ValueParamDescriptor(std::move(name), kOfxParamTypeString, props) {}
void StringParamDescriptor::setDefault(const std::string& value) { props_.propSetString(kOfxParamPropDefault, value); }
void StringParamDescriptor::setStringType(StringTypeEnum type) {
  props_.propSetString(kOfxParamPropStringMode, mapStringTypeEnumToString(type));
}

// Derives from ParamDescriptor directly: a button holds no value, so it offers no default,
// animation or persistence setters.
PushButtonParamDescriptor::PushButtonParamDescriptor(std::string name, OfxPropertySetHandle props)
    : ParamDescriptor(std::move(name), kOfxParamTypePushButton, props) {}

GroupParamDescriptor::GroupParamDescriptor(std::string name, OfxPropertySetHandle props)
    : ParamDescriptor(std::move(name), kOfxParamTypeGroup, props) {}
void GroupParamDescriptor::setOpen(bool open) {
  // Not every host knows the open flag; a closed group is only a hint.
  props_.propSetInt(kOfxParamPropGroupOpen, open ? 1 : 0, 0, false);
}

PageParamDescriptor::PageParamDescriptor(std::string name, OfxPropertySetHandle props)
    : ParamDescriptor(std::move(name), kOfxParamTypePage, props) {}
void PageParamDescriptor::addChild(const ParamDescriptor& child) {
  // Children are listed by name at consecutive indices, the first at 0 and the second at 1. The
  // counter moves on only after the write, so a write that throws leaves no gap.
  props_.propSetString(kOfxParamPropPageChild, child.getName(), children_);
  ++children_;
}

ParamSetDescriptor::~ParamSetDescriptor() = default;

// T and type have to describe the same kind of parameter, since the host acts on the string and
// the caller on the class. The body is in this .cpp, so only code here can instantiate it.
template <typename T>
T* ParamSetDescriptor::define(const std::string& name, const char* type) {
  // The handle is null until setParamSetHandle has supplied one, and defining a parameter before
  // that throws instead of calling the host.
  if (!paramSet_) throw Exception::Suite(kOfxStatErrBadHandle, "parameter set not available");
  OfxPropertySetHandle props = nullptr;
  throwSuiteStatusException(Private::parameterSuite().paramDefine(paramSet_, type, name.c_str(), &props));
  // A good status is not enough, because each setter of the descriptor needs a property set to
  // write to.
  if (!props) throw Exception::Suite(kOfxStatFailed, "host returned no properties for " + name);
  auto descriptor = std::make_unique<T>(name, props);
  // The raw pointer is taken before the move, which leaves the unique_ptr empty.
  T* result = descriptor.get();
  // If the host accepts a name twice, the new descriptor replaces the old one here and destroys
  // it, so pointers handed out for the first definition are no longer valid.
  descriptors_[name] = std::move(descriptor);
  return result;
}

// This and the methods below pair a descriptor class with its OFX type string. The class's
// constructor names the same string again, so a new kind of parameter has to use one string in
// both places.
DoubleParamDescriptor* ParamSetDescriptor::defineDoubleParam(const std::string& name) {
  return define<DoubleParamDescriptor>(name, kOfxParamTypeDouble);
}
Double2DParamDescriptor* ParamSetDescriptor::defineDouble2DParam(const std::string& name) {
  return define<Double2DParamDescriptor>(name, kOfxParamTypeDouble2D);
}
IntParamDescriptor* ParamSetDescriptor::defineIntParam(const std::string& name) {
  return define<IntParamDescriptor>(name, kOfxParamTypeInteger);
}
BooleanParamDescriptor* ParamSetDescriptor::defineBooleanParam(const std::string& name) {
  return define<BooleanParamDescriptor>(name, kOfxParamTypeBoolean);
}
ChoiceParamDescriptor* ParamSetDescriptor::defineChoiceParam(const std::string& name) {
  return define<ChoiceParamDescriptor>(name, kOfxParamTypeChoice);
}
RGBParamDescriptor* ParamSetDescriptor::defineRGBParam(const std::string& name) {
  return define<RGBParamDescriptor>(name, kOfxParamTypeRGB);
}
StringParamDescriptor* ParamSetDescriptor::defineStringParam(const std::string& name) {
  return define<StringParamDescriptor>(name, kOfxParamTypeString);
}
PushButtonParamDescriptor* ParamSetDescriptor::definePushButtonParam(const std::string& name) {
  return define<PushButtonParamDescriptor>(name, kOfxParamTypePushButton);
}
GroupParamDescriptor* ParamSetDescriptor::defineGroupParam(const std::string& name) {
  return define<GroupParamDescriptor>(name, kOfxParamTypeGroup);
}
PageParamDescriptor* ParamSetDescriptor::definePageParam(const std::string& name) {
  return define<PageParamDescriptor>(name, kOfxParamTypePage);
}

ParamDescriptor* ParamSetDescriptor::getParamDescriptor(const std::string& name) const {
  // Uses find because operator[] would add an empty entry for an unknown name.
  const auto it = descriptors_.find(name);
  return it == descriptors_.end() ? nullptr : it->second.get();
}

}  // namespace OFX
