/* OpenFX core: plug-in and host records, entry points, general actions,
   general properties, geometry types, bit depths and status codes.
   Declared from the OpenFX standard; names, values and layouts must match it
   exactly, because hosts built on the standard load our binaries. */
#ifndef KELVA_OFX_CORE_H
#define KELVA_OFX_CORE_H

#include <stddef.h>
#include <limits.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
/* Needed on the entry functions: Windows exports nothing from a DLL unless told to, and elsewhere
   a build with hidden default visibility would keep them from the host. */
#define OfxExport extern __declspec(dllexport)
#else
#define OfxExport extern __attribute__((visibility("default")))
#endif

/* The struct is never defined here, so a handle can only be passed on to suite functions, not
   looked into. */
typedef struct OfxPropertySetStruct* OfxPropertySetHandle;
typedef int OfxStatus;
typedef double OfxTime;

typedef struct OfxHost {
  OfxPropertySetHandle host;
  /* The result is untyped: cast it to the suite struct of exactly the name and version asked for,
     after testing it for null. */
  const void* (*fetchSuite)(OfxPropertySetHandle host, const char* suiteName, int suiteVersion);
} OfxHost;

/* A function type, not a pointer type, which is why OfxPlugin adds the star. Compare `action` by
   its characters, since the host's string has another address than the macro's. */
typedef OfxStatus(OfxPluginEntryPoint)(const char* action, const void* handle,
                                       OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs);

/* Read directly by the host, so the order and types of the fields are fixed. The record and its
   strings must stay valid while the binary is loaded. */
typedef struct OfxPlugin {
  const char* pluginApi;
  int apiVersion;
  const char* pluginIdentifier;
  unsigned int pluginVersionMajor;
  unsigned int pluginVersionMinor;
  /* Called before mainEntry receives its first action, so the plug-in can keep the host pointer
     for fetching suites. */
  void (*setHost)(OfxHost* host);
  OfxPluginEntryPoint* mainEntry;
} OfxPlugin;

/* The two symbols every plug-in binary exports. */
OfxExport OfxPlugin* OfxGetPlugin(int nth);
/* The host passes OfxGetPlugin indices from 0 to this count minus 1. */
OfxExport int OfxGetNumberOfPlugins(void);

/* Actions common to every plug-in API. */
#define kOfxActionLoad "OfxActionLoad"
#define kOfxActionDescribe "OfxActionDescribe"
#define kOfxActionUnload "OfxActionUnload"
#define kOfxActionPurgeCaches "OfxActionPurgeCaches"
#define kOfxActionSyncPrivateData "OfxActionSyncPrivateData"
#define kOfxActionCreateInstance "OfxActionCreateInstance"
#define kOfxActionDestroyInstance "OfxActionDestroyInstance"
#define kOfxActionInstanceChanged "OfxActionInstanceChanged"
/* Begin and end enclose a group of InstanceChanged actions, so costly updates can wait for the
   end. */
#define kOfxActionBeginInstanceChanged "OfxActionBeginInstanceChanged"
#define kOfxActionEndInstanceChanged "OfxActionEndInstanceChanged"
#define kOfxActionBeginInstanceEdit "OfxActionBeginInstanceEdit"
#define kOfxActionEndInstanceEdit "OfxActionEndInstanceEdit"

/* General properties. */
#define kOfxPropAPIVersion "OfxPropAPIVersion"
#define kOfxPropTime "OfxPropTime"
#define kOfxPropIsInteractive "OfxPropIsInteractive"
#define kOfxPluginPropFilePath "OfxPluginPropFilePath"
#define kOfxPropInstanceData "OfxPropInstanceData"
#define kOfxPropType "OfxPropType"
#define kOfxPropName "OfxPropName"
#define kOfxPropVersion "OfxPropVersion"
#define kOfxPropVersionLabel "OfxPropVersionLabel"
#define kOfxPropPluginDescription "OfxPropPluginDescription"
#define kOfxPropLabel "OfxPropLabel"
#define kOfxPropIcon "OfxPropIcon"
#define kOfxPropShortLabel "OfxPropShortLabel"
#define kOfxPropLongLabel "OfxPropLongLabel"
#define kOfxPropChangeReason "OfxPropChangeReason"
#define kOfxPropEffectInstance "OfxPropEffectInstance"
#define kOfxPropHostOSHandle "OfxPropHostOSHandle"

/* Values of kOfxPropChangeReason. */
#define kOfxChangeUserEdited "OfxChangeUserEdited"
/* Lets a plug-in recognise changes caused by its own writes, and so avoid answering them with
   further writes. */
#define kOfxChangePluginEdited "OfxChangePluginEdited"
#define kOfxChangeTime "OfxChangeTime"

typedef struct OfxRangeI { int min, max; } OfxRangeI;
typedef struct OfxRangeD { double min, max; } OfxRangeD;
typedef struct OfxPointI { int x, y; } OfxPointI;
typedef struct OfxPointD { double x, y; } OfxPointD;
/* Rectangles are x1 <= x < x2, y1 <= y < y2. */
typedef struct OfxRectI { int x1, y1, x2, y2; } OfxRectI;
/* Width is x2 - x1 with nothing added: 0.5 to 2.5 is 2 wide, and equal edges mean an empty
   rectangle. */
typedef struct OfxRectD { double x1, y1, x2, y2; } OfxRectD;

/* Markers for an unbounded side, not real coordinates: subtracting the minimum from the maximum
   overflows an int, so test for them before computing a size. */
#define kOfxFlagInfiniteMax INT_MAX
#define kOfxFlagInfiniteMin INT_MIN

/* Pixel depths. */
#define kOfxBitDepthNone "OfxBitDepthNone"
#define kOfxBitDepthByte "OfxBitDepthByte"
#define kOfxBitDepthShort "OfxBitDepthShort"
#define kOfxBitDepthHalf "OfxBitDepthHalf"
#define kOfxBitDepthFloat "OfxBitDepthFloat"

/* General status codes (1 to 999). */
#define kOfxStatOK 0
#define kOfxStatFailed ((int)1)
#define kOfxStatErrFatal ((int)2)
#define kOfxStatErrUnknown ((int)3)
#define kOfxStatErrMissingHostFeature ((int)4)
#define kOfxStatErrUnsupported ((int)5)
#define kOfxStatErrExists ((int)6)
#define kOfxStatErrFormat ((int)7)
#define kOfxStatErrMemory ((int)8)
#define kOfxStatErrBadHandle ((int)9)
#define kOfxStatErrBadIndex ((int)10)
#define kOfxStatErrValue ((int)11)
/* The three replies are non-zero but are not failures, so a plain comparison with kOfxStatOK would
   mistake them for errors. */
#define kOfxStatReplyYes ((int)12)
#define kOfxStatReplyNo ((int)13)
/* Tells the host that the action was not handled and its default behaviour applies. */
#define kOfxStatReplyDefault ((int)14)

#ifdef __cplusplus
}
#endif

#endif
