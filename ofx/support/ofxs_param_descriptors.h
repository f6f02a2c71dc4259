// Parameter descriptors: what the plug-in declares in describe-in-context.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "ofx_api.h"
#include "ofxs_enums.h"
#include "ofxs_property_set.h"

namespace OFX {

// Declared ahead because setParent takes a group, while the group class derives from
// ParamDescriptor and so can only be defined after it.
class GroupParamDescriptor;

// Ties a parameter's name and type to the host property set that its setters write to. Copying is
// disabled: ParamSetDescriptor keeps one object for each name and hands out pointers to it.
class ParamDescriptor {
 public:
  ParamDescriptor(std::string name, const char* type, OfxPropertySetHandle props);
  // Virtual because ParamSetDescriptor deletes the derived descriptors through pointers to this
  // class.
  virtual ~ParamDescriptor() = default;
  ParamDescriptor(const ParamDescriptor&) = delete;
  ParamDescriptor& operator=(const ParamDescriptor&) = delete;

  const std::string& getName() const { return name_; }
  const char* getType() const { return type_; }
  const PropertySet& getPropertySet() const { return props_; }

  void setLabel(const std::string& label);
  void setShortLabel(const std::string& label);
  void setLongLabel(const std::string& label);
  void setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel);
  void setScriptName(const std::string& name);
  void setHint(const std::string& hint);
  void setEnabled(bool enabled);
  void setIsSecret(bool secret);
  void setCanUndo(bool canUndo);
  void setParent(const GroupParamDescriptor& group);

 protected:
  // Protected so that the setters of derived classes can write their own properties directly.
  PropertySet props_;

 private:
  std::string name_;
  // Not copied, so the string has to outlive the descriptor; the derived constructors pass OFX
  // type constants, which do.
  const char* type_;
};

// Parameters that hold a value (all but group, page and push button).
class ValueParamDescriptor : public ParamDescriptor {
 public:
  using ParamDescriptor::ParamDescriptor;
  void setAnimates(bool animates);
  void setEvaluateOnChange(bool evaluate);
  void setIsPersistant(bool persistant);
};

// Range and display range are separate properties, and setting one does not adjust the other.
class DoubleParamDescriptor : public ValueParamDescriptor {
 public:
  DoubleParamDescriptor(std::string name, OfxPropertySetHandle props);
  void setDoubleType(DoubleTypeEnum type);
  void setDefault(double value);
  void setRange(double min, double max);
  void setDisplayRange(double min, double max);
  void setIncrement(double increment);
  void setDigits(int digits);
};

// Default, range and dimension labels are given per axis, while increment and digits take a single
// value.
class Double2DParamDescriptor : public ValueParamDescriptor {
 public:
  Double2DParamDescriptor(std::string name, OfxPropertySetHandle props);
  void setDoubleType(DoubleTypeEnum type);
  void setDefault(double x, double y);
  void setRange(double xmin, double ymin, double xmax, double ymax);
  void setDisplayRange(double xmin, double ymin, double xmax, double ymax);
  void setIncrement(double increment);
  void setDigits(int digits);
  void setDimensionLabels(const std::string& x, const std::string& y);
};

class IntParamDescriptor : public ValueParamDescriptor {
 public:
  IntParamDescriptor(std::string name, OfxPropertySetHandle props);
  void setDefault(int value);
  void setRange(int min, int max);
  void setDisplayRange(int min, int max);
};

class BooleanParamDescriptor : public ValueParamDescriptor {
 public:
  BooleanParamDescriptor(std::string name, OfxPropertySetHandle props);
  void setDefault(bool value);
};

class ChoiceParamDescriptor : public ValueParamDescriptor {
 public:
  ChoiceParamDescriptor(std::string name, OfxPropertySetHandle props);
  void setDefault(int index);
  // Options keep their order; the index of an option is what is stored.
  void appendOption(const std::string& label);
  // Asks the host for the number of options, so a failing host call can surface here.
  int getNOptions() const;
  void resetOptions();
};

class RGBParamDescriptor : public ValueParamDescriptor {
 public:
  RGBParamDescriptor(std::string name, OfxPropertySetHandle props);
  void setDefault(double r, double g, double b);
};

class StringParamDescriptor : public ValueParamDescriptor {
 public:
  StringParamDescriptor(std::string name, OfxPropertySetHandle props);
  void setDefault(const std::string& value);
  void setStringType(StringTypeEnum type);
};

class PushButtonParamDescriptor : public ParamDescriptor {
 public:
  PushButtonParamDescriptor(std::string name, OfxPropertySetHandle props);
};

// Keeps no list of its members: a parameter joins through its own setParent, which stores this
// group's name.
class GroupParamDescriptor : public ParamDescriptor {
 public:
  GroupParamDescriptor(std::string name, OfxPropertySetHandle props);
  void setOpen(bool open);
};

class PageParamDescriptor : public ParamDescriptor {
 public:
  PageParamDescriptor(std::string name, OfxPropertySetHandle props);
  // Appends a parameter (or group) to the page, in call order.
  void addChild(const ParamDescriptor& child);

 private:
  // Index for the next child. Unlike the option count of a choice it is kept here, so children
  // written to the property by other means would not be counted.
  int children_ = 0;
};

// Defines parameters on a host parameter-set descriptor; owns the
// descriptor objects it hands out.
class ParamSetDescriptor {
 public:
  // Starts without a host handle; the define methods throw until a derived class has called
  // setParamSetHandle.
  ParamSetDescriptor() = default;
  virtual ~ParamSetDescriptor();
  ParamSetDescriptor(const ParamSetDescriptor&) = delete;
  ParamSetDescriptor& operator=(const ParamSetDescriptor&) = delete;

  // The pointers returned from here on belong to this object and must not be deleted. They last
  // until it is destroyed or the same name is defined again. Failure is reported by an exception,
  // never by null.
  DoubleParamDescriptor* defineDoubleParam(const std::string& name);
  Double2DParamDescriptor* defineDouble2DParam(const std::string& name);
  IntParamDescriptor* defineIntParam(const std::string& name);
  BooleanParamDescriptor* defineBooleanParam(const std::string& name);
  ChoiceParamDescriptor* defineChoiceParam(const std::string& name);
  RGBParamDescriptor* defineRGBParam(const std::string& name);
  StringParamDescriptor* defineStringParam(const std::string& name);
  PushButtonParamDescriptor* definePushButtonParam(const std::string& name);
  GroupParamDescriptor* defineGroupParam(const std::string& name);
  PageParamDescriptor* definePageParam(const std::string& name);

  // A descriptor defined earlier through this object, or null.
  ParamDescriptor* getParamDescriptor(const std::string& name) const;

 protected:
  // Protected because the derived class is the one that obtains the handle. Descriptors that
  // already exist keep their own property sets and are not affected by a change.
  void setParamSetHandle(OfxParamSetHandle handle) { paramSet_ = handle; }

 private:
  // Defined in the .cpp, so a derived class elsewhere has to go through the public define methods.
  template <typename T>
  T* define(const std::string& name, const char* type);

  OfxParamSetHandle paramSet_ = nullptr;
  // Sorted by name, so walking the map does not give the order of definition.
  std::map<std::string, std::unique_ptr<ParamDescriptor>> descriptors_;
};

}  // namespace OFX
