/* OpenFX draw suite: host-independent overlay drawing (OFX 1.5). */
#ifndef KELVA_OFX_DRAW_SUITE_H
#define KELVA_OFX_DRAW_SUITE_H

#include "ofx_core.h"
#include "ofx_pixels.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Lets an overlay draw through host function pointers instead of calling a graphics API itself.
   The draw action's inArgs carry a context handle, which is the first argument of every function
   in the suite. Colour, line width and stipple are state held on that context, while the two
   drawing calls take just geometry or text, so a setter has to run before the shape it should
   affect. */
#define kOfxDrawSuite "OfxDrawSuite"

typedef struct OfxDrawContext* OfxDrawContextHandle;

/* Pointer on the draw action's inArgs. */
#define kOfxInteractPropDrawContext "OfxInteractPropDrawContext"

/* The enumerators' order fixes their values. */
typedef enum OfxStandardColour {
  kOfxStandardColourOverlayBackground,
  kOfxStandardColourOverlayActive,
  kOfxStandardColourOverlaySelected,
  kOfxStandardColourOverlayDeselected,
  kOfxStandardColourOverlayMarqueeFG,
  kOfxStandardColourOverlayMarqueeBG,
  kOfxStandardColourOverlayText
} OfxStandardColour;

typedef enum OfxDrawLineStipplePattern {
  kOfxDrawLineStipplePatternSolid,
  kOfxDrawLineStipplePatternDot,
  kOfxDrawLineStipplePatternDash,
  kOfxDrawLineStipplePatternAltDash,
  kOfxDrawLineStipplePatternDotDash
} OfxDrawLineStipplePattern;

/* Decides how draw reads its point array. Four points give two separate segments as Lines, three
   joined ones as LineStrip and four as LineLoop, which closes back to the first point. */
typedef enum OfxDrawPrimitive {
  kOfxDrawPrimitiveLines,
  kOfxDrawPrimitiveLineStrip,
  kOfxDrawPrimitiveLineLoop,
  kOfxDrawPrimitiveRectangle,
  kOfxDrawPrimitivePolygon,
  kOfxDrawPrimitiveEllipse
} OfxDrawPrimitive;

typedef enum OfxDrawTextAlignment {
  kOfxDrawTextAlignmentLeft = 0x0001,
  kOfxDrawTextAlignmentRight = 0x0002,
  kOfxDrawTextAlignmentTop = 0x0004,
  kOfxDrawTextAlignmentBottom = 0x0008,
  kOfxDrawTextAlignmentBaseline = 0x0010,
  /* Both opposing bits together mean centred: 0x0001 | 0x0002 is 0x0003. Testing the Left bit
     alone therefore also matches centred text. */
  kOfxDrawTextAlignmentCenterH = (kOfxDrawTextAlignmentLeft | kOfxDrawTextAlignmentRight),
  /* The pair here is Top with Baseline, not Bottom, which gives 0x0014. */
  kOfxDrawTextAlignmentCenterV = (kOfxDrawTextAlignmentTop | kOfxDrawTextAlignmentBaseline)
} OfxDrawTextAlignment;

/* An ellipse takes two points: opposite corners of its bounding box. Text is
   UTF-8, positioned at the lower left of its baseline. */
typedef struct OfxDrawSuiteV1 {
  /* Fills the caller's record and leaves the drawing colour alone; pass the result to setColour to
     use it. */
  OfxStatus (*getColour)(OfxDrawContextHandle context, OfxStandardColour std_colour, OfxRGBAColourF* colour);
  OfxStatus (*setColour)(OfxDrawContextHandle context, const OfxRGBAColourF* colour);
  OfxStatus (*setLineWidth)(OfxDrawContextHandle context, float width);
  OfxStatus (*setLineStipple)(OfxDrawContextHandle context, OfxDrawLineStipplePattern pattern);
  OfxStatus (*draw)(OfxDrawContextHandle context, OfxDrawPrimitive primitive, const OfxPointD* points,
                    int point_count);
  /* The alignment is a plain int because callers OR the enumerators together. */
  OfxStatus (*drawText)(OfxDrawContextHandle context, const char* text, const OfxPointD* pos, int alignment);
} OfxDrawSuiteV1;

#ifdef __cplusplus
}
#endif

#endif
