// Stand-in for the registration export the host calls when it scans its
// plug-ins, and the plug-in's description record (the PiPL) it compares with
// what global setup reports.
#pragma once

#include "ae_types.h"

typedef void* PF_PluginDataPtr;
typedef PF_Err (*PF_PluginDataCB2)(PF_PluginDataPtr inPtr, const A_char* inName, const A_char* inMatchName,
                                   const A_char* inCategory, const A_char* inEntryPointName, A_long inType,
                                   A_long inApiVersionMajor, A_long inApiVersionMinor, A_long inReservedInfo,
                                   const A_char* inSupportURL);
struct SPBasicSuite;
typedef PF_Err (*PF_PluginDataEntryFunction2Func)(PF_PluginDataPtr inPtr, PF_PluginDataCB2 inPluginDataCallBackPtr,
                                                  SPBasicSuite* inSPBasicSuitePtr, const char* inHostName,
                                                  const char* inHostVersion);

constexpr A_long PF_Kind_AE_EFFECT = A_long(PF_FOURCHAR('e', 'F', 'K', 'T'));
constexpr A_long PF_PIPL_ID = 16000;
constexpr A_long PF_PIPL_VENDOR = A_long(PF_FOURCHAR('8', 'B', 'I', 'M'));

// The description record of an effect, one property each.
struct PF_PiPL {
  A_long resource_id;
  A_long vendor;
  A_long kind;
  const char* name;
  const char* category;
  const char* entry_point;
  A_long pipl_version_major, pipl_version_minor;
  A_long spec_version_major, spec_version_minor;
  A_u_long effect_version;
  A_long info_flags;
  A_u_long out_flags;
  A_u_long out_flags2;
  const char* match_name;
  A_long reserved_info;
};
