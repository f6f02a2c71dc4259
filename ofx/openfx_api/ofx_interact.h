/* OpenFX interacts: overlay and parameter GUIs, their actions, properties,
   key events and the interact suite. */
#ifndef KELVA_OFX_INTERACT_H
#define KELVA_OFX_INTERACT_H

#include "ofx_core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Defines how a host drives an on-screen control and how the control answers. The host sends draw,
   pen, key and focus actions to the interact's entry point with the details as properties, and the
   interact calls back through the suite, typically to ask for a redraw once its state has changed. */
#define kOfxInteractSuite "OfxInteractSuite"

typedef struct OfxInteract* OfxInteractHandle;

#define kOfxInteractPropSlaveToParam "OfxInteractPropSlaveToParam"
/* Size of a screen pixel in canonical units, used to keep handles the same size at any zoom: at a
   scale of 2, a 5-pixel handle spans 10 units. */
#define kOfxInteractPropPixelScale "OfxInteractPropPixelScale"
#define kOfxInteractPropBackgroundColour "OfxInteractPropBackgroundColour"
#define kOfxInteractPropSuggestedColour "OfxInteractPropSuggestedColour"
#define kOfxInteractPropPenPosition "OfxInteractPropPenPosition"
/* The same pen position in viewport pixels, where the property above uses canonical coordinates. */
#define kOfxInteractPropPenViewportPosition "OfxInteractPropPenViewportPosition"
#define kOfxInteractPropPenPressure "OfxInteractPropPenPressure"
#define kOfxInteractPropBitDepth "OfxInteractPropBitDepth"
#define kOfxInteractPropHasAlpha "OfxInteractPropHasAlpha"

/* Interacts reuse the general describe/create/destroy actions. */
#define kOfxActionDescribeInteract kOfxActionDescribe
/* Expands to the very string an effect receives, so the action name alone cannot tell the two
   apart; the separate entry point does. */
#define kOfxActionCreateInstanceInteract kOfxActionCreateInstance
#define kOfxActionDestroyInstanceInteract kOfxActionDestroyInstance
#define kOfxInteractActionDraw "OfxInteractActionDraw"
#define kOfxInteractActionPenMotion "OfxInteractActionPenMotion"
#define kOfxInteractActionPenDown "OfxInteractActionPenDown"
#define kOfxInteractActionPenUp "OfxInteractActionPenUp"
#define kOfxInteractActionKeyDown "OfxInteractActionKeyDown"
#define kOfxInteractActionKeyUp "OfxInteractActionKeyUp"
#define kOfxInteractActionKeyRepeat "OfxInteractActionKeyRepeat"
#define kOfxInteractActionGainFocus "OfxInteractActionGainFocus"
#define kOfxInteractActionLoseFocus "OfxInteractActionLoseFocus"

/* Key event properties. The standard's values carry a leading "k". */
#define kOfxPropKeySym "kOfxPropKeySym"
#define kOfxPropKeyString "kOfxPropKeyString"

typedef struct OfxInteractSuiteV1 {
  OfxStatus (*interactSwapBuffers)(OfxInteractHandle interactInstance);
  OfxStatus (*interactRedraw)(OfxInteractHandle interactInstance);
  OfxStatus (*interactGetPropertySet)(OfxInteractHandle interactInstance, OfxPropertySetHandle* property);
} OfxInteractSuiteV1;

#ifdef __cplusplus
}
#endif

#endif
