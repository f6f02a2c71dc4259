/* OpenFX image-effect API: contexts, components, actions, properties, clip
   names and the image effect suite. */
#ifndef KELVA_OFX_IMAGE_EFFECT_H
#define KELVA_OFX_IMAGE_EFFECT_H

#include "ofx_core.h"
#include "ofx_param.h"
#include "ofx_interact.h"
#include "ofx_message_suite.h"
#include "ofx_memory_suite.h"
#include "ofx_multithread_suite.h"

#ifdef __cplusplus
extern "C" {
#endif

/* OfxPlugin::pluginApi of an image effect. Note the capitals "API". */
#define kOfxImageEffectPluginApi "OfxImageEffectPluginAPI"
/* Goes into OfxPlugin::apiVersion beside the name above. Suite versions are separate numbers,
   given when a suite is fetched. */
#define kOfxImageEffectPluginApiVersion 1

/* The three structs stay incomplete here, so plug-ins can pass the handles around but not look
   inside. Distinct struct tags let the compiler reject a clip handle where an effect handle is
   expected. */
typedef struct OfxImageEffectStruct* OfxImageEffectHandle;
typedef struct OfxImageClipStruct* OfxImageClipHandle;
typedef struct OfxImageMemoryStruct* OfxImageMemoryHandle;

/* Component values are strings and must be compared by content. Host and plug-in are separate
   binaries with their own copies of each literal, so equal names can have different addresses. */
#define kOfxImageComponentNone "OfxImageComponentNone"
#define kOfxImageComponentRGBA "OfxImageComponentRGBA"
#define kOfxImageComponentRGB "OfxImageComponentRGB"
#define kOfxImageComponentAlpha "OfxImageComponentAlpha"
#define kOfxImageComponentYUVA "OfxImageComponentYUVA"

/* The context fixes which of the standard clips and parameters further down a plug-in must define:
   a filter uses "Source", a transition uses "SourceFrom", "SourceTo" and the "Transition"
   parameter, and a retimer uses "Source" and "SourceTime". */
#define kOfxImageEffectContextGenerator "OfxImageEffectContextGenerator"
#define kOfxImageEffectContextFilter "OfxImageEffectContextFilter"
#define kOfxImageEffectContextTransition "OfxImageEffectContextTransition"
#define kOfxImageEffectContextPaint "OfxImageEffectContextPaint"
#define kOfxImageEffectContextGeneral "OfxImageEffectContextGeneral"
#define kOfxImageEffectContextRetimer "OfxImageEffectContextRetimer"

#define kOfxTypeImageEffectHost "OfxTypeImageEffectHost"
#define kOfxTypeImageEffect "OfxTypeImageEffect"
#define kOfxTypeImageEffectInstance "OfxTypeImageEffectInstance"
#define kOfxTypeClip "OfxTypeClip"
#define kOfxTypeImage "OfxTypeImage"

/* Actions. */
#define kOfxImageEffectActionGetRegionOfDefinition "OfxImageEffectActionGetRegionOfDefinition"
/* Replies with one rectangle per input clip, each stored in outArgs under the RoI prefix plus the
   clip name. */
#define kOfxImageEffectActionGetRegionsOfInterest "OfxImageEffectActionGetRegionsOfInterest"
#define kOfxImageEffectActionGetTimeDomain "OfxImageEffectActionGetTimeDomain"
/* Replies under the frame range prefix with pairs of doubles, first and last frame, so one clip
   can ask for several separate ranges. */
#define kOfxImageEffectActionGetFramesNeeded "OfxImageEffectActionGetFramesNeeded"
/* Replies per clip under the components, depth and PAR prefixes. The choices decide the format in
   which images later reach the render action. */
#define kOfxImageEffectActionGetClipPreferences "OfxImageEffectActionGetClipPreferences"
/* Lets an effect skip rendering by naming in outArgs a clip and time whose image can stand for the
   output. */
#define kOfxImageEffectActionIsIdentity "OfxImageEffectActionIsIdentity"
#define kOfxImageEffectActionRender "OfxImageEffectActionRender"
/* Begin and end bracket a run of render actions, which suits set-up that is shared by the frames
   of a sequence. */
#define kOfxImageEffectActionBeginSequenceRender "OfxImageEffectActionBeginSequenceRender"
#define kOfxImageEffectActionEndSequenceRender "OfxImageEffectActionEndSequenceRender"
/* Comes after the general describe action, once for each context the host takes up. Clips and
   parameters are defined here because they may differ between contexts. */
#define kOfxImageEffectActionDescribeInContext "OfxImageEffectActionDescribeInContext"

/* Properties. Some values differ from their macro names in the standard
   (multiple clip depths, project pixel aspect ratio, premultiplication and
   field values); those spellings are the standard's and must stay. */
#define kOfxImageEffectPropSupportedContexts "OfxImageEffectPropSupportedContexts"
#define kOfxImageEffectPropPluginHandle "OfxImageEffectPropPluginHandle"
#define kOfxImageEffectHostPropIsBackground "OfxImageEffectHostPropIsBackground"
#define kOfxImageEffectPluginPropSingleInstance "OfxImageEffectPluginPropSingleInstance"
/* The property name; the next three macros are its possible values, from one render at a time
   across all instances, through one per instance, to any number at once. */
#define kOfxImageEffectPluginRenderThreadSafety "OfxImageEffectPluginRenderThreadSafety"
#define kOfxImageEffectRenderUnsafe "OfxImageEffectRenderUnsafe"
#define kOfxImageEffectRenderInstanceSafe "OfxImageEffectRenderInstanceSafe"
#define kOfxImageEffectRenderFullySafe "OfxImageEffectRenderFullySafe"
#define kOfxImageEffectPluginPropHostFrameThreading "OfxImageEffectPluginPropHostFrameThreading"
#define kOfxImageEffectPropSupportsMultipleClipDepths "OfxImageEffectPropMultipleClipDepths"
#define kOfxImageEffectPropSupportsMultipleClipPARs "OfxImageEffectPropSupportsMultipleClipPARs"
#define kOfxImageEffectPropClipPreferencesSlaveParam "OfxImageEffectPropClipPreferencesSlaveParam"
#define kOfxImageEffectPropSetableFrameRate "OfxImageEffectPropSetableFrameRate"
#define kOfxImageEffectPropSetableFielding "OfxImageEffectPropSetableFielding"
#define kOfxImageEffectInstancePropSequentialRender "OfxImageEffectInstancePropSequentialRender"
#define kOfxImageEffectPluginPropGrouping "OfxImageEffectPluginPropGrouping"
#define kOfxImageEffectPropSupportsOverlays "OfxImageEffectPropSupportsOverlays"
/* Each overlay property holds a pointer to an interact's entry point. V2 overlays draw through the
   draw suite and its context handle, whereas V1 overlays draw with OpenGL. */
#define kOfxImageEffectPluginPropOverlayInteractV1 "OfxImageEffectPluginPropOverlayInteractV1"
#define kOfxImageEffectPluginPropOverlayInteractV2 "OfxImageEffectPluginPropOverlayInteractV2"
#define kOfxImageEffectPropSupportsMultiResolution "OfxImageEffectPropSupportsMultiResolution"
#define kOfxImageEffectPropSupportsTiles "OfxImageEffectPropSupportsTiles"
#define kOfxImageEffectPropInAnalysis "OfxImageEffectPropInAnalysis"
#define kOfxImageEffectPropTemporalClipAccess "OfxImageEffectPropTemporalClipAccess"
#define kOfxImageEffectPropContext "OfxImageEffectPropContext"
#define kOfxImageEffectPropPixelDepth "OfxImageEffectPropPixelDepth"
#define kOfxImageEffectPropComponents "OfxImageEffectPropComponents"
#define kOfxImagePropUniqueIdentifier "OfxImagePropUniqueIdentifier"
#define kOfxImageClipPropContinuousSamples "OfxImageClipPropContinuousSamples"
/* The unmapped properties describe the clip's native format, before the host converts it to what
   the clip preferences settled on. The plain depth and components properties give the converted
   format, which is the one to use when reading pixels. */
#define kOfxImageClipPropUnmappedPixelDepth "OfxImageClipPropUnmappedPixelDepth"
#define kOfxImageClipPropUnmappedComponents "OfxImageClipPropUnmappedComponents"
#define kOfxImageEffectPropPreMultiplication "OfxImageEffectPropPreMultiplication"
/* This and the next two are the values of the premultiplication property above. */
#define kOfxImageOpaque "OfxImageOpaque"
#define kOfxImagePreMultiplied "OfxImageAlphaPremultiplied"
#define kOfxImageUnPreMultiplied "OfxImageAlphaUnPremultiplied"
#define kOfxImageEffectPropSupportedPixelDepths "OfxImageEffectPropSupportedPixelDepths"
#define kOfxImageEffectPropSupportedComponents "OfxImageEffectPropSupportedComponents"
#define kOfxImageClipPropOptional "OfxImageClipPropOptional"
#define kOfxImageClipPropIsMask "OfxImageClipPropIsMask"
#define kOfxImagePropPixelAspectRatio "OfxImagePropPixelAspectRatio"
#define kOfxImageEffectPropFrameRate "OfxImageEffectPropFrameRate"
#define kOfxImageEffectPropUnmappedFrameRate "OfxImageEffectPropUnmappedFrameRate"
#define kOfxImageEffectPropFrameStep "OfxImageEffectPropFrameStep"
#define kOfxImageEffectPropFrameRange "OfxImageEffectPropFrameRange"
#define kOfxImageEffectPropUnmappedFrameRange "OfxImageEffectPropUnmappedFrameRange"
#define kOfxImageClipPropConnected "OfxImageClipPropConnected"
/* Marks output that changes from frame to frame even when no parameter or input does, such as
   noise, so that a host doesn't reuse one frame for all times. */
#define kOfxImageEffectFrameVarying "OfxImageEffectFrameVarying"
/* Two doubles, x and y, that take part in turning canonical coordinates into pixels. With scale
   0.5 and pixel aspect ratio 2, canonical x 400 becomes 400 * 0.5 / 2 = 100, while y 400 becomes
   200 because the aspect ratio applies to x alone. */
#define kOfxImageEffectPropRenderScale "OfxImageEffectPropRenderScale"
#define kOfxImageEffectPropProjectExtent "OfxImageEffectPropProjectExtent"
#define kOfxImageEffectPropProjectSize "OfxImageEffectPropProjectSize"
#define kOfxImageEffectPropProjectOffset "OfxImageEffectPropProjectOffset"
#define kOfxImageEffectPropProjectPixelAspectRatio "OfxImageEffectPropPixelAspectRatio"
#define kOfxImageEffectInstancePropEffectDuration "OfxImageEffectInstancePropEffectDuration"
#define kOfxImageClipPropFieldOrder "OfxImageClipPropFieldOrder"
/* Address of the pixel at the lower left corner of the bounds, not of pixel (0, 0). With bounds
   starting at (10, 20) and float RGBA pixels of 16 bytes, pixel (12, 21) lies one row stride plus
   2 * 16 = 32 bytes further on. */
#define kOfxImagePropData "OfxImagePropData"
#define kOfxImagePropBounds "OfxImagePropBounds"
#define kOfxImagePropRegionOfDefinition "OfxImagePropRegionOfDefinition"
/* Step in bytes from one row to the next one up. It may include padding or be negative, so rows
   must be reached through it and not through width times pixel size. */
#define kOfxImagePropRowBytes "OfxImagePropRowBytes"
#define kOfxImagePropField "OfxImagePropField"
#define kOfxImageEffectPluginPropFieldRenderTwiceAlways "OfxImageEffectPluginPropFieldRenderTwiceAlways"
#define kOfxImageClipPropFieldExtraction "OfxImageClipPropFieldExtraction"
#define kOfxImageEffectPropFieldToRender "OfxImageEffectPropFieldToRender"
#define kOfxImageEffectPropRegionOfDefinition "OfxImageEffectPropRegionOfDefinition"
#define kOfxImageEffectPropRegionOfInterest "OfxImageEffectPropRegionOfInterest"
/* Four ints in pixel coordinates, x1, y1, x2, y2, with the upper pair excluded: 0 to 100 covers
   pixels 0 to 99. */
#define kOfxImageEffectPropRenderWindow "OfxImageEffectPropRenderWindow"

/* The field values are shared by several properties, among them the clip's field order, the
   image's field and the field to render; each accepts its own subset. */
#define kOfxImageFieldNone "OfxFieldNone"
#define kOfxImageFieldLower "OfxFieldLower"
#define kOfxImageFieldUpper "OfxFieldUpper"
#define kOfxImageFieldBoth "OfxFieldBoth"
#define kOfxImageFieldSingle "OfxFieldSingle"
#define kOfxImageFieldDoubled "OfxFieldDoubled"

/* Standard clip and parameter names of the contexts. */
#define kOfxImageEffectOutputClipName "Output"
#define kOfxImageEffectSimpleSourceClipName "Source"
#define kOfxImageEffectTransitionSourceFromClipName "SourceFrom"
#define kOfxImageEffectTransitionSourceToClipName "SourceTo"
#define kOfxImageEffectTransitionParamName "Transition"
#define kOfxImageEffectRetimerParamName "SourceTime"

/* Per-clip out-argument names are these prefixes followed by the clip name,
   e.g. "OfxImageClipPropRoI_Source". */
#define kOfxImageClipPropRoIPrefix "OfxImageClipPropRoI_"
/* The full name is built at run time from prefix and clip name, so a clip must be spelled here
   exactly as it was defined. */
#define kOfxImageClipPropFrameRangePrefix "OfxImageClipPropFrameRange_"
#define kOfxImageClipPropComponentsPrefix "OfxImageClipPropComponents_"
#define kOfxImageClipPropDepthPrefix "OfxImageClipPropDepth_"
#define kOfxImageClipPropPARPrefix "OfxImageClipPropPAR_"

#define kOfxImageEffectSuite "OfxImageEffectSuite"

/* Member order is part of the binary interface. */
typedef struct OfxImageEffectSuiteV1 {
  OfxStatus (*getPropertySet)(OfxImageEffectHandle imageEffect, OfxPropertySetHandle* propHandle);
  OfxStatus (*getParamSet)(OfxImageEffectHandle imageEffect, OfxParamSetHandle* paramSet);
  /* Used while describing in context; the returned property set belongs to the clip's descriptor,
     not to a live clip. */
  OfxStatus (*clipDefine)(OfxImageEffectHandle imageEffect, const char* name, OfxPropertySetHandle* propertySet);
  /* The instance-time counterpart of clipDefine: looks a clip up by its defined name and yields
     the handle that the image calls need. */
  OfxStatus (*clipGetHandle)(OfxImageEffectHandle imageEffect, const char* name, OfxImageClipHandle* clip,
                             OfxPropertySetHandle* propertySet);
  OfxStatus (*clipGetPropertySet)(OfxImageClipHandle clip, OfxPropertySetHandle* propHandle);
  /* Each image fetched has to be handed back through clipReleaseImage, and its data pointer must
     not be used after that. The region is in canonical coordinates, unlike the pixel bounds of the
     image that comes back. */
  OfxStatus (*clipGetImage)(OfxImageClipHandle clip, OfxTime time, const OfxRectD* region,
                            OfxPropertySetHandle* imageHandle);
  /* Takes the image's property set, since an image has no handle type of its own. */
  OfxStatus (*clipReleaseImage)(OfxPropertySetHandle imageHandle);
  OfxStatus (*clipGetRegionOfDefinition)(OfxImageClipHandle clip, OfxTime time, OfxRectD* bounds);
  /* Returns a plain int, not a status: nonzero means stop rendering. Long render loops should poll
     it, for instance once per row. */
  int (*abort)(OfxImageEffectHandle imageEffect);
  /* Yields a handle, not an address. The order is alloc, lock to get the pointer, use, unlock,
     free. */
  OfxStatus (*imageMemoryAlloc)(OfxImageEffectHandle instanceHandle, size_t nBytes,
                                OfxImageMemoryHandle* memoryHandle);
  OfxStatus (*imageMemoryFree)(OfxImageMemoryHandle memoryHandle);
  /* The pointer holds good until the matching unlock; the host may move the block in between
     locks, so fetch it again each time. */
  OfxStatus (*imageMemoryLock)(OfxImageMemoryHandle memoryHandle, void** returnedPtr);
  OfxStatus (*imageMemoryUnlock)(OfxImageMemoryHandle memoryHandle);
} OfxImageEffectSuiteV1;

/* Image-effect status codes (1000 to 1999). */
#define kOfxStatErrImageFormat ((int)1000)

#ifdef __cplusplus
}
#endif

#endif
