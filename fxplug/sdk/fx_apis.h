// Stand-in for the FxPlug host protocols Kelva asks its API manager for, as
// abstract C++ interfaces under the protocols' names. Calls answer success as
// a bool, as the host's methods answer YES or NO.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fx_types.h"

// Keys for PROAPIAccessing. Each interface below names its own key in kProtocol, which lets FxApi
// pick the key from the type alone.
enum class FxProtocol {
  ParameterCreation_v5,
  ParameterRetrieval_v6,
  ParameterSetting_v5,
  Timing_v4,
  CustomParameterAction_v4,
  OnScreenControl_v4,
};

// The host's API manager: an interface for a protocol, or null when the host has none.
class PROAPIAccessing {
 public:
  virtual ~PROAPIAccessing() = default;
  // The result loses its type and FxApi casts it straight back. An implementation must therefore
  // convert to the exact interface pointer before returning: with multiple inheritance, the
  // object's own address could be the wrong one.
  virtual void* apiForProtocol(FxProtocol protocol) = 0;
};

// The push-button actions a parameter declaration names.
enum class FxButtonAction { Randomize, Reset };

// Declares parameters one by one. The id given here is the one the retrieval and setting
// interfaces take later, so it must be unique within the effect.
class FxParameterCreationAPI_v5 {
 public:
  static constexpr FxProtocol kProtocol = FxProtocol::ParameterCreation_v5;
  virtual ~FxParameterCreationAPI_v5() = default;
  // Two ranges: parameterMin and parameterMax limit the value itself, sliderMin and sliderMax only
  // the slider's travel, so a typed value may lie beyond the slider's ends.
  virtual bool addFloatSliderWithName(const std::string& name, std::uint32_t id, double defaultValue,
                                      double parameterMin, double parameterMax, double sliderMin, double sliderMax,
                                      double delta, std::uint32_t flags) = 0;
  virtual bool addAngleSliderWithName(const std::string& name, std::uint32_t id, double defaultDegrees,
                                      double parameterMin, double parameterMax, std::uint32_t flags) = 0;
  virtual bool addIntSliderWithName(const std::string& name, std::uint32_t id, int defaultValue, int parameterMin,
                                    int parameterMax, int sliderMin, int sliderMax, int delta,
                                    std::uint32_t flags) = 0;
  // The choice is an int, so menus need no get or set call of their own.
  virtual bool addPopupMenuWithName(const std::string& name, std::uint32_t id, int defaultValue,
                                    const std::vector<std::string>& entries, std::uint32_t flags) = 0;
  virtual bool addToggleButtonWithName(const std::string& name, std::uint32_t id, bool defaultValue,
                                       std::uint32_t flags) = 0;
  virtual bool addPointParameterWithName(const std::string& name, std::uint32_t id, double defaultX,
                                         double defaultY, std::uint32_t flags) = 0;
  virtual bool addColorParameterWithName(const std::string& name, std::uint32_t id, double red, double green,
                                         double blue, std::uint32_t flags) = 0;
  // A button holds no value; it carries the action to run.
  virtual bool addPushButtonWithName(const std::string& name, std::uint32_t id, FxButtonAction action,
                                     std::uint32_t flags) = 0;
  // Parameters added between this call and its endParameterSubGroup belong to the group. The group
  // has an id of its own, so its flags can be read and written too.
  virtual bool startParameterSubGroup(const std::string& name, std::uint32_t id, std::uint32_t flags) = 0;
  // Takes no id, so it closes the group opened last; each start needs exactly one end.
  virtual bool endParameterSubGroup() = 0;
};

// Values come back through the pointers and the bool tells only whether the call succeeded, so
// check it before using them.
class FxParameterRetrievalAPI_v6 {
 public:
  static constexpr FxProtocol kProtocol = FxProtocol::ParameterRetrieval_v6;
  virtual ~FxParameterRetrievalAPI_v6() = default;
  virtual bool getFloatValue(double* value, std::uint32_t id, FxTime time) = 0;
  virtual bool getIntValue(int* value, std::uint32_t id, FxTime time) = 0;
  virtual bool getBoolValue(bool* value, std::uint32_t id, FxTime time) = 0;
  virtual bool getXValue(double* x, double* y, std::uint32_t id, FxTime time) = 0;
  virtual bool getRedValue(double* red, double* green, double* blue, std::uint32_t id, FxTime time) = 0;
  // No time is passed: flags, unlike values, do not vary over the timeline.
  virtual bool getParameterFlags(std::uint32_t* flags, std::uint32_t id) = 0;
};

// Has no call for colours, which can be read through getRedValue but not written here.
class FxParameterSettingAPI_v5 {
 public:
  static constexpr FxProtocol kProtocol = FxProtocol::ParameterSetting_v5;
  virtual ~FxParameterSettingAPI_v5() = default;
  virtual bool setFloatValue(double value, std::uint32_t id, FxTime time) = 0;
  virtual bool setIntValue(int value, std::uint32_t id, FxTime time) = 0;
  virtual bool setBoolValue(bool value, std::uint32_t id, FxTime time) = 0;
  virtual bool setXValue(double x, double y, std::uint32_t id, FxTime time) = 0;
  // Takes the whole flag word, not a bit to switch. To disable a collapsed group, read 8 and write
  // 8 | 4 = 12; writing 4 alone would drop the collapsed flag.
  virtual bool setParameterFlags(std::uint32_t flags, std::uint32_t id) = 0;
};

// Answers are FxTime records that may be non-numeric, so test them with FxTimeIsNumeric before
// dividing or subtracting.
class FxTimingAPI_v4 {
 public:
  static constexpr FxProtocol kProtocol = FxProtocol::Timing_v4;
  virtual ~FxTimingAPI_v4() = default;
  virtual FxTime frameDuration() = 0;
  virtual FxTime startTimeForEffect(const void* plugin) = 0;
};

// Brackets parameter access that starts outside the host's own calls, such as a button press. Each
// startAction needs an endAction with the same plug-in pointer, on early exits too, and
// currentTime is meant to be asked between them.
class FxCustomParameterActionAPI_v4 {
 public:
  static constexpr FxProtocol kProtocol = FxProtocol::CustomParameterAction_v4;
  virtual ~FxCustomParameterActionAPI_v4() = default;
  virtual void startAction(const void* plugin) = 0;
  virtual void endAction(const void* plugin) = 0;
  virtual FxTime currentTime() = 0;
};

class FxOnScreenControlAPI_v4 {
 public:
  static constexpr FxProtocol kProtocol = FxProtocol::OnScreenControl_v4;
  virtual ~FxOnScreenControlAPI_v4() = default;
  virtual void objectWidth(std::uint32_t* width, std::uint32_t* height, double* pixelAspectRatio) = 0;
  // Works in both directions: swapping the two spaces gives the inverse conversion.
  virtual void convertPointFromSpace(FxDrawingCoordinates fromSpace, double fromX, double fromY,
                                     FxDrawingCoordinates toSpace, double* toX, double* toY) = 0;
  // Canvas pixels per point of the viewer's screen.
  virtual double backingScaleFactor() = 0;
};

// The interface of one protocol, or null.
template <typename Api>
Api* FxApi(PROAPIAccessing* manager) {
  // A null manager and an unsupported protocol both end as null, so callers have one pointer to
  // test.
  return manager ? static_cast<Api*>(manager->apiForProtocol(Api::kProtocol)) : nullptr;
}
