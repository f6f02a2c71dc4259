/*
 * Translates between the support layer's enums and the string constants of the OFX API. Functions
 * towards the host switch over the enum and end in a fallback string; functions from the host
 * compare text exactly and end in a fallback enumerator. No function reports an error, so an
 * unknown value quietly becomes that fallback. They keep no state and can be called from any
 * thread. The pairs are not full inverses, because custom depths and components lose their name on
 * the way in.
 */
#include "ofxs_enums.h"

#include "ofx_api.h"

namespace OFX {

// The switch has no default, so a compiler can warn about an enumerator without a case.
// eContextNone leaves the switch and takes the last return.
const char* mapContextEnumToString(ContextEnum context) {
  switch (context) {
    case eContextGenerator: return kOfxImageEffectContextGenerator;
    case eContextFilter: return kOfxImageEffectContextFilter;
    case eContextTransition: return kOfxImageEffectContextTransition;
    case eContextPaint: return kOfxImageEffectContextPaint;
    case eContextGeneral: return kOfxImageEffectContextGeneral;
    case eContextRetimer: return kOfxImageEffectContextRetimer;
    case eContextNone: break;
  }
  return "";
}

// The operand is a std::string, so == compares characters and not the addresses of the constants.
// A context added to one of the two functions needs its line in the other as well.
ContextEnum mapContextStringToEnum(const std::string& text) {
  if (text == kOfxImageEffectContextGenerator) return eContextGenerator;
  if (text == kOfxImageEffectContextFilter) return eContextFilter;
  if (text == kOfxImageEffectContextTransition) return eContextTransition;
  if (text == kOfxImageEffectContextPaint) return eContextPaint;
  if (text == kOfxImageEffectContextGeneral) return eContextGeneral;
  if (text == kOfxImageEffectContextRetimer) return eContextRetimer;
  return eContextNone;
}

// A custom depth has no standard name and is sent as kOfxBitDepthNone. A host depth read as
// eBitDepthCustom therefore does not survive the way back.
const char* mapBitDepthEnumToString(BitDepthEnum depth) {
  switch (depth) {
    case eBitDepthUByte: return kOfxBitDepthByte;
    case eBitDepthUShort: return kOfxBitDepthShort;
    case eBitDepthHalf: return kOfxBitDepthHalf;
    case eBitDepthFloat: return kOfxBitDepthFloat;
    case eBitDepthNone:
    case eBitDepthCustom: break;
  }
  return kOfxBitDepthNone;
}

BitDepthEnum mapBitDepthStringToEnum(const std::string& text) {
  if (text == kOfxBitDepthByte) return eBitDepthUByte;
  if (text == kOfxBitDepthShort) return eBitDepthUShort;
  if (text == kOfxBitDepthHalf) return eBitDepthHalf;
  if (text == kOfxBitDepthFloat) return eBitDepthFloat;
  // Keeps "no depth given" apart from "a depth not known here". Callers that size pixels must
  // handle both; bytesPerComponent in the clip code gives 0 for either.
  if (text.empty() || text == kOfxBitDepthNone) return eBitDepthNone;
  return eBitDepthCustom;
}

// ClipDescriptor::addSupportedComponent sends this result to the host, so passing it a None or
// Custom value would list kOfxImageComponentNone as supported.
const char* mapPixelComponentEnumToString(PixelComponentEnum components) {
  switch (components) {
    case ePixelComponentRGBA: return kOfxImageComponentRGBA;
    case ePixelComponentRGB: return kOfxImageComponentRGB;
    case ePixelComponentAlpha: return kOfxImageComponentAlpha;
    case ePixelComponentNone:
    case ePixelComponentCustom: break;
  }
  return kOfxImageComponentNone;
}

PixelComponentEnum mapPixelComponentStringToEnum(const std::string& text) {
  if (text == kOfxImageComponentRGBA) return ePixelComponentRGBA;
  if (text == kOfxImageComponentRGB) return ePixelComponentRGB;
  if (text == kOfxImageComponentAlpha) return ePixelComponentAlpha;
  // Has to come before the last return, or an empty answer would count as a custom layout.
  if (text.empty() || text == kOfxImageComponentNone) return ePixelComponentNone;
  return ePixelComponentCustom;
}

// Opaque is the fallback and needs no test of its own: an empty or unknown string is treated as
// having no meaningful alpha.
PreMultiplicationEnum mapPreMultiplicationStringToEnum(const std::string& text) {
  if (text == kOfxImagePreMultiplied) return eImagePreMultiplied;
  if (text == kOfxImageUnPreMultiplied) return eImageUnPreMultiplied;
  return eImageOpaque;
}

const char* mapRenderSafetyEnumToString(RenderSafetyEnum safety) {
  switch (safety) {
    case eRenderUnsafe: return kOfxImageEffectRenderUnsafe;
    case eRenderInstanceSafe: return kOfxImageEffectRenderInstanceSafe;
    case eRenderFullySafe: return kOfxImageEffectRenderFullySafe;
  }
  // Reached only by a value outside the listed cases; it then claims the middle level, one render
  // at a time per instance.
  return kOfxImageEffectRenderInstanceSafe;
}

// The X, Y and XY types map to OFX's normalised kinds, where values are fractions of the project
// size and not pixels. The Absolute variants denote positions, the others sizes or distances, so
// mixing them up shifts values when the project has an offset origin.
const char* mapDoubleTypeEnumToString(DoubleTypeEnum type) {
  switch (type) {
    case eDoubleTypePlain: return kOfxParamDoubleTypePlain;
    case eDoubleTypeAngle: return kOfxParamDoubleTypeAngle;
    case eDoubleTypeScale: return kOfxParamDoubleTypeScale;
    case eDoubleTypeTime: return kOfxParamDoubleTypeTime;
    case eDoubleTypeAbsoluteTime: return kOfxParamDoubleTypeAbsoluteTime;
    case eDoubleTypeX: return kOfxParamDoubleTypeNormalisedX;
    case eDoubleTypeXAbsolute: return kOfxParamDoubleTypeNormalisedXAbsolute;
    case eDoubleTypeY: return kOfxParamDoubleTypeNormalisedY;
    case eDoubleTypeYAbsolute: return kOfxParamDoubleTypeNormalisedYAbsolute;
    case eDoubleTypeXY: return kOfxParamDoubleTypeNormalisedXY;
    case eDoubleTypeXYAbsolute: return kOfxParamDoubleTypeNormalisedXYAbsolute;
  }
  return kOfxParamDoubleTypePlain;
}

const char* mapStringTypeEnumToString(StringTypeEnum type) {
  switch (type) {
    case eStringTypeSingleLine: return kOfxParamStringIsSingleLine;
    case eStringTypeMultiLine: return kOfxParamStringIsMultiLine;
    case eStringTypeFilePath: return kOfxParamStringIsFilePath;
    case eStringTypeDirectoryPath: return kOfxParamStringIsDirectoryPath;
    case eStringTypeLabel: return kOfxParamStringIsLabel;
  }
  // An unlisted value becomes a single-line field, the plainest kind of text entry.
  return kOfxParamStringIsSingleLine;
}

// Other field names and empty text all end as eFieldNone, so that result does not prove that the
// host said "none".
FieldEnum mapFieldStringToEnum(const std::string& text) {
  if (text == kOfxImageFieldBoth) return eFieldBoth;
  if (text == kOfxImageFieldLower) return eFieldLower;
  if (text == kOfxImageFieldUpper) return eFieldUpper;
  return eFieldNone;
}

// A user edit is the fallback, so a reason string not recognised here is handled as if the user
// had changed the value. Code that ignores its own edits relies on the exact match with
// kOfxChangePluginEdited.
InstanceChangeReason mapChangeReasonStringToEnum(const std::string& text) {
  if (text == kOfxChangePluginEdited) return eChangePluginEdit;
  if (text == kOfxChangeTime) return eChangeTime;
  return eChangeUserEdit;
}

const char* mapMessageTypeEnumToString(Message::MessageTypeEnum type) {
  switch (type) {
    case Message::eMessageFatal: return kOfxMessageFatal;
    case Message::eMessageError: return kOfxMessageError;
    case Message::eMessageWarning: return kOfxMessageWarning;
    case Message::eMessageMessage: return kOfxMessageMessage;
    case Message::eMessageLog: return kOfxMessageLog;
    case Message::eMessageQuestion: return kOfxMessageQuestion;
  }
  // An unlisted type is shown as a plain message, which neither signals an error nor asks a
  // question.
  return kOfxMessageMessage;
}

}  // namespace OFX
