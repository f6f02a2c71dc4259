// Parameter kinds, properties, keyframes, edit blocks, changes and messages.
#include <gtest/gtest.h>

#include <cfloat>

#include "example_host.h"

namespace ofxtest {
namespace {

// Gives each test a described example plug-in with one live instance. Declarations are read
// through fx.descriptorParam(), while values, keys and writes belong to inst.
class OfxParams : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(fx.ready(&why)) << why;
    inst = fx.newInstance();
    ASSERT_NE(inst, nullptr);
  }
  ExampleHost fx;
  HostEffect* inst = nullptr;
};

// One expected declaration. An empty defaults list means that no numeric default is compared, as
// for strings, buttons, groups and pages.
struct Declared {
  const char* name;
  const char* type;
  const char* label;
  std::vector<double> defaults;
};

TEST_F(OfxParams, EveryKindIsDeclaredWithItsDefault) {
  const Declared table[] = {
      {"gain", kOfxParamTypeDouble, "Gain", {1.0}},
      {"angle", kOfxParamTypeDouble, "Angle", {0.0}},
      {"center", kOfxParamTypeDouble2D, "Center", {0.5, 0.5}},
      {"count", kOfxParamTypeInteger, "Count", {3}},
      {"invert", kOfxParamTypeBoolean, "Invert", {1}},
      {"mode", kOfxParamTypeChoice, "Mode", {0}},
      {"tint", kOfxParamTypeRGB, "Tint", {1, 1, 1}},
      {"banner", kOfxParamTypeString, "EXAMPLE", {}},
      {"message", kOfxParamTypePushButton, "Post Note", {}},
      {"grpMain", kOfxParamTypeGroup, "Main", {}},
      {"Controls", kOfxParamTypePage, "Controls", {}},
  };
  for (const Declared& d : table) {
    SCOPED_TRACE(d.name);
    HostParam* p = fx.descriptorParam(d.name);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type, d.type);
    // The type is checked twice: as the host recorded it when the parameter was defined, and as
    // the property a plug-in would read back.
    EXPECT_EQ(p->props.getString(kOfxParamPropType), d.type);
    EXPECT_EQ(p->props.getString(kOfxPropLabel), d.label);
    for (std::size_t i = 0; i < d.defaults.size(); ++i) {
      // Integer kinds keep their default in an int property and the rest in a double one, so the
      // getter has to follow the kind. The index walks the dimensions, for instance 0 and 1 for
      // "center".
      const double got = p->isInteger() ? p->props.getInt(kOfxParamPropDefault, int(i))
                                        : p->props.getDouble(kOfxParamPropDefault, int(i));
      EXPECT_EQ(got, d.defaults[i]);
    }
  }
}

