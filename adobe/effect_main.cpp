// The two exports of Kelva.aex: the registration the host calls when it scans
// its plug-ins, and the one entry point every command arrives at. Nothing is
// kept between commands but the process-wide logs, counters, back-off and the
// last frame's buffers, which the set-down commands free.
#include <exception>
#include <string>

#include "adobe_log.h"
#include "ae_sdk.h"
#include "effect_description.h"
#include "frame_buffers.h"
#include "param_changes.h"
#include "render_commands.h"

#define KELVA_AE_EXPORT extern "C" __attribute__((visibility("default")))

namespace kelva_adobe {

namespace {

// Filled with name, tagline and maker; the carriage returns put each on its own line of the host's
// dialog.
constexpr const char* kAboutFormat = "%s\r%s\r%s";

// Writes the text with the host's own sprintf. If the host offers none, the message is left as it
// was and the command still succeeds.
PF_Err about(const PF_InData& in, PF_OutData& out) {
  if (in.utils && in.utils->ansi.sprintf)
    in.utils->ansi.sprintf(out.return_msg, kAboutFormat, "Kelva", "Creative glass for filmmakers.",
                           "Made by the Kelva team at Quillmere.");
  return PF_Err_NONE;
}

PF_Err globalSetup(const PF_InData& in, PF_OutData& out) {
  out.my_version = kEffectVersion;
  out.out_flags = kOutFlags;
  out.out_flags2 = kOutFlags2;
  const bool premiere = in.appl_id == PF_APPL_ID_PREMIERE;
  if (premiere) {
    const void* suite = nullptr;
    // The tests run left to right, so no null pointer is called through. The code below
    // dereferences the suite, so throwMissingSuite must not return; its exception ends in
    // EffectMain, which answers with an error code.
    if (!in.pica_basicP || !in.pica_basicP->AcquireSuite ||
        in.pica_basicP->AcquireSuite(kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1, &suite) != kSPNoError ||
        !suite)
      throwMissingSuite(&out);
    const auto* formats = static_cast<const PF_PixelFormatSuite1*>(suite);
    // Premiere then hands over float BGRA frames only.
    if (formats->ClearSupportedPixelFormats) formats->ClearSupportedPixelFormats(in.effect_ref);
    // Added after the list was cleared, so this is the one format left in it.
    if (formats->AddSupportedPixelFormat) formats->AddSupportedPixelFormat(in.effect_ref, PrPixelFormat_BGRA_4444_32f);
    // Balances AcquireSuite, and comes last because formats points into the suite.
    in.pica_basicP->ReleaseSuite(kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1);
  }
  logLine(std::string("global setup: host ") + (premiere ? "Premiere/Media Encoder" : "After Effects"));
  return PF_Err_NONE;
}

// Declares the parameters in table order. That order is a contract: row i becomes host parameter i
// + 1, which the parameter-change code relies on when it looks rows up. The first refusal by the
// host ends the loop, and num_params is then not set.
PF_Err paramsSetup(const PF_InData& in, PF_OutData& out) {
  if (!in.inter.add_param) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  for (const kelva::ParamSpec& row : kelva::kParams) {
    PF_ParamDef def = paramDefinition(row);
    // Index -1 appends the parameter after those already declared.
    const PF_Err err = in.inter.add_param(in.effect_ref, -1, &def);
    if (err != PF_Err_NONE) return err;
  }
  out.num_params = 1 + kelva::kParamCount;  // the input layer and every row
  return PF_Err_NONE;
}

// Routes one command to its handler. A command without a case here reports success, so the host
// may send ones the effect has no use for.
PF_Err dispatch(PF_Cmd cmd, PF_InData& in, PF_OutData& out, PF_ParamDef* params[], PF_LayerDef* output,
                void* extra) {
  switch (cmd) {
    case PF_Cmd_ABOUT: return about(in, out);
    case PF_Cmd_GLOBAL_SETUP: return globalSetup(in, out);
    case PF_Cmd_SEQUENCE_SETDOWN:
    case PF_Cmd_GLOBAL_SETDOWN: releaseRetainedFrameBuffers(); return PF_Err_NONE;
    case PF_Cmd_PARAMS_SETUP: return paramsSetup(in, out);
    case PF_Cmd_RENDER: return render(in, out, params, output);
    case PF_Cmd_USER_CHANGED_PARAM: {
      const auto* changed = static_cast<const PF_UserChangedParamExtra*>(extra);
      // A missing extra record is ignored without an error. The index in it counts the input layer
      // as 0, so table rows begin at 1.
      if (changed) userChangedParam(in, out, params, changed->param_index);
      return PF_Err_NONE;
    }
    case PF_Cmd_SMART_PRE_RENDER: return smartPreRender(in, static_cast<PF_PreRenderExtra*>(extra));
    case PF_Cmd_SMART_RENDER: return smartRender(in, out, static_cast<PF_SmartRenderExtra*>(extra));
    default: return PF_Err_NONE;
  }
}

}  // namespace

}  // namespace kelva_adobe

KELVA_AE_EXPORT PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                  PF_LayerDef* output, void* extra) {
  try {
    // Checked before the two pointers become references for dispatch. The params, output and extra
    // pointers are passed on unchecked, since not every command has them.
    if (!in_data || !out_data) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    return kelva_adobe::dispatch(cmd, *in_data, *out_data, params, output, extra);
  } catch (...) {
    // Nothing may leave into the host: an allocation failure, a thread that
    // could not start, a refused suite.
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
}

// Hands the fields of kPiPL to the host's callback and returns the callback's result unchanged.
// The entry point is given by name, so that text must match the exported function EffectMain.
KELVA_AE_EXPORT PF_Err PluginDataEntryFunction2(PF_PluginDataPtr inPtr, PF_PluginDataCB2 inPluginDataCallBackPtr,
                                                SPBasicSuite*, const char*, const char*) {
  if (!inPluginDataCallBackPtr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  using kelva_adobe::kPiPL;
  return inPluginDataCallBackPtr(inPtr, kPiPL.name, kPiPL.match_name, kPiPL.category, kPiPL.entry_point, kPiPL.kind,
                                 kelva_adobe::kSpecVersionMajor, kelva_adobe::kSpecVersionMinor,
                                 kelva_adobe::kRegistrationReservedInfo, "");
}
