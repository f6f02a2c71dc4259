// The C API against the standard's own names, values and layouts, written out
// by hand from the standard: a single wrong string or member order would
// make real hosts reject the plug-in.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "ofx_api.h"

namespace {

// One checked constant: the text that ofx_api.h gives it next to the text the standard demands.
// Both members point at string constants that live for the whole program, so a row owns nothing
// and copying it is cheap.
struct Name {
  // Whatever the header's name expands to. This side follows ofx_api.h, so editing the header
  // changes it without touching the table.
  const char* declared;
  // The literal typed by hand in the row. It must never be built from the header's own name, or
  // the comparison would agree with itself whatever the header says.
  const char* standard;
};

// The first argument is neither stringized nor pasted, so the preprocessor expands it fully before
// it reaches the braces. Name therefore receives the header's string and not the spelling of the
// identifier. The macro is needed for this table alone and is undefined right after it.
#define ROW(macro, text) Name{macro, text}

// The text can't be derived from the identifier by dropping the leading k, which is why each row
// spells it out. kOfxPropKeySym keeps its k inside the string, kOfxImageFieldLower is
// "OfxFieldLower", and kOfxImageEffectPropSupportsMultipleClipDepths has no "Supports" in its
// text. Several names may also share one string: kOfxParamPropInteractSize and
// kOfxParamPropInteractSizeAspect do, and so do the interact actions and their plain counterparts.
// Copy such rows as they are and don't tidy them into a pattern. A constant added to the header is
// checked only once it has a row here.
const Name kNames[] = {
    // Plug-in API, suites.
    ROW(kOfxImageEffectPluginApi, "OfxImageEffectPluginAPI"),
    ROW(kOfxPropertySuite, "OfxPropertySuite"),
    ROW(kOfxImageEffectSuite, "OfxImageEffectSuite"),
    ROW(kOfxParameterSuite, "OfxParameterSuite"),
    ROW(kOfxMemorySuite, "OfxMemorySuite"),
    ROW(kOfxMultiThreadSuite, "OfxMultiThreadSuite"),
    ROW(kOfxMessageSuite, "OfxMessageSuite"),
    ROW(kOfxInteractSuite, "OfxInteractSuite"),
    ROW(kOfxDrawSuite, "OfxDrawSuite"),
    ROW(kOfxTimeLineSuite, "OfxTimeLineSuite"),
    // Actions.
    ROW(kOfxActionLoad, "OfxActionLoad"),
    ROW(kOfxActionDescribe, "OfxActionDescribe"),
    ROW(kOfxActionUnload, "OfxActionUnload"),
    ROW(kOfxActionPurgeCaches, "OfxActionPurgeCaches"),
    ROW(kOfxActionSyncPrivateData, "OfxActionSyncPrivateData"),
    ROW(kOfxActionCreateInstance, "OfxActionCreateInstance"),
    ROW(kOfxActionDestroyInstance, "OfxActionDestroyInstance"),
    ROW(kOfxActionInstanceChanged, "OfxActionInstanceChanged"),
    ROW(kOfxActionBeginInstanceChanged, "OfxActionBeginInstanceChanged"),
    ROW(kOfxActionEndInstanceChanged, "OfxActionEndInstanceChanged"),
    ROW(kOfxActionBeginInstanceEdit, "OfxActionBeginInstanceEdit"),
    ROW(kOfxActionEndInstanceEdit, "OfxActionEndInstanceEdit"),
    ROW(kOfxImageEffectActionGetRegionOfDefinition, "OfxImageEffectActionGetRegionOfDefinition"),
    ROW(kOfxImageEffectActionGetRegionsOfInterest, "OfxImageEffectActionGetRegionsOfInterest"),
    ROW(kOfxImageEffectActionGetTimeDomain, "OfxImageEffectActionGetTimeDomain"),
    ROW(kOfxImageEffectActionGetFramesNeeded, "OfxImageEffectActionGetFramesNeeded"),
    ROW(kOfxImageEffectActionGetClipPreferences, "OfxImageEffectActionGetClipPreferences"),
    ROW(kOfxImageEffectActionIsIdentity, "OfxImageEffectActionIsIdentity"),
    ROW(kOfxImageEffectActionRender, "OfxImageEffectActionRender"),
    ROW(kOfxImageEffectActionBeginSequenceRender, "OfxImageEffectActionBeginSequenceRender"),
    ROW(kOfxImageEffectActionEndSequenceRender, "OfxImageEffectActionEndSequenceRender"),
    ROW(kOfxImageEffectActionDescribeInContext, "OfxImageEffectActionDescribeInContext"),
    ROW(kOfxInteractActionDraw, "OfxInteractActionDraw"),
    ROW(kOfxInteractActionPenMotion, "OfxInteractActionPenMotion"),
    ROW(kOfxInteractActionPenDown, "OfxInteractActionPenDown"),
    ROW(kOfxInteractActionPenUp, "OfxInteractActionPenUp"),
    ROW(kOfxInteractActionKeyDown, "OfxInteractActionKeyDown"),
    ROW(kOfxInteractActionKeyUp, "OfxInteractActionKeyUp"),
    ROW(kOfxInteractActionKeyRepeat, "OfxInteractActionKeyRepeat"),
    ROW(kOfxInteractActionGainFocus, "OfxInteractActionGainFocus"),
    ROW(kOfxInteractActionLoseFocus, "OfxInteractActionLoseFocus"),
    ROW(kOfxActionDescribeInteract, "OfxActionDescribe"),
    ROW(kOfxActionCreateInstanceInteract, "OfxActionCreateInstance"),
    ROW(kOfxActionDestroyInstanceInteract, "OfxActionDestroyInstance"),
    // General properties and values.
    ROW(kOfxPropAPIVersion, "OfxPropAPIVersion"),
    ROW(kOfxPropTime, "OfxPropTime"),
    ROW(kOfxPropIsInteractive, "OfxPropIsInteractive"),
    ROW(kOfxPluginPropFilePath, "OfxPluginPropFilePath"),
    ROW(kOfxPropInstanceData, "OfxPropInstanceData"),
    ROW(kOfxPropType, "OfxPropType"),
    ROW(kOfxPropName, "OfxPropName"),
    ROW(kOfxPropVersion, "OfxPropVersion"),
    ROW(kOfxPropVersionLabel, "OfxPropVersionLabel"),
    ROW(kOfxPropPluginDescription, "OfxPropPluginDescription"),
    ROW(kOfxPropLabel, "OfxPropLabel"),
    ROW(kOfxPropIcon, "OfxPropIcon"),
    ROW(kOfxPropShortLabel, "OfxPropShortLabel"),
    ROW(kOfxPropLongLabel, "OfxPropLongLabel"),
    ROW(kOfxPropChangeReason, "OfxPropChangeReason"),
    ROW(kOfxPropEffectInstance, "OfxPropEffectInstance"),
    ROW(kOfxPropHostOSHandle, "OfxPropHostOSHandle"),
    ROW(kOfxChangeUserEdited, "OfxChangeUserEdited"),
    ROW(kOfxChangePluginEdited, "OfxChangePluginEdited"),
    ROW(kOfxChangeTime, "OfxChangeTime"),
    ROW(kOfxPropKeySym, "kOfxPropKeySym"),
    ROW(kOfxPropKeyString, "kOfxPropKeyString"),
    ROW(kOfxBitDepthNone, "OfxBitDepthNone"),
    ROW(kOfxBitDepthByte, "OfxBitDepthByte"),
    ROW(kOfxBitDepthShort, "OfxBitDepthShort"),
    ROW(kOfxBitDepthHalf, "OfxBitDepthHalf"),
    ROW(kOfxBitDepthFloat, "OfxBitDepthFloat"),
    // Object types.
    ROW(kOfxTypeImageEffectHost, "OfxTypeImageEffectHost"),
    ROW(kOfxTypeImageEffect, "OfxTypeImageEffect"),
    ROW(kOfxTypeImageEffectInstance, "OfxTypeImageEffectInstance"),
    ROW(kOfxTypeClip, "OfxTypeClip"),
    ROW(kOfxTypeImage, "OfxTypeImage"),
    ROW(kOfxTypeParameter, "OfxTypeParameter"),
    ROW(kOfxTypeParameterInstance, "OfxTypeParameterInstance"),
    // Image effect properties and values.
    ROW(kOfxImageComponentNone, "OfxImageComponentNone"),
    ROW(kOfxImageComponentRGBA, "OfxImageComponentRGBA"),
    ROW(kOfxImageComponentAlpha, "OfxImageComponentAlpha"),
    ROW(kOfxImageEffectContextGenerator, "OfxImageEffectContextGenerator"),
    ROW(kOfxImageEffectContextFilter, "OfxImageEffectContextFilter"),
    ROW(kOfxImageEffectContextTransition, "OfxImageEffectContextTransition"),
    ROW(kOfxImageEffectContextPaint, "OfxImageEffectContextPaint"),
    ROW(kOfxImageEffectContextGeneral, "OfxImageEffectContextGeneral"),
    ROW(kOfxImageEffectContextRetimer, "OfxImageEffectContextRetimer"),
    ROW(kOfxImageEffectPropSupportedContexts, "OfxImageEffectPropSupportedContexts"),
    ROW(kOfxImageEffectPropPluginHandle, "OfxImageEffectPropPluginHandle"),
    ROW(kOfxImageEffectHostPropIsBackground, "OfxImageEffectHostPropIsBackground"),
    ROW(kOfxImageEffectPluginPropSingleInstance, "OfxImageEffectPluginPropSingleInstance"),
    ROW(kOfxImageEffectPluginRenderThreadSafety, "OfxImageEffectPluginRenderThreadSafety"),
    ROW(kOfxImageEffectRenderUnsafe, "OfxImageEffectRenderUnsafe"),
    ROW(kOfxImageEffectRenderInstanceSafe, "OfxImageEffectRenderInstanceSafe"),
    ROW(kOfxImageEffectRenderFullySafe, "OfxImageEffectRenderFullySafe"),
    ROW(kOfxImageEffectPluginPropHostFrameThreading, "OfxImageEffectPluginPropHostFrameThreading"),
    ROW(kOfxImageEffectPropSupportsMultipleClipDepths, "OfxImageEffectPropMultipleClipDepths"),
    ROW(kOfxImageEffectPropSupportsMultipleClipPARs, "OfxImageEffectPropSupportsMultipleClipPARs"),
    ROW(kOfxImageEffectPropClipPreferencesSlaveParam, "OfxImageEffectPropClipPreferencesSlaveParam"),
    ROW(kOfxImageEffectPropSetableFrameRate, "OfxImageEffectPropSetableFrameRate"),
    ROW(kOfxImageEffectPropSetableFielding, "OfxImageEffectPropSetableFielding"),
    ROW(kOfxImageEffectInstancePropSequentialRender, "OfxImageEffectInstancePropSequentialRender"),
    ROW(kOfxImageEffectPluginPropGrouping, "OfxImageEffectPluginPropGrouping"),
    ROW(kOfxImageEffectPropSupportsOverlays, "OfxImageEffectPropSupportsOverlays"),
    ROW(kOfxImageEffectPluginPropOverlayInteractV1, "OfxImageEffectPluginPropOverlayInteractV1"),
    ROW(kOfxImageEffectPluginPropOverlayInteractV2, "OfxImageEffectPluginPropOverlayInteractV2"),
    ROW(kOfxImageEffectPropSupportsMultiResolution, "OfxImageEffectPropSupportsMultiResolution"),
    ROW(kOfxImageEffectPropSupportsTiles, "OfxImageEffectPropSupportsTiles"),
    ROW(kOfxImageEffectPropInAnalysis, "OfxImageEffectPropInAnalysis"),
    ROW(kOfxImageEffectPropTemporalClipAccess, "OfxImageEffectPropTemporalClipAccess"),
    ROW(kOfxImageEffectPropContext, "OfxImageEffectPropContext"),
    ROW(kOfxImageEffectPropPixelDepth, "OfxImageEffectPropPixelDepth"),
    ROW(kOfxImageEffectPropComponents, "OfxImageEffectPropComponents"),
    ROW(kOfxImagePropUniqueIdentifier, "OfxImagePropUniqueIdentifier"),
    ROW(kOfxImageClipPropContinuousSamples, "OfxImageClipPropContinuousSamples"),
    ROW(kOfxImageClipPropUnmappedPixelDepth, "OfxImageClipPropUnmappedPixelDepth"),
    ROW(kOfxImageClipPropUnmappedComponents, "OfxImageClipPropUnmappedComponents"),
    ROW(kOfxImageEffectPropPreMultiplication, "OfxImageEffectPropPreMultiplication"),
    ROW(kOfxImageOpaque, "OfxImageOpaque"),
    ROW(kOfxImagePreMultiplied, "OfxImageAlphaPremultiplied"),
    ROW(kOfxImageUnPreMultiplied, "OfxImageAlphaUnPremultiplied"),
    ROW(kOfxImageEffectPropSupportedPixelDepths, "OfxImageEffectPropSupportedPixelDepths"),
    ROW(kOfxImageEffectPropSupportedComponents, "OfxImageEffectPropSupportedComponents"),
    ROW(kOfxImageClipPropOptional, "OfxImageClipPropOptional"),
    ROW(kOfxImageClipPropIsMask, "OfxImageClipPropIsMask"),
    ROW(kOfxImagePropPixelAspectRatio, "OfxImagePropPixelAspectRatio"),
    ROW(kOfxImageEffectPropFrameRate, "OfxImageEffectPropFrameRate"),
    ROW(kOfxImageEffectPropUnmappedFrameRate, "OfxImageEffectPropUnmappedFrameRate"),
    ROW(kOfxImageEffectPropFrameStep, "OfxImageEffectPropFrameStep"),
    ROW(kOfxImageEffectPropFrameRange, "OfxImageEffectPropFrameRange"),
    ROW(kOfxImageEffectPropUnmappedFrameRange, "OfxImageEffectPropUnmappedFrameRange"),
    ROW(kOfxImageClipPropConnected, "OfxImageClipPropConnected"),
    ROW(kOfxImageEffectFrameVarying, "OfxImageEffectFrameVarying"),
    ROW(kOfxImageEffectPropRenderScale, "OfxImageEffectPropRenderScale"),
    ROW(kOfxImageEffectPropProjectExtent, "OfxImageEffectPropProjectExtent"),
    ROW(kOfxImageEffectPropProjectSize, "OfxImageEffectPropProjectSize"),
    ROW(kOfxImageEffectPropProjectOffset, "OfxImageEffectPropProjectOffset"),
    ROW(kOfxImageEffectPropProjectPixelAspectRatio, "OfxImageEffectPropPixelAspectRatio"),
    ROW(kOfxImageEffectInstancePropEffectDuration, "OfxImageEffectInstancePropEffectDuration"),
    ROW(kOfxImageClipPropFieldOrder, "OfxImageClipPropFieldOrder"),
    ROW(kOfxImagePropData, "OfxImagePropData"),
    ROW(kOfxImagePropBounds, "OfxImagePropBounds"),
    ROW(kOfxImagePropRegionOfDefinition, "OfxImagePropRegionOfDefinition"),
    ROW(kOfxImagePropRowBytes, "OfxImagePropRowBytes"),
    ROW(kOfxImagePropField, "OfxImagePropField"),
    ROW(kOfxImageEffectPluginPropFieldRenderTwiceAlways, "OfxImageEffectPluginPropFieldRenderTwiceAlways"),
    ROW(kOfxImageClipPropFieldExtraction, "OfxImageClipPropFieldExtraction"),
    ROW(kOfxImageEffectPropFieldToRender, "OfxImageEffectPropFieldToRender"),
    ROW(kOfxImageEffectPropRegionOfDefinition, "OfxImageEffectPropRegionOfDefinition"),
    ROW(kOfxImageEffectPropRegionOfInterest, "OfxImageEffectPropRegionOfInterest"),
    ROW(kOfxImageEffectPropRenderWindow, "OfxImageEffectPropRenderWindow"),
    ROW(kOfxImageFieldNone, "OfxFieldNone"),
    ROW(kOfxImageFieldLower, "OfxFieldLower"),
    ROW(kOfxImageFieldUpper, "OfxFieldUpper"),
    ROW(kOfxImageFieldBoth, "OfxFieldBoth"),
    ROW(kOfxImageFieldSingle, "OfxFieldSingle"),
    ROW(kOfxImageFieldDoubled, "OfxFieldDoubled"),
    ROW(kOfxImageEffectOutputClipName, "Output"),
    ROW(kOfxImageEffectSimpleSourceClipName, "Source"),
    ROW(kOfxImageEffectTransitionSourceFromClipName, "SourceFrom"),
    ROW(kOfxImageEffectTransitionSourceToClipName, "SourceTo"),
    ROW(kOfxImageEffectTransitionParamName, "Transition"),
    ROW(kOfxImageEffectRetimerParamName, "SourceTime"),
    ROW(kOfxImageClipPropRoIPrefix, "OfxImageClipPropRoI_"),
    ROW(kOfxImageClipPropFrameRangePrefix, "OfxImageClipPropFrameRange_"),
    // GPU rendering.
    ROW(kOfxImageEffectPropOpenGLRenderSupported, "OfxImageEffectPropOpenGLRenderSupported"),
    ROW(kOfxImageEffectPropOpenGLEnabled, "OfxImageEffectPropOpenGLEnabled"),
    ROW(kOfxImageEffectPropCudaRenderSupported, "OfxImageEffectPropCudaRenderSupported"),
    ROW(kOfxImageEffectPropCudaEnabled, "OfxImageEffectPropCudaEnabled"),
    ROW(kOfxImageEffectPropCudaStreamSupported, "OfxImageEffectPropCudaStreamSupported"),
    ROW(kOfxImageEffectPropCudaStream, "OfxImageEffectPropCudaStream"),
    ROW(kOfxImageEffectPropMetalRenderSupported, "OfxImageEffectPropMetalRenderSupported"),
    ROW(kOfxImageEffectPropMetalEnabled, "OfxImageEffectPropMetalEnabled"),
    ROW(kOfxImageEffectPropMetalCommandQueue, "OfxImageEffectPropMetalCommandQueue"),
    ROW(kOfxImageEffectPropOpenCLRenderSupported, "OfxImageEffectPropOpenCLRenderSupported"),
    ROW(kOfxImageEffectPropOpenCLEnabled, "OfxImageEffectPropOpenCLEnabled"),
    ROW(kOfxImageEffectPropOpenCLCommandQueue, "OfxImageEffectPropOpenCLCommandQueue"),
    // Parameters.
    ROW(kOfxParamTypeInteger, "OfxParamTypeInteger"),
    ROW(kOfxParamTypeDouble, "OfxParamTypeDouble"),
    ROW(kOfxParamTypeBoolean, "OfxParamTypeBoolean"),
    ROW(kOfxParamTypeChoice, "OfxParamTypeChoice"),
    ROW(kOfxParamTypeRGBA, "OfxParamTypeRGBA"),
    ROW(kOfxParamTypeRGB, "OfxParamTypeRGB"),
    ROW(kOfxParamTypeDouble2D, "OfxParamTypeDouble2D"),
    ROW(kOfxParamTypeInteger2D, "OfxParamTypeInteger2D"),
    ROW(kOfxParamTypeDouble3D, "OfxParamTypeDouble3D"),
    ROW(kOfxParamTypeInteger3D, "OfxParamTypeInteger3D"),
    ROW(kOfxParamTypeString, "OfxParamTypeString"),
    ROW(kOfxParamTypeCustom, "OfxParamTypeCustom"),
    ROW(kOfxParamTypeGroup, "OfxParamTypeGroup"),
    ROW(kOfxParamTypePage, "OfxParamTypePage"),
    ROW(kOfxParamTypePushButton, "OfxParamTypePushButton"),
    ROW(kOfxParamHostPropSupportsCustomAnimation, "OfxParamHostPropSupportsCustomAnimation"),
    ROW(kOfxParamHostPropSupportsStringAnimation, "OfxParamHostPropSupportsStringAnimation"),
    ROW(kOfxParamHostPropSupportsBooleanAnimation, "OfxParamHostPropSupportsBooleanAnimation"),
    ROW(kOfxParamHostPropSupportsChoiceAnimation, "OfxParamHostPropSupportsChoiceAnimation"),
    ROW(kOfxParamHostPropSupportsCustomInteract, "OfxParamHostPropSupportsCustomInteract"),
    ROW(kOfxParamHostPropMaxParameters, "OfxParamHostPropMaxParameters"),
    ROW(kOfxParamHostPropMaxPages, "OfxParamHostPropMaxPages"),
    ROW(kOfxParamHostPropPageRowColumnCount, "OfxParamHostPropPageRowColumnCount"),
    ROW(kOfxParamPageSkipRow, "OfxParamPageSkipRow"),
    ROW(kOfxParamPageSkipColumn, "OfxParamPageSkipColumn"),
    ROW(kOfxParamPropInteractV1, "OfxParamPropInteractV1"),
    ROW(kOfxParamPropInteractSize, "OfxParamPropInteractSizeAspect"),
    ROW(kOfxParamPropInteractSizeAspect, "OfxParamPropInteractSizeAspect"),
    ROW(kOfxParamPropInteractMinimumSize, "OfxParamPropInteractMinimumSize"),
    ROW(kOfxParamPropInteractPreferedSize, "OfxParamPropInteractPreferedSize"),
    ROW(kOfxParamPropType, "OfxParamPropType"),
    ROW(kOfxParamPropAnimates, "OfxParamPropAnimates"),
    ROW(kOfxParamPropCanUndo, "OfxParamPropCanUndo"),
    ROW(kOfxParamPropIsAnimating, "OfxParamPropIsAnimating"),
    ROW(kOfxParamPropPluginMayWrite, "OfxParamPropPluginMayWrite"),
    ROW(kOfxParamPropPersistant, "OfxParamPropPersistant"),
    ROW(kOfxParamPropEvaluateOnChange, "OfxParamPropEvaluateOnChange"),
    ROW(kOfxParamPropSecret, "OfxParamPropSecret"),
    ROW(kOfxParamPropScriptName, "OfxParamPropScriptName"),
    ROW(kOfxParamPropCacheInvalidation, "OfxParamPropCacheInvalidation"),
    ROW(kOfxParamInvalidateValueChange, "OfxParamInvalidateValueChange"),
    ROW(kOfxParamInvalidateValueChangeToEnd, "OfxParamInvalidateValueChangeToEnd"),
    ROW(kOfxParamInvalidateAll, "OfxParamInvalidateAll"),
    ROW(kOfxParamPropHint, "OfxParamPropHint"),
    ROW(kOfxParamPropDefault, "OfxParamPropDefault"),
    ROW(kOfxParamPropDoubleType, "OfxParamPropDoubleType"),
    ROW(kOfxParamDoubleTypePlain, "OfxParamDoubleTypePlain"),
    ROW(kOfxParamDoubleTypeScale, "OfxParamDoubleTypeScale"),
    ROW(kOfxParamDoubleTypeAngle, "OfxParamDoubleTypeAngle"),
    ROW(kOfxParamDoubleTypeTime, "OfxParamDoubleTypeTime"),
    ROW(kOfxParamDoubleTypeAbsoluteTime, "OfxParamDoubleTypeAbsoluteTime"),
    ROW(kOfxParamDoubleTypeNormalisedX, "OfxParamDoubleTypeNormalisedX"),
    ROW(kOfxParamDoubleTypeNormalisedY, "OfxParamDoubleTypeNormalisedY"),
    ROW(kOfxParamDoubleTypeNormalisedXAbsolute, "OfxParamDoubleTypeNormalisedXAbsolute"),
    ROW(kOfxParamDoubleTypeNormalisedYAbsolute, "OfxParamDoubleTypeNormalisedYAbsolute"),
    ROW(kOfxParamDoubleTypeNormalisedXY, "OfxParamDoubleTypeNormalisedXY"),
    ROW(kOfxParamDoubleTypeNormalisedXYAbsolute, "OfxParamDoubleTypeNormalisedXYAbsolute"),
    ROW(kOfxParamPropShowTimeMarker, "OfxParamPropShowTimeMarker"),
    ROW(kOfxPluginPropParamPageOrder, "OfxPluginPropParamPageOrder"),
    ROW(kOfxParamPropPageChild, "OfxParamPropPageChild"),
    ROW(kOfxParamPropParent, "OfxParamPropParent"),
    ROW(kOfxParamPropGroupOpen, "OfxParamPropGroupOpen"),
    ROW(kOfxParamPropEnabled, "OfxParamPropEnabled"),
    ROW(kOfxParamPropDataPtr, "OfxParamPropDataPtr"),
    ROW(kOfxParamPropChoiceOption, "OfxParamPropChoiceOption"),
    ROW(kOfxParamPropMin, "OfxParamPropMin"),
    ROW(kOfxParamPropMax, "OfxParamPropMax"),
    ROW(kOfxParamPropDisplayMin, "OfxParamPropDisplayMin"),
    ROW(kOfxParamPropDisplayMax, "OfxParamPropDisplayMax"),
    ROW(kOfxParamPropIncrement, "OfxParamPropIncrement"),
    ROW(kOfxParamPropDigits, "OfxParamPropDigits"),
    ROW(kOfxParamPropDimensionLabel, "OfxParamPropDimensionLabel"),
    ROW(kOfxParamPropIsAutoKeying, "OfxParamPropIsAutoKeying"),
    ROW(kOfxParamPropCustomInterpCallbackV1, "OfxParamPropCustomCallbackV1"),
    ROW(kOfxParamPropStringMode, "OfxParamPropStringMode"),
    ROW(kOfxParamPropStringFilePathExists, "OfxParamPropStringFilePathExists"),
    ROW(kOfxParamStringIsSingleLine, "OfxParamStringIsSingleLine"),
    ROW(kOfxParamStringIsMultiLine, "OfxParamStringIsMultiLine"),
    ROW(kOfxParamStringIsFilePath, "OfxParamStringIsFilePath"),
    ROW(kOfxParamStringIsDirectoryPath, "OfxParamStringIsDirectoryPath"),
    ROW(kOfxParamStringIsLabel, "OfxParamStringIsLabel"),
    ROW(kOfxParamPropCustomValue, "OfxParamPropCustomValue"),
    ROW(kOfxParamPropInterpolationTime, "OfxParamPropInterpolationTime"),
    ROW(kOfxParamPropInterpolationAmount, "OfxParamPropInterpolationAmount"),
    // Interacts and messages.
    ROW(kOfxInteractPropSlaveToParam, "OfxInteractPropSlaveToParam"),
    ROW(kOfxInteractPropPixelScale, "OfxInteractPropPixelScale"),
    ROW(kOfxInteractPropBackgroundColour, "OfxInteractPropBackgroundColour"),
    ROW(kOfxInteractPropSuggestedColour, "OfxInteractPropSuggestedColour"),
    ROW(kOfxInteractPropPenPosition, "OfxInteractPropPenPosition"),
    ROW(kOfxInteractPropPenViewportPosition, "OfxInteractPropPenViewportPosition"),
    ROW(kOfxInteractPropPenPressure, "OfxInteractPropPenPressure"),
    ROW(kOfxInteractPropBitDepth, "OfxInteractPropBitDepth"),
    ROW(kOfxInteractPropHasAlpha, "OfxInteractPropHasAlpha"),
    ROW(kOfxInteractPropDrawContext, "OfxInteractPropDrawContext"),
    ROW(kOfxMessageFatal, "OfxMessageFatal"),
    ROW(kOfxMessageError, "OfxMessageError"),
    ROW(kOfxMessageWarning, "OfxMessageWarning"),
    ROW(kOfxMessageMessage, "OfxMessageMessage"),
    ROW(kOfxMessageLog, "OfxMessageLog"),
    ROW(kOfxMessageQuestion, "OfxMessageQuestion"),
};

#undef ROW

// Hosts and plug-ins find properties, suites and actions by comparing these strings, and the
// compiler can't notice a misspelt one. A wrong letter builds without complaint and shows up only
// as an unknown property or an unsupported suite at run time, so the text itself is tested.
TEST(OfxApiNames, EveryNameIsTheStandardsText) {
  // Wrapping both sides in std::string makes EXPECT_EQ compare characters; on two const char
  // pointers it would compare addresses, and equal texts could fail or pass depending on how the
  // linker merges literals. EXPECT rather than ASSERT lets the loop run on, so one run lists every
  // wrong row with both texts.
  for (const Name& n : kNames) EXPECT_EQ(std::string(n.declared), std::string(n.standard));
}

// A status travels between host and plug-in as a bare number, so both sides must agree on the
// value and not merely on the name. Renumbering one would turn, for example, a reply of "default"
// (14) into some other answer without any compile error.
TEST(OfxApiNames, StatusCodesHaveTheStandardsValues) {
  // The first number is the header's, the second the standard's. The general codes run without
  // gaps from 0 to 14, while the image effect codes start again at 1000. The GPU and GL names are
  // two spellings of one code, so 1001 and 1002 each appear twice on purpose. The last entry is no
  // status but the image effect API version; it sits here because it is also a plain integer that
  // must match.
  const std::pair<int, int> codes[] = {
      {kOfxStatOK, 0},           {kOfxStatFailed, 1},        {kOfxStatErrFatal, 2},
      {kOfxStatErrUnknown, 3},   {kOfxStatErrMissingHostFeature, 4}, {kOfxStatErrUnsupported, 5},
      {kOfxStatErrExists, 6},    {kOfxStatErrFormat, 7},     {kOfxStatErrMemory, 8},
      {kOfxStatErrBadHandle, 9}, {kOfxStatErrBadIndex, 10},  {kOfxStatErrValue, 11},
      {kOfxStatReplyYes, 12},    {kOfxStatReplyNo, 13},      {kOfxStatReplyDefault, 14},
      {kOfxStatErrImageFormat, 1000}, {kOfxStatGPUOutOfMemory, 1001}, {kOfxStatGLOutOfMemory, 1001},
      {kOfxStatGPURenderFailed, 1002}, {kOfxStatGLRenderFailed, 1002}, {kOfxImageEffectPluginApiVersion, 1},
  };
  // A failure prints the two numbers and not the constant's name, so look up the row by its
  // expected value. For 1001 and 1002 that leaves two candidates, the GPU and the GL spelling.
  for (const auto& c : codes) EXPECT_EQ(c.first, c.second);
}

// These enumerators are passed as arguments to the draw suite, so the host sees only their
// numbers. Inserting or reordering an enumerator in the header would shift the ones after it and
// make the host draw another shape or colour, which is what these checks catch.
TEST(OfxApiNames, DrawSuiteEnumeratorsHaveTheStandardsValues) {
  // Only the first and last colours are pinned. If the enumerators between them count up by one, 0
  // and 6 leave room for exactly five others, so adding or dropping one moves the last and fails
  // the next check. Two swapped neighbours in between would not show here.
  EXPECT_EQ(kOfxStandardColourOverlayBackground, 0);
  EXPECT_EQ(kOfxStandardColourOverlayText, 6);
  // The stipple patterns are a plain sequence from 0 to 4 and each is checked, so a swap shows up
  // as two failures.
  EXPECT_EQ(kOfxDrawLineStipplePatternSolid, 0);
  EXPECT_EQ(kOfxDrawLineStipplePatternDot, 1);
  EXPECT_EQ(kOfxDrawLineStipplePatternDash, 2);
  EXPECT_EQ(kOfxDrawLineStipplePatternAltDash, 3);
  EXPECT_EQ(kOfxDrawLineStipplePatternDotDash, 4);
  // Primitives are numbered on their own from 0 and overlap the stipple values: 2 is a line loop
  // here and a dash there. The numbers mean something only together with the suite function they
  // are passed to.
  EXPECT_EQ(kOfxDrawPrimitiveLines, 0);
  EXPECT_EQ(kOfxDrawPrimitiveLineStrip, 1);
  EXPECT_EQ(kOfxDrawPrimitiveLineLoop, 2);
  EXPECT_EQ(kOfxDrawPrimitiveRectangle, 3);
  EXPECT_EQ(kOfxDrawPrimitivePolygon, 4);
  EXPECT_EQ(kOfxDrawPrimitiveEllipse, 5);
  // Unlike the sequences above, alignments are bit flags. Left, right, top, bottom and baseline
  // take the bits 1, 2, 4, 8 and 16, so one horizontal and one vertical choice can be joined with
  // a bitwise or: right and top give 2 | 4 = 6. A new flag would have to take the next free bit,
  // 32.
  EXPECT_EQ(kOfxDrawTextAlignmentLeft, 1);
  EXPECT_EQ(kOfxDrawTextAlignmentRight, 2);
  EXPECT_EQ(kOfxDrawTextAlignmentTop, 4);
  EXPECT_EQ(kOfxDrawTextAlignmentBottom, 8);
  EXPECT_EQ(kOfxDrawTextAlignmentBaseline, 16);
  // Centring horizontally is left and right together, 1 | 2 = 3, so it has no bit of its own. Code
  // that tests the left bit alone also finds it set for centred text and has to compare both bits.
  EXPECT_EQ(kOfxDrawTextAlignmentCenterH, 3);
  // Vertical centring is top with baseline, 4 | 16 = 20, and not top with bottom, which would be 4
  // | 8 = 12. The obvious guess by analogy with the horizontal case is wrong, so the value is
  // pinned separately.
  EXPECT_EQ(kOfxDrawTextAlignmentCenterV, 20);
  // C++ lets the compiler choose the integer type behind an enum without a fixed one, so the size
  // is checked as well as the values. With another size, a colour passed by value or through a
  // pointer would not line up with what a C host expects.
  EXPECT_EQ(sizeof(OfxStandardColour), sizeof(int));  // C enums pass as int
}

// Slot n of a suite lies n pointers from its start, in the standard's order.
#define SLOT(suite, member, n) EXPECT_EQ(offsetof(suite, member), (n) * sizeof(void*)) << #suite "::" #member

// A suite is a struct of function pointers that one side fills and the other calls by position, so
// the order of members is the real interface. Two functions swapped in the header would still
// compile, yet each call would land in the other function with the wrong arguments. The offsets
// prove the order only; a member with a wrong signature in the right slot passes. Each failure
// names its suite and member, since SLOT streams both.
TEST(OfxApiLayout, SuiteMembersAreInTheStandardsOrder) {
  // The host record is the first thing a plug-in receives, and each suite is obtained through its
  // fetchSuite. If these two members were swapped, nothing that follows could be fetched at all.
  // With 8-byte pointers they lie at bytes 0 and 8.
  SLOT(OfxHost, host, 0);
  SLOT(OfxHost, fetchSuite, 1);

  // The first sixteen slots form a grid: four groups (set one, set many, get one, get many), each
  // in the type order pointer, string, double, int. A slot is 4 times the group plus the type,
  // both counted from 0. For propGetDoubleN that is 4 * 3 + 2 = 14.
  SLOT(OfxPropertySuiteV1, propSetPointer, 0);
  SLOT(OfxPropertySuiteV1, propSetString, 1);
  SLOT(OfxPropertySuiteV1, propSetDouble, 2);
  SLOT(OfxPropertySuiteV1, propSetInt, 3);
  // The variants for several values form a group of their own and don't alternate with the single
  // ones, so propSetPointerN comes four slots after propSetPointer and not directly behind it.
  SLOT(OfxPropertySuiteV1, propSetPointerN, 4);
  SLOT(OfxPropertySuiteV1, propSetStringN, 5);
  SLOT(OfxPropertySuiteV1, propSetDoubleN, 6);
  SLOT(OfxPropertySuiteV1, propSetIntN, 7);
  // The getters repeat the setters' order eight slots further on: propSetString is slot 1,
  // propGetString slot 9.
  SLOT(OfxPropertySuiteV1, propGetPointer, 8);
  SLOT(OfxPropertySuiteV1, propGetString, 9);
  SLOT(OfxPropertySuiteV1, propGetDouble, 10);
  SLOT(OfxPropertySuiteV1, propGetInt, 11);
  SLOT(OfxPropertySuiteV1, propGetPointerN, 12);
  SLOT(OfxPropertySuiteV1, propGetStringN, 13);
  SLOT(OfxPropertySuiteV1, propGetDoubleN, 14);
  SLOT(OfxPropertySuiteV1, propGetIntN, 15);
  // Reset and dimension don't depend on the value type, so they fall outside the grid and follow
  // it.
  SLOT(OfxPropertySuiteV1, propReset, 16);
  SLOT(OfxPropertySuiteV1, propGetDimension, 17);
  // Offsets can't reveal a member added after the last one checked, so the size closes the list:
  // 18 slots, numbered 0 to 17, and nothing more. With 8-byte pointers that is 144 bytes.
  EXPECT_EQ(sizeof(OfxPropertySuiteV1), 18 * sizeof(void*));

  // The first two slots lead from an effect handle to its property set and its parameter set. The
  // clip functions follow as one run from slot 2 to 7.
  SLOT(OfxImageEffectSuiteV1, getPropertySet, 0);
  SLOT(OfxImageEffectSuiteV1, getParamSet, 1);
  SLOT(OfxImageEffectSuiteV1, clipDefine, 2);
  SLOT(OfxImageEffectSuiteV1, clipGetHandle, 3);
  SLOT(OfxImageEffectSuiteV1, clipGetPropertySet, 4);
  SLOT(OfxImageEffectSuiteV1, clipGetImage, 5);
  SLOT(OfxImageEffectSuiteV1, clipReleaseImage, 6);
  SLOT(OfxImageEffectSuiteV1, clipGetRegionOfDefinition, 7);
  // abort stands between the clip functions and the image memory functions. Moving it to the end,
  // where it might look tidier, would shift all four memory functions by one slot.
  SLOT(OfxImageEffectSuiteV1, abort, 8);
  SLOT(OfxImageEffectSuiteV1, imageMemoryAlloc, 9);
  // The memory functions come in the order alloc, free, lock, unlock. Sorting them by use, with
  // free last, would make a host release memory when it was asked to lock it.
  SLOT(OfxImageEffectSuiteV1, imageMemoryFree, 10);
  SLOT(OfxImageEffectSuiteV1, imageMemoryLock, 11);
  SLOT(OfxImageEffectSuiteV1, imageMemoryUnlock, 12);
  // Thirteen slots, 0 to 12, so 104 bytes with 8-byte pointers. Any member added to this version
  // of the suite would fail here; a published suite grows by a new version and not by a longer
  // struct.
  EXPECT_EQ(sizeof(OfxImageEffectSuiteV1), 13 * sizeof(void*));

  SLOT(OfxParameterSuiteV1, paramDefine, 0);
  SLOT(OfxParameterSuiteV1, paramGetHandle, 1);
  // This name and the next differ by a single word, which makes them easy to swap. Slot 2 is for
  // the parameter set as a whole, and "Set" in its name is a noun; slot 3 is for one parameter.
  SLOT(OfxParameterSuiteV1, paramSetGetPropertySet, 2);
  SLOT(OfxParameterSuiteV1, paramGetPropertySet, 3);
  // The value functions are ordered by reading first: value, value at a time, derivative and
  // integral fill slots 4 to 7, and only then come the two setters. The setters are therefore not
  // next to their getters: paramSetValue is slot 8, four after paramGetValue.
  SLOT(OfxParameterSuiteV1, paramGetValue, 4);
  SLOT(OfxParameterSuiteV1, paramGetValueAtTime, 5);
  SLOT(OfxParameterSuiteV1, paramGetDerivative, 6);
  SLOT(OfxParameterSuiteV1, paramGetIntegral, 7);
  SLOT(OfxParameterSuiteV1, paramSetValue, 8);
  SLOT(OfxParameterSuiteV1, paramSetValueAtTime, 9);
  // The key functions fill slots 10 to 14. Note that the time lookup comes before the index
  // lookup, and deleting one key before deleting all of them.
  SLOT(OfxParameterSuiteV1, paramGetNumKeys, 10);
  SLOT(OfxParameterSuiteV1, paramGetKeyTime, 11);
  SLOT(OfxParameterSuiteV1, paramGetKeyIndex, 12);
  SLOT(OfxParameterSuiteV1, paramDeleteKey, 13);
  SLOT(OfxParameterSuiteV1, paramDeleteAllKeys, 14);
  SLOT(OfxParameterSuiteV1, paramCopy, 15);
  // The pair that brackets one undo step stands last, after paramCopy. Swapping begin and end
  // would compile, but each undo block would be closed before it was opened.
  SLOT(OfxParameterSuiteV1, paramEditBegin, 16);
  SLOT(OfxParameterSuiteV1, paramEditEnd, 17);
  // Eighteen slots again, the same size as the property suite. The size alone could not tell the
  // two apart, so it only supplements the offsets above.
  EXPECT_EQ(sizeof(OfxParameterSuiteV1), 18 * sizeof(void*));

  // From this suite on there is no size check. The rows pin the named members and their order, but
  // a member appended behind the last one would go unnoticed.
  SLOT(OfxMemorySuiteV1, memoryAlloc, 0);
  SLOT(OfxMemorySuiteV1, memoryFree, 1);

  // Four thread functions come first, then five for mutexes. Try-lock is last, after unlock, and
  // not beside lock.
  SLOT(OfxMultiThreadSuiteV1, multiThread, 0);
  SLOT(OfxMultiThreadSuiteV1, multiThreadNumCPUs, 1);
  SLOT(OfxMultiThreadSuiteV1, multiThreadIndex, 2);
  SLOT(OfxMultiThreadSuiteV1, multiThreadIsSpawnedThread, 3);
  SLOT(OfxMultiThreadSuiteV1, mutexCreate, 4);
  SLOT(OfxMultiThreadSuiteV1, mutexDestroy, 5);
  SLOT(OfxMultiThreadSuiteV1, mutexLock, 6);
  // The capital L in UnLock is the standard's spelling. Since offsetof needs the exact member
  // name, correcting it in the header would stop this line from compiling.
  SLOT(OfxMultiThreadSuiteV1, mutexUnLock, 7);
  SLOT(OfxMultiThreadSuiteV1, mutexTryLock, 8);

  // Version 2 keeps message in slot 0 and adds the persistent pair behind it. A caller that knows
  // only version 1 would therefore still find message in the same place in a version 2 table.
  SLOT(OfxMessageSuiteV1, message, 0);
  SLOT(OfxMessageSuiteV2, message, 0);
  SLOT(OfxMessageSuiteV2, setPersistentMessage, 1);
  SLOT(OfxMessageSuiteV2, clearPersistentMessage, 2);

  // The three interact functions have no get or set pattern to derive their order from, so the
  // numbers here are the only guide.
  SLOT(OfxInteractSuiteV1, interactSwapBuffers, 0);
  SLOT(OfxInteractSuiteV1, interactRedraw, 1);
  SLOT(OfxInteractSuiteV1, interactGetPropertySet, 2);

  // In this suite the getter precedes the setter, and the state functions (colour, line width,
  // stipple) precede the two that draw.
  SLOT(OfxDrawSuiteV1, getColour, 0);
  SLOT(OfxDrawSuiteV1, setColour, 1);
  SLOT(OfxDrawSuiteV1, setLineWidth, 2);
  SLOT(OfxDrawSuiteV1, setLineStipple, 3);
  SLOT(OfxDrawSuiteV1, draw, 4);
  SLOT(OfxDrawSuiteV1, drawText, 5);

  // The read of the bounds comes last, separated from the read of the current time by gotoTime.
  // Grouping the two getters would make a request for the bounds move the timeline instead.
  SLOT(OfxTimeLineSuiteV1, getTime, 0);
  SLOT(OfxTimeLineSuiteV1, gotoTime, 1);
  SLOT(OfxTimeLineSuiteV1, getTimeBounds, 2);
}

// The host reads this record straight from the plug-in's binary before it has called anything in
// it but the entry points that return it. A shifted field would make it take an integer for a
// string pointer or jump to a wrong address. The geometry types are checked as well because both
// sides read and write them through pointers.
TEST(OfxApiLayout, PluginRecordAndGeometryMatchTheStandard) {
  // OfxPlugin: pluginApi, apiVersion, pluginIdentifier, major, minor, setHost, mainEntry.
  EXPECT_EQ(offsetof(OfxPlugin, pluginApi), 0u);
  // The API version is an int directly behind the first pointer, at byte 8 with 8-byte pointers.
  EXPECT_EQ(offsetof(OfxPlugin, apiVersion), sizeof(void*));
  // The int before it fills only 4 of 8 bytes on a 64-bit platform, and the compiler pads the rest
  // so that this pointer is aligned. It therefore starts at byte 16 and not at 12. Packing the
  // struct would remove that gap and break the layout.
  EXPECT_EQ(offsetof(OfxPlugin, pluginIdentifier), 2 * sizeof(void*));
  EXPECT_EQ(offsetof(OfxPlugin, pluginVersionMajor), 3 * sizeof(void*));
  // The two version numbers share one pointer-sized slot without padding between them: with 8-byte
  // pointers, major lies at byte 24 and minor at 28.
  EXPECT_EQ(offsetof(OfxPlugin, pluginVersionMinor), 3 * sizeof(void*) + sizeof(unsigned int));
  // This offset and the next assume 8-byte pointers and 4-byte ints, where the two version numbers
  // end exactly at byte 32 = 4 * 8. With 4-byte pointers they would take a slot each, and setHost
  // would come at byte 20 and not at 16.
  EXPECT_EQ(offsetof(OfxPlugin, setHost), 4 * sizeof(void*));
  EXPECT_EQ(offsetof(OfxPlugin, mainEntry), 5 * sizeof(void*));
  // A size of exactly four ints rules out padding and extra members.
  EXPECT_EQ(sizeof(OfxRectI), 4 * sizeof(int));
  // y2 in the last place fits the order x1, y1, x2, y2, the lower corner followed by the upper
  // one.
  EXPECT_EQ(offsetof(OfxRectI, y2), 3 * sizeof(int));
  EXPECT_EQ(sizeof(OfxRectD), 4 * sizeof(double));
  // x2 at the third place tells corner order apart from x1, x2, y1, y2, where it would be second.
  // The size above would be the same for both.
  EXPECT_EQ(offsetof(OfxRectD, x2), 2 * sizeof(double));
  // A point and a range are both two doubles, so these sizes catch a changed element type or an
  // added member but not swapped members.
  EXPECT_EQ(sizeof(OfxPointD), 2 * sizeof(double));
  EXPECT_EQ(sizeof(OfxRangeD), 2 * sizeof(double));
  // Colours use float where the geometry uses double: 16 bytes, and not 32. Passing the address of
  // four doubles would make the host read halves of them as components.
  EXPECT_EQ(sizeof(OfxRGBAColourF), 4 * sizeof(float));
  // Times are fractional frames in a double. This type is passed by value in suite calls, so
  // another type would change how the argument is handed over.
  EXPECT_EQ(sizeof(OfxTime), sizeof(double));
  // The type behind the codes tested above must be as wide as an int, because suite functions
  // return it across the binary boundary.
  EXPECT_EQ(sizeof(OfxStatus), sizeof(int));
}

}  // namespace
