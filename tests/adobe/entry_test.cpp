// Registration, global setup, parameter setup and the command dispatch of
// Kelva.aex, as After Effects and Premiere Pro call them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "adobe_fixture.h"
#include "effect_description.h"
#include "param_table.h"

namespace aetest {
namespace {

using Entry = AdobeTest;

// Plays the host's side of the effect's entry points: registration, global setup, parameter setup,
// then other commands, including unknown ones. Most tests send a command through the fixture's
// host and then read what the effect left behind in the output record, the declared parameters,
// the suite counts or the log. Expected values are often checked against both a literal and the
// description record, so neither can drift alone. The last test skips the host object and calls
// EffectMain itself, since it needs null arguments.
TEST(EntryExports, TheShippedModuleLoadsWithItsTwoExports) {
  Host shipped(KELVA_AEX);
  EXPECT_TRUE(shipped.loaded()) << shipped.loadError();
}

// Each text and the kind is compared with a literal and with the record. A change to the record
// alone fails the literal, and a change to the registration code alone fails both.
TEST_F(Entry, RegistrationAnswersTheDescriptionRecord) {
  Registration r;
  ASSERT_EQ(host->registerEffect(r), PF_Err_NONE);
  const PF_PiPL& pipl = kelva_adobe::kPiPL;
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.name, "Kelva");
  EXPECT_EQ(r.name, pipl.name);
  EXPECT_EQ(r.matchName, "com.quillmere.kelva");
  EXPECT_EQ(r.matchName, pipl.match_name);
  EXPECT_EQ(r.category, pipl.category);
  EXPECT_EQ(r.entryPoint, "EffectMain");
  EXPECT_EQ(r.entryPoint, pipl.entry_point);
  EXPECT_EQ(r.kind, PF_FOURCHAR('e', 'F', 'K', 'T'));
  EXPECT_EQ(r.kind, pipl.kind);
  EXPECT_EQ(r.versionMajor, 13);
  EXPECT_EQ(r.versionMinor, 29);
  EXPECT_EQ(r.reservedInfo, 8);
}

// The version and flags given at run time must equal those in the description record, which a host
// can read without running global setup.
TEST_F(Entry, GlobalSetupReportsWhatTheDescriptionRecordSays) {
  ASSERT_EQ(host->globalSetup(), PF_Err_NONE);
  const PF_PiPL& pipl = kelva_adobe::kPiPL;
  EXPECT_EQ(host->out.my_version, 0x108001u);
  EXPECT_EQ(host->out.my_version, pipl.effect_version);
  EXPECT_EQ(host->out.out_flags, 0x02000004u);
  EXPECT_EQ(host->out.out_flags, pipl.out_flags);
  EXPECT_EQ(host->out.out_flags2, 0x08001408u);
  EXPECT_EQ(host->out.out_flags2, pipl.out_flags2);
  EXPECT_EQ(pipl.resource_id, 16000);
  EXPECT_EQ(pipl.vendor, PF_FOURCHAR('8', 'B', 'I', 'M'));
  // 13 * 100 + 29 = 1329, the same version pair that registration reports.
  EXPECT_EQ(pipl.spec_version_major * 100 + pipl.spec_version_minor, 1329);
  EXPECT_EQ(host->pixelFormatClears, 0) << "no pixel-format list in After Effects";
  EXPECT_TRUE(host->pixelFormats.empty());
  EXPECT_EQ(logLines(), std::vector<std::string>{"global setup: host After Effects"});
}

// Comparing whole vectors means one format and no more, added after a single clear of the list.
// Each suite acquired must also be released, or the two records differ.
TEST_F(Entry, PremiereIsAskedForFloatBgraOnly) {
  host->playPremiere(true);
  ASSERT_EQ(host->globalSetup(), PF_Err_NONE);
  EXPECT_EQ(host->pixelFormatClears, 1);
  EXPECT_EQ(host->pixelFormats, std::vector<PrPixelFormat>{PF_FOURCHAR('B', 'G', 'r', 'a')});
  EXPECT_EQ(host->acquiredSuites, host->releasedSuites);
  EXPECT_EQ(logLines(), std::vector<std::string>{"global setup: host Premiere/Media Encoder"});
}

TEST_F(Entry, PremiereRefusingThePixelFormatSuiteFailsGlobalSetup) {
  host->playPremiere(true);
  host->refusedSuites = {kPFPixelFormatSuite};
  EXPECT_EQ(host->globalSetup(), 512);
  // Only this bit is tested, so other flags that setup may already have written do not matter.
  EXPECT_TRUE(host->out.out_flags & 0x100u);
  EXPECT_STREQ(host->out.return_msg, "Not able to acquire AEFX Suite.");
  EXPECT_TRUE(host->pixelFormats.empty());
}

// One line per declaration: everything a host stores about the parameter.
std::string describe(const PF_ParamDef& d) {
  std::ostringstream s;
  s << d.uu.id << " type=" << d.param_type << " \"" << d.name << "\" flags=" << d.flags << " ui=" << d.ui_flags;
  // The parameter values share a union, so only the member that belongs to param_type may be read.
  switch (d.param_type) {
    case PF_Param_FLOAT_SLIDER:
      s << " value=" << d.u.fs_d.value << " default=" << d.u.fs_d.dephault << " valid=" << d.u.fs_d.valid_min << ".."
        << d.u.fs_d.valid_max << " slider=" << d.u.fs_d.slider_min << ".." << d.u.fs_d.slider_max
        << " precision=" << d.u.fs_d.precision << " display=" << d.u.fs_d.display_flags
        << " tolerance=" << d.u.fs_d.curve_tolerance;
      break;
    case PF_Param_ANGLE: s << " value=" << d.u.ad.value << " default=" << d.u.ad.dephault; break;
    case PF_Param_SLIDER:
      s << " value=" << d.u.sd.value << " default=" << d.u.sd.dephault << " valid=" << d.u.sd.valid_min << ".."
        << d.u.sd.valid_max << " slider=" << d.u.sd.slider_min << ".." << d.u.sd.slider_max;
      break;
    case PF_Param_POPUP:
      // Streaming a null character pointer is undefined, so a missing choice list is written as
      // (null) and shows up in the golden.
      s << " value=" << d.u.pd.value << " default=" << d.u.pd.dephault << " choices=" << d.u.pd.num_choices
        << " names=\"" << (d.u.pd.u.namesptr ? d.u.pd.u.namesptr : "(null)") << "\"";
      break;
    case PF_Param_CHECKBOX: s << " value=" << d.u.bd.value << " default=" << d.u.bd.dephault; break;
    case PF_Param_POINT:
      s << " value=" << d.u.td.x_value << "," << d.u.td.y_value << " default=" << d.u.td.x_dephault << ","
        << d.u.td.y_dephault << " restrict=" << int(d.u.td.restrict_bounds);
      break;
    case PF_Param_COLOR: {
      const PF_Pixel& v = d.u.cd.value;
      const PF_Pixel& f = d.u.cd.dephault;
      // The channels are 8-bit and would print as characters without the int casts.
      s << " value=" << int(v.alpha) << "," << int(v.red) << "," << int(v.green) << "," << int(v.blue)
        << " default=" << int(f.alpha) << "," << int(f.red) << "," << int(f.green) << "," << int(f.blue);
      break;
    }
    case PF_Param_BUTTON: s << " text=\"" << (d.u.button_d.u.namesptr ? d.u.button_d.u.namesptr : "") << "\""; break;
    // Other types keep just the common start of the line: id, type, name and flags.
    default: break;
  }
  return s.str();
}

TEST_F(Entry, ParameterSetupDeclaresEveryRowAsTheGoldenRecords) {
  ASSERT_EQ(host->paramsSetup(), PF_Err_NONE);
  // The count is one above the 100 declared rows because After Effects counts the input layer as
  // parameter 0.
  EXPECT_EQ(host->out.num_params, 101);
  ASSERT_EQ(host->declared.size(), 100u);
  EXPECT_EQ(host->declared.front().uu.id, 1);
  // The ids run from 1 to 101 over 100 rows, so they are not consecutive throughout. Do not use an
  // id as an index into the declared list.
  EXPECT_EQ(host->declared.back().uu.id, 101);
  std::ostringstream got;
  for (const PF_ParamDef& d : host->declared) got << describe(d) << "\n";
  std::ifstream in(KELVA_ADOBE_PARAMETERS_GOLDEN);
  std::stringstream golden;
  golden << in.rdbuf();
  // The golden was read before this rewrite, so an update run still compares with the old text and
  // fails if anything changed. The next run compares with the new file.
  if (std::getenv("KELVA_UPDATE_GOLDEN")) std::ofstream(KELVA_ADOBE_PARAMETERS_GOLDEN) << got.str();
  EXPECT_EQ(got.str(), golden.str());
}

// Float sliders hold single-precision ranges and default, and a current value
// that is that float widened: 1.52 must arrive as 1.5199999809265137, which the
// golden's six digits cannot tell from the double 1.52.
TEST_F(Entry, FloatSlidersCarryTheTablesValuesAsSinglePrecisionBitForBit) {
  ASSERT_EQ(host->paramsSetup(), PF_Err_NONE);
  // The loop below indexes the declared list by table row, so the sizes must match first. The
  // assert ends the test before a short list could be read past its end.
  ASSERT_EQ(host->declared.size(), std::size_t(kelva::kParamCount));
  const auto sameBits = [](auto declared, auto expected) {
    // Passing a float against a double stops the build here. Every call must name the width it
    // expects, as in double(float(x)) for the current value.
    static_assert(sizeof declared == sizeof expected);
    return std::memcmp(&declared, &expected, sizeof declared) == 0;
  };
  int sliders = 0;
  for (int i = 0; i < kelva::kParamCount; ++i) {
    const kelva::ParamSpec& row = kelva::kParams[i];
    if (row.kind != kelva::ParamKind::Float) continue;
    ++sliders;
    const PF_FloatSliderDef& f = host->declared[std::size_t(i)].u.fs_d;
    std::ostringstream got;
    got << std::setprecision(17) << row.key << ": value " << f.value << " default " << f.dephault << " valid "
        << f.valid_min << ".." << f.valid_max << " slider " << f.slider_min << ".." << f.slider_max;
    // The current value is stored as a double but goes through float first, while the default and
    // ranges stay floats.
    EXPECT_TRUE(sameBits(f.value, double(float(row.defaultValue)))) << got.str();
    EXPECT_TRUE(sameBits(f.dephault, float(row.defaultValue))) << got.str();
    EXPECT_TRUE(sameBits(f.valid_min, float(row.minValue))) << got.str();
    EXPECT_TRUE(sameBits(f.valid_max, float(row.maxValue))) << got.str();
    EXPECT_TRUE(sameBits(f.slider_min, float(row.sliderMin))) << got.str();
    EXPECT_TRUE(sameBits(f.slider_max, float(row.sliderMax))) << got.str();
  }
  // Without this count the test would also pass if no row were of the float kind.
  EXPECT_EQ(sliders, 64) << "every float row of the table";
  // Shows that the bit comparison can tell the two apart: the widened float differs from the
  // double 1.52.
  EXPECT_FALSE(sameBits(host->param("ior").u.fs_d.value, 1.52)) << "widened from the float, not the double";
}

// Flags are compared as a whole, so an extra bit fails as well as a missing one. Popup choices
// count from 1 in After Effects, so a default of 2 is the second entry.
TEST_F(Entry, PopupsOnlyKeyframeWhenTheirRowIsAnimatable) {
  ASSERT_EQ(host->paramsSetup(), PF_Err_NONE);
  const struct {
    const char* key;
    A_long flags;
    A_long hostDefault;
  } cases[] = {{"filter", 2, 1},     {"glassPreset", 0x42, 1}, {"look", 0, 2},    {"glassSize", 0, 1},
               {"glassMotion", 0, 1}, {"motionStyle", 0, 4},    {"quality", 0, 2}, {"edgeMode", 0, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(host->param(c.key).flags, c.flags) << c.key;
    EXPECT_EQ(host->param(c.key).u.pd.dephault, c.hostDefault) << c.key;
  }
}

// Failing at 0, 37 and 99 covers the first, a middle and the last of the 100 rows. Exactly k rows
// are then declared, which also relies on the host starting each setup with an empty list.
TEST_F(Entry, AFailingAddParamIsReturnedAndNoLaterRowIsDeclared) {
  for (int k : {0, 37, 99}) {
    host->failAddParamAt = k;
    // Cleared on each pass, so the 0 expected below speaks for this pass alone.
    host->out.num_params = 0;
    EXPECT_EQ(host->paramsSetup(), PF_Err_OUT_OF_MEMORY) << k;
    EXPECT_EQ(host->declared.size(), std::size_t(k));
    EXPECT_EQ(host->out.num_params, 0) << "no count after a failed declaration";
  }
}

TEST_F(Entry, CommandsWithoutAHandlerReturnZeroAndChangeNothing) {
  for (PF_Cmd cmd : {PF_Cmd(3), PF_Cmd(5), PF_Cmd(10), PF_Cmd(25), PF_Cmd(-1), PF_Cmd(1000)}) {
    // A fresh record for each command keeps one command's output from being blamed on the next.
    host->out = PF_OutData{};
    EXPECT_EQ(host->command(cmd), PF_Err_NONE) << cmd;
    EXPECT_EQ(host->out.out_flags, 0u);
    EXPECT_EQ(host->out.return_msg[0], '\0');
  }
  EXPECT_TRUE(logLines().empty());
}

TEST_F(Entry, AboutWritesThreeLinesThroughTheHostsSprintf) {
  ASSERT_EQ(host->command(PF_Cmd_ABOUT), PF_Err_NONE);
  const std::string text = host->out.return_msg;
  // rfind with position 0 is a prefix test. It fixes the first two lines and leaves the third
  // open.
  EXPECT_EQ(text.rfind("Kelva\rCreative glass for filmmakers.\r", 0), 0u) << text;
  // Equal to the last text formatted by the host's callback, so the message did go through it.
  EXPECT_EQ(text, host->lastSprintf);
}

TEST_F(Entry, MissingHostDataIsAnErrorNotACrash) {
  PF_OutData out{};
  using Main = PF_Err (*)(PF_Cmd, PF_InData*, PF_OutData*, PF_ParamDef**, PF_LayerDef*, void*);
  void* module = ::dlopen(KELVA_AEX_UNDER_TEST, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr);
  const auto main = reinterpret_cast<Main>(::dlsym(module, "EffectMain"));
  // A null input record gives 512 even for global setup. The output record is real in every call.
  EXPECT_EQ(main(PF_Cmd_GLOBAL_SETUP, nullptr, &out, nullptr, nullptr, nullptr), 512);
  // Here the input record is present and the command's extra data is null. Both smart-render
  // commands need that data and return 512, while a changed parameter without it is simply
  // accepted.
  EXPECT_EQ(main(PF_Cmd_SMART_RENDER, &host->in, &out, nullptr, nullptr, nullptr), 512);
  EXPECT_EQ(main(PF_Cmd_SMART_PRE_RENDER, &host->in, &out, nullptr, nullptr, nullptr), 512);
  EXPECT_EQ(main(PF_Cmd_USER_CHANGED_PARAM, &host->in, &out, nullptr, nullptr, nullptr), PF_Err_NONE);
  ::dlclose(module);
}

}  // namespace
}  // namespace aetest
