// What a host sees when it loads the shipped bundle: the effect description,
// the clips, the start-up log lines, and every parameter with its option
// lists against a golden description. Keys, kinds, defaults, ranges and
// option orders are stored in host projects and must never change.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "plugin_host.h"

namespace kelvatest {
namespace {

// Ten significant digits without trailing zeros: 25.0 gives "25", and 0.1 gives "0.1" without the
// noise of its binary form. The golden file depends on this format. The buffer has room to spare,
// since even the longest result, such as -1.234567891e+308, is 17 characters.
std::string fmt(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// The separator goes in front of a string once there is text before it, so "a" and "b" with "|"
// give "a|b".
std::string joined(const ofxtest::PropertySet& p, const char* name, const char* separator) {
  std::string out;
  for (const std::string& text : p.strings(name)) out += (out.empty() ? "" : separator) + text;
  return out;
}

// Joins all dimensions of a property, so a two-dimensional default of 0.5 and 0.5 reads "0.5,0.5".
// The caller chooses the getter that fits the property's stored type.
std::string numbers(const ofxtest::PropertySet& p, const char* name, bool integer) {
  std::string out;
  for (int i = 0; i < p.dimension(name); ++i) {
    if (i) out += ",";
    out += integer ? std::to_string(p.getInt(name, i)) : fmt(p.getDouble(name, i));
  }
  return out;
}

// One line per parameter as a host holds it, in the golden file's words.
std::string describe(const ofxtest::HostParam& param) {
  const ofxtest::PropertySet& p = param.props;
  const std::string& t = param.type;
  const std::string label = " label=\"" + p.getString(kOfxPropLabel) + "\"";
  // Groups and pages hold no value, so they return early with a shorter line, without parent,
  // flags or hint.
  if (t == kOfxParamTypeGroup)
    return "group " + param.name + label + " open=" + std::to_string(p.getInt(kOfxParamPropGroupOpen));
  if (t == kOfxParamTypePage) return "page " + param.name + " children=" + joined(p, kOfxParamPropPageChild, ",");

  std::string kind, values;
  // Worked out before the kind is known and used by the numeric kinds alone. A parameter lacking
  // either minimum gets no range text. With both, the text reads like " range=0..1 display=0..1".
  const std::string range = [&] {
    if (!p.has(kOfxParamPropMin) || !p.has(kOfxParamPropDisplayMin)) return std::string();
    const bool integer = t == kOfxParamTypeInteger;
    return " range=" + numbers(p, kOfxParamPropMin, integer) + ".." + numbers(p, kOfxParamPropMax, integer) +
           " display=" + numbers(p, kOfxParamPropDisplayMin, integer) + ".." +
           numbers(p, kOfxParamPropDisplayMax, integer);
  }();
  if (t == kOfxParamTypeDouble) {
    kind = "double";
    values = " default=" + numbers(p, kOfxParamPropDefault, false) + range +
             " increment=" + fmt(p.getDouble(kOfxParamPropIncrement));
    // An angle is written into the line. Any other double must be plain, and a different type is
    // reported here under the parameter's name, since the line itself would not show it.
    if (p.getString(kOfxParamPropDoubleType) == kOfxParamDoubleTypeAngle) values += " type=angle";
    else EXPECT_EQ(p.getString(kOfxParamPropDoubleType), kOfxParamDoubleTypePlain) << param.name;
  } else if (t == kOfxParamTypeDouble2D) {
    kind = "double2d";
    values = " default=" + numbers(p, kOfxParamPropDefault, false) + range;
    EXPECT_EQ(p.getString(kOfxParamPropDoubleType), kOfxParamDoubleTypePlain) << param.name;
  } else if (t == kOfxParamTypeInteger) {
    kind = "int";
    // An integer whose limits are the full int range has no limits worth recording, so its range
    // is left out of the line. One limit that differs is enough to bring the range back.
    const bool hostRange = p.getInt(kOfxParamPropMin) == INT_MIN && p.getInt(kOfxParamPropMax) == INT_MAX;
    values = " default=" + numbers(p, kOfxParamPropDefault, true) + (hostRange ? "" : range);
  } else if (t == kOfxParamTypeBoolean) {
    kind = "bool";
    values = " default=" + numbers(p, kOfxParamPropDefault, true);
  } else if (t == kOfxParamTypeChoice) {
    kind = "choice";
    values = " default=" + numbers(p, kOfxParamPropDefault, true) + " options=" + joined(p, kOfxParamPropChoiceOption, "|");
  } else if (t == kOfxParamTypeRGB) {
    kind = "rgb";
    values = " default=" + numbers(p, kOfxParamPropDefault, false);
  } else if (t == kOfxParamTypeString) {
    kind = "string";
    values = " default=\"" + p.getString(kOfxParamPropDefault) + "\"" +
             (p.getString(kOfxParamPropStringMode) == kOfxParamStringIsLabel ? " mode=label" : "");
  } else if (t == kOfxParamTypePushButton) {
    kind = "button";
  } else {
    // A kind not handled above keeps its raw OFX type name, which then has to match the golden
    // line like the rest.
    kind = t;
  }

  std::string flags;
  // The first flag brings the " flags=" heading and later ones a comma, as in "
  // flags=static,noeval". Without flags nothing is added to the line.
  const auto flag = [&](bool on, const char* name) {
    if (on) flags += (flags.empty() ? " flags=" : ",") + std::string(name);
  };
  // These two count only when the property is there and zero, so a kind that does not carry it is
  // not taken for static or noeval.
  flag(p.has(kOfxParamPropAnimates) && p.getInt(kOfxParamPropAnimates) == 0, "static");
  flag(p.has(kOfxParamPropEvaluateOnChange) && p.getInt(kOfxParamPropEvaluateOnChange) == 0, "noeval");
  flag(p.getInt(kOfxParamPropSecret) != 0, "secret");
  flag(p.getInt(kOfxParamPropEnabled) == 0, "disabled");
  // Field order and spacing are part of the golden format; a change here means a new golden file.
  return kind + " " + param.name + label + " parent=" + p.getString(kOfxParamPropParent) + values + flags +
         " hint=\"" + p.getString(kOfxParamPropHint) + "\"";
}

// Blank lines are skipped. A file that cannot be opened gives an empty list, which the size check
// in the golden test catches.
std::vector<std::string> golden() {
  std::ifstream in(KELVA_PARAMETERS_GOLDEN);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// Loads and describes the shipped bundle afresh for each test, in both contexts, so the tests
// below only read what the host holds.
class Description : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared before the load, because the log tests expect exactly one build line and one
    // backends line, both from this describe.
    clearUserFolder();
    host = std::make_unique<ofxtest::TestHost>();
    std::string why;
    ASSERT_TRUE(host->loadBundle(KELVA_BUNDLE, &why)) << why;
    ASSERT_EQ(host->pluginCount(), 1);
    ASSERT_EQ(host->loadPlugin(0), kOfxStatOK);
    ASSERT_EQ(host->describe(), kOfxStatOK);
    ASSERT_EQ(host->describeInContext(kOfxImageEffectContextFilter), kOfxStatOK);
    ASSERT_EQ(host->describeInContext(kOfxImageEffectContextGeneral), kOfxStatOK);
  }

  // Keeps the order of params(), so the golden comparison by index also catches a parameter that
  // has moved.
  std::vector<std::string> parameters(const char* context) {
    std::vector<std::string> lines;
    for (const auto& param : host->contextDescriptor(context)->params->params()) lines.push_back(describe(*param));
    return lines;
  }

  std::unique_ptr<ofxtest::TestHost> host;
};

TEST_F(Description, PluginIdentity) {
  const OfxPlugin* plugin = host->plugin(0);
  // Hosts find the plug-in for a saved project by its identifier and major version, so a change to
  // either cuts old projects off.
  EXPECT_STREQ(plugin->pluginIdentifier, "com.quillmere.kelva");
  EXPECT_EQ(plugin->pluginVersionMajor, 2u);
  EXPECT_EQ(plugin->pluginVersionMinor, 1u);
}

TEST_F(Description, EffectDeclaresFloatRGBAFullySafeUntiledRenderingWithOpenCLAndAnOverlay) {
  const ofxtest::PropertySet& d = host->descriptor()->props;
  EXPECT_EQ(d.getString(kOfxPropLabel), "Kelva");
  EXPECT_EQ(d.getString(kOfxPropShortLabel), "Kelva");
  EXPECT_EQ(d.getString(kOfxPropLongLabel), "Kelva");
  EXPECT_EQ(d.getString(kOfxImageEffectPluginPropGrouping), "Kelva");
  // The version is spelled out here and again in the build line checked further down; a release
  // has to change both.
  EXPECT_EQ(d.getString(kOfxPropPluginDescription),
            "Kelva 2.1.1 - Creative glass for filmmakers. Physically inspired optical glass filters: prisms, ripple "
            "glass, diopters, ghosting and crystal refraction.");
  // The whole list is compared, so an extra or reordered context fails as well as a missing one.
  EXPECT_EQ(d.strings(kOfxImageEffectPropSupportedContexts),
            (std::vector<std::string>{kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral}));
  EXPECT_EQ(d.strings(kOfxImageEffectPropSupportedPixelDepths), (std::vector<std::string>{kOfxBitDepthFloat}));
  EXPECT_EQ(d.getInt(kOfxImageEffectPluginPropSingleInstance), 0);
  EXPECT_EQ(d.getInt(kOfxImageEffectPluginPropHostFrameThreading), 0);
  EXPECT_EQ(d.getInt(kOfxImageEffectPropSupportsMultiResolution), 0);
  EXPECT_EQ(d.getInt(kOfxImageEffectPropSupportsTiles), 0);
  EXPECT_EQ(d.getInt(kOfxImageEffectPropTemporalClipAccess), 0);
  EXPECT_EQ(d.getInt(kOfxImageEffectPluginPropFieldRenderTwiceAlways), 0);
  EXPECT_EQ(d.getInt(kOfxImageEffectPropSupportsMultipleClipPARs), 0);
  EXPECT_EQ(d.getString(kOfxImageEffectPluginRenderThreadSafety), kOfxImageEffectRenderFullySafe);
  EXPECT_EQ(d.getString(kOfxImageEffectPropOpenCLRenderSupported), "true");
  // No CUDA driver on this machine: neither CUDA property is declared.
  EXPECT_EQ(d.getString(kOfxImageEffectPropCudaRenderSupported), "false");
  EXPECT_EQ(d.getString(kOfxImageEffectPropCudaStreamSupported), "false");
  EXPECT_EQ(d.getString(kOfxImageEffectPropMetalRenderSupported), "false");
  EXPECT_NE(d.getPointer(kOfxImageEffectPluginPropOverlayInteractV1), nullptr);
}

TEST_F(Description, ClipsTakeRGBAOnlyWithoutTilesOrTemporalAccess) {
  for (const char* context : {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral}) {
    ofxtest::HostEffect* desc = host->contextDescriptor(context);
    ASSERT_EQ(desc->clips.size(), 2u) << context;
    const ofxtest::HostClip* source = desc->clip(kOfxImageEffectSimpleSourceClipName);
    const ofxtest::HostClip* output = desc->clip(kOfxImageEffectOutputClipName);
    // Both pointers are read below, so a missing clip ends the test here, with the context in the
    // message.
    ASSERT_TRUE(source && output) << context;
    EXPECT_EQ(source->props.strings(kOfxImageEffectPropSupportedComponents),
              (std::vector<std::string>{kOfxImageComponentRGBA}));
    EXPECT_EQ(source->props.getInt(kOfxImageEffectPropTemporalClipAccess), 0);
    EXPECT_EQ(source->props.getInt(kOfxImageEffectPropSupportsTiles), 0);
    EXPECT_EQ(source->props.getInt(kOfxImageClipPropIsMask), 0);
    EXPECT_EQ(output->props.strings(kOfxImageEffectPropSupportedComponents),
              (std::vector<std::string>{kOfxImageComponentRGBA}));
    EXPECT_EQ(output->props.getInt(kOfxImageEffectPropSupportsTiles), 0);
  }
}

TEST_F(Description, EveryParameterMatchesTheGoldenDescriptionInBothContexts) {
  const std::vector<std::string> expected = golden();
  // 89 + 6 + 1 = 96 lines. The golden file's own length is checked, so a shortened file cannot
  // pass together with an equally shortened description.
  ASSERT_EQ(expected.size(), 89u + 6u + 1u) << "89 parameters, 6 groups and the page";
  for (const char* context : {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral}) {
    const std::vector<std::string> actual = parameters(context);
    // Must stop the test when it fails, since the loop below indexes both lists by the same i.
    ASSERT_EQ(actual.size(), expected.size()) << context;
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << context << " #" << i;
  }
}

TEST_F(Description, LabelsScriptNamesAndOptionListSizes) {
  int params = 0;
  for (const auto& param : host->contextDescriptor(kOfxImageEffectContextFilter)->params->params()) {
    const ofxtest::PropertySet& p = param->props;
    // The page is skipped before the label checks, groups only after them, so the count further
    // down takes in neither: 96 - 1 - 6 = 89.
    if (param->type == kOfxParamTypePage) continue;
    EXPECT_EQ(p.getString(kOfxPropShortLabel), p.getString(kOfxPropLabel)) << param->name;
    EXPECT_EQ(p.getString(kOfxPropLongLabel), p.getString(kOfxPropLabel)) << param->name;
    if (param->type == kOfxParamTypeGroup) continue;
    ++params;
    EXPECT_EQ(p.getString(kOfxParamPropScriptName), param->name);
  }
  EXPECT_EQ(params, 89);
  // The panel builds its filter library from these lists by option index.
  ofxtest::HostParamSet& set = *host->contextDescriptor(kOfxImageEffectContextFilter)->params;
  // A size counts the options a list holds, so one appended at the end fails here too and the
  // number has to be raised with it.
  const std::pair<const char*, int> sizes[] = {{"filter", 50},    {"look", 3},         {"glassSize", 3},
                                               {"glassPreset", 8}, {"glassMotion", 11}, {"motionStyle", 6},
                                               {"quality", 3},    {"edgeMode", 5}};
  for (const auto& [key, n] : sizes) EXPECT_EQ(set.find(key)->props.dimension(kOfxParamPropChoiceOption), n) << key;
  // Indices start at 0, so this is the second of the three looks.
  EXPECT_EQ(set.find("look")->props.getString(kOfxParamPropChoiceOption, 1), "Standard");
  EXPECT_EQ(set.find("quality")->props.getString(kOfxParamPropChoiceOption, 1), "Standard");
}

TEST_F(Description, DescribeLogsTheBuildHostAndDeclaredBackends) {
  const std::vector<std::string> build = logLinesStartingWith("build ");
  ASSERT_EQ(build.size(), 1u);
  // The text after "host:" comes from the test host, so a change to its name, version or abilities
  // changes this line too.
  EXPECT_EQ(build[0], "build 2.1.1 | host: org.kelva.testhost 1.4.0 customParamInteract=0 overlays=1 opencl=1");
  const std::vector<std::string> backends = logLinesStartingWith("backends declared: ");
  ASSERT_EQ(backends.size(), 1u);
  // Only the start of the line is fixed. The OpenCL part depends on the machine, so the last check
  // asks merely that it is there.
  EXPECT_EQ(backends[0].rfind("backends declared: OpenCL=1 CUDA=0 | CUDA: libcuda.so.1 not found", 0), 0u)
      << backends[0];
  EXPECT_NE(backends[0].find(" | OpenCL runtime: "), std::string::npos) << backends[0];
}

}  // namespace
}  // namespace kelvatest