TEST_F(OfxParams, NumericRangesTypesAndFlags) {
  HostParam* gain = fx.descriptorParam("gain");
  EXPECT_EQ(gain->props.getDouble(kOfxParamPropMin), 0.0);
  EXPECT_EQ(gain->props.getDouble(kOfxParamPropMax), 4.0);
  EXPECT_EQ(gain->props.getDouble(kOfxParamPropDisplayMin), 0.0);
  // The slider stops at 2 while values up to 4 remain valid, so the display range must not be
  // taken for the limit.
  EXPECT_EQ(gain->props.getDouble(kOfxParamPropDisplayMax), 2.0);
  EXPECT_DOUBLE_EQ(gain->props.getDouble(kOfxParamPropIncrement), 0.02);
  EXPECT_EQ(gain->props.getString(kOfxParamPropScriptName), "gain");
  EXPECT_EQ(gain->props.getString(kOfxParamPropHint), "Multiplier.");
  EXPECT_EQ(gain->props.getString(kOfxParamPropParent), "grpMain");
  EXPECT_EQ(gain->props.getString(kOfxParamPropDoubleType), kOfxParamDoubleTypePlain);
  EXPECT_EQ(fx.descriptorParam("angle")->props.getString(kOfxParamPropDoubleType), kOfxParamDoubleTypeAngle);

  HostParam* center = fx.descriptorParam("center");
  const double range[4] = {center->props.getDouble(kOfxParamPropMin, 0), center->props.getDouble(kOfxParamPropMin, 1),
                           center->props.getDouble(kOfxParamPropMax, 0), center->props.getDouble(kOfxParamPropMax, 1)};
  // The order is both minima, then both maxima, so each dimension runs from -2 to 3. That is wider
  // than the frame, whose far edge is at 1.
  EXPECT_EQ(std::vector<double>(range, range + 4), (std::vector<double>{-2, -2, 3, 3}));
  EXPECT_EQ(center->props.getDouble(kOfxParamPropDisplayMax, 1), 1.0);

  HostParam* count = fx.descriptorParam("count");
  EXPECT_EQ(count->props.getInt(kOfxParamPropMax), 48);
  EXPECT_EQ(count->props.getInt(kOfxParamPropDisplayMax), 48);

  HostParam* invert = fx.descriptorParam("invert");
  EXPECT_EQ(invert->props.getInt(kOfxParamPropAnimates), 0);
  // Changing this parameter alone must not make the host render again.
  EXPECT_EQ(invert->props.getInt(kOfxParamPropEvaluateOnChange), 0);

  HostParam* banner = fx.descriptorParam("banner");
  EXPECT_EQ(banner->props.getString(kOfxParamPropStringMode), kOfxParamStringIsLabel);
  EXPECT_EQ(banner->props.getString(kOfxParamPropDefault), "For tests.");
  EXPECT_EQ(banner->props.getInt(kOfxParamPropSecret), 1);
  EXPECT_EQ(banner->props.getInt(kOfxParamPropEnabled), 0);

  // The order is part of the contract, because a choice is stored as an index: the default 0 means
  // "Multiply" and 1 means "Add".
  EXPECT_EQ(fx.descriptorParam("mode")->props.strings(kOfxParamPropChoiceOption),
            (std::vector<std::string>{"Multiply", "Add", "Replace"}));
  EXPECT_EQ(fx.descriptorParam("grpMain")->props.getInt(kOfxParamPropGroupOpen), 0);
}

TEST_F(OfxParams, PageListsItsChildrenInOrderAndLeavesHiddenOnesOut) {
  // "presses" is declared but missing from this list. "banner" is secret as well and still listed,
  // so being secret isn't in itself what keeps a parameter off the page.
  EXPECT_EQ(fx.descriptorParam("Controls")->props.strings(kOfxParamPropPageChild),
            (std::vector<std::string>{"grpMain", "gain", "angle", "center", "count", "invert", "mode", "tint", "banner",
                                      "note", "message", "reset", "fail"}));
  HostParam* presses = fx.descriptorParam("presses");
  ASSERT_NE(presses, nullptr);
  EXPECT_EQ(presses->props.getInt(kOfxParamPropSecret), 1);
  EXPECT_EQ(presses->props.getString(kOfxParamPropParent), "grpMain");
}

TEST_F(OfxParams, PushButtonWritesInsideOneEditBlockAndRenotifies) {
  ASSERT_EQ(fx.host().userChangedParam(*inst, "reset", 0), kOfxStatOK);
  // One block around all the writes lets the host undo the reset as a single step.
  EXPECT_EQ(inst->params->editBlocks(), (std::vector<std::string>{"begin:Example reset", "end"}));
  const auto writes = inst->params->writes();
  ASSERT_EQ(writes.size(), 3u);
  for (const ParamWrite& w : writes) {
    EXPECT_EQ(w.editBlock, "Example reset") << w.name;
    // None of the three parameters has keys here, so the values are set without a time. The keyed
    // case is in the next test.
    EXPECT_FALSE(w.atTime) << w.name;
  }
  EXPECT_EQ(inst->params->valueAt("presses", 0), std::vector<double>{1});
  // A block left open would swallow later edits into the same undo step.
  EXPECT_EQ(inst->params->openEditBlocks(), 0);
  // Each write came back to the plug-in as its own change.
  EXPECT_EQ(fx.host().changeNotifications(),
            (std::vector<std::string>{"reset:user", "presses:plugin", "gain:plugin", "center:plugin"}));

  ASSERT_EQ(fx.host().userChangedParam(*inst, "reset", 0), kOfxStatOK);
  // The counter goes up by one with each press, which shows that the new value builds on the
  // stored one.
  EXPECT_EQ(inst->params->valueAt("presses", 0), std::vector<double>{2});
}

