// C++ names for the standard's string-valued choices, and their mapping.
// Strings a host sends that the layer does not know map to the "...None" or
// "...Custom" member instead of throwing, so callers can reject them.
#pragma once

#include <string>

namespace OFX {

enum ContextEnum {
  eContextNone,
  eContextGenerator,
  eContextFilter,
  eContextTransition,
  eContextPaint,
  eContextGeneral,
  eContextRetimer
};

enum BitDepthEnum { eBitDepthNone, eBitDepthUByte, eBitDepthUShort, eBitDepthHalf, eBitDepthFloat, eBitDepthCustom };

enum PixelComponentEnum {
  ePixelComponentNone,
  ePixelComponentRGBA,
  ePixelComponentRGB,
  ePixelComponentAlpha,
  ePixelComponentCustom
};

// No member here stands for "none" or "custom", so a caller cannot tell an unrecognised string
// from a real alpha state by looking at the value.
enum PreMultiplicationEnum { eImageOpaque, eImagePreMultiplied, eImageUnPreMultiplied };

enum RenderSafetyEnum { eRenderUnsafe, eRenderInstanceSafe, eRenderFullySafe };

enum DoubleTypeEnum {
  eDoubleTypePlain,
  eDoubleTypeAngle,
  eDoubleTypeScale,
  eDoubleTypeTime,
  eDoubleTypeAbsoluteTime,
  eDoubleTypeX,
  eDoubleTypeXAbsolute,
  eDoubleTypeY,
  eDoubleTypeYAbsolute,
  eDoubleTypeXY,
  eDoubleTypeXYAbsolute
};

enum StringTypeEnum { eStringTypeSingleLine, eStringTypeMultiLine, eStringTypeFilePath, eStringTypeDirectoryPath, eStringTypeLabel };

// eFieldNone is also the initial value of fieldToRender in RenderArguments, so seeing it does not
// prove that a field string was read.
enum FieldEnum { eFieldNone, eFieldBoth, eFieldLower, eFieldUpper };

// There is no member for an unknown reason, and InstanceChangedArgs starts out as eChangeUserEdit,
// so that value can also mean that nothing was filled in.
enum InstanceChangeReason { eChangeUserEdit, eChangePluginEdit, eChangeTime };

namespace Message {
enum MessageTypeEnum { eMessageFatal, eMessageError, eMessageWarning, eMessageMessage, eMessageLog, eMessageQuestion };
}

// addSupportedContext writes this text straight into a host property, so a member added to
// ContextEnum needs its string in both mapping directions.
const char* mapContextEnumToString(ContextEnum context);
// The ImageEffect constructor passes in the result of a lenient property read, so the text may be
// anything the host left there.
ContextEnum mapContextStringToEnum(const std::string& text);
const char* mapBitDepthEnumToString(BitDepthEnum depth);
BitDepthEnum mapBitDepthStringToEnum(const std::string& text);
const char* mapPixelComponentEnumToString(PixelComponentEnum components);
PixelComponentEnum mapPixelComponentStringToEnum(const std::string& text);
PreMultiplicationEnum mapPreMultiplicationStringToEnum(const std::string& text);
const char* mapRenderSafetyEnumToString(RenderSafetyEnum safety);
const char* mapDoubleTypeEnumToString(DoubleTypeEnum type);
const char* mapStringTypeEnumToString(StringTypeEnum type);
FieldEnum mapFieldStringToEnum(const std::string& text);
InstanceChangeReason mapChangeReasonStringToEnum(const std::string& text);
const char* mapMessageTypeEnumToString(Message::MessageTypeEnum type);

}  // namespace OFX