TEST_F(OfxParams, WritesToAKeyedParameterSetAKeyAtTheChangeTime) {
  // The keys rise from 2 at time 0 to 4 at time 10, so time 5 reads 3 by linear interpolation. The
  // reset at 7 then adds a third key with the value 1 and leaves the one at 0 alone.
  inst->params->setKey("gain", 0, {2.0});
  inst->params->setKey("gain", 10, {4.0});
  EXPECT_EQ(inst->params->valueAt("gain", 5), std::vector<double>{3.0});
  ASSERT_EQ(fx.host().userChangedParam(*inst, "reset", 7), kOfxStatOK);
  // Guards against an empty pass: without a write to "gain" the loop would check nothing.
  bool keyed = false;
  for (const ParamWrite& w : inst->params->writes()) {
    if (w.name != "gain") continue;
    keyed = true;
    EXPECT_TRUE(w.atTime);
    EXPECT_EQ(w.time, 7.0);
  }
  EXPECT_TRUE(keyed);
  EXPECT_EQ(inst->params->valueAt("gain", 7), std::vector<double>{1.0});
  EXPECT_EQ(inst->params->valueAt("gain", 0), std::vector<double>{2.0});
  EXPECT_EQ(inst->params->find("gain")->keys.size(), 3u);
}

TEST_F(OfxParams, ChoiceDrivesEnablednessOfAnotherParameter) {
  HostParam* tint = inst->params->find("tint");
  // setValue changes only the stored value. The plug-in reacts when userChangedParam delivers the
  // change, so both calls are needed, in this order.
  inst->params->setValue("mode", {1});
  ASSERT_EQ(fx.host().userChangedParam(*inst, "mode", 0), kOfxStatOK);
  EXPECT_EQ(tint->props.getInt(kOfxParamPropEnabled), 0);
  inst->params->setValue("mode", {0});
  ASSERT_EQ(fx.host().userChangedParam(*inst, "mode", 0), kOfxStatOK);
  // Going back to 0 has to enable the tint again, so the state must be set on each change and not
  // just switched off once.
  EXPECT_EQ(tint->props.getInt(kOfxParamPropEnabled), 1);
}

TEST_F(OfxParams, PersistentMessagesCarryTextVerbatimAndClear) {
  // A '%' in the text must never be taken as a format directive.
  inst->params->setText("note", "50% done %s %n");
  ASSERT_EQ(fx.host().userChangedParam(*inst, "message", 0), kOfxStatOK);
  ASSERT_TRUE(inst->hasPersistentMessage);
  EXPECT_EQ(inst->persistentMessage.type, kOfxMessageWarning);
  EXPECT_EQ(inst->persistentMessage.id, "note");
  EXPECT_EQ(inst->persistentMessage.text, "50% done %s %n");

  // With an empty note the same button removes the message instead of posting an empty one.
  inst->params->setText("note", "");
  ASSERT_EQ(fx.host().userChangedParam(*inst, "message", 0), kOfxStatOK);
  EXPECT_FALSE(inst->hasPersistentMessage);
}

TEST(OfxParamsHost, HostWithoutPersistentMessagesGetsAStatusNotACrash) {
  HostOptions options;
  options.persistentMessages = false;
  ExampleHost fx(options);
  std::string why;
  ASSERT_TRUE(fx.ready(&why)) << why;
  HostEffect* inst = fx.newInstance();
  ASSERT_NE(inst, nullptr);
  inst->params->setText("note", "hello");
  // The plug-in loads and makes instances without this feature; its lack comes out only when the
  // button needs it, as a status returned from the action.
  EXPECT_EQ(fx.host().userChangedParam(*inst, "message", 0), kOfxStatErrMissingHostFeature);
}

}  // namespace
}  // namespace ofxtest
