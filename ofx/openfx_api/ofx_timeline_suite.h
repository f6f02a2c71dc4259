/* OpenFX time line suite (optional in hosts). */
#ifndef KELVA_OFX_TIMELINE_SUITE_H
#define KELVA_OFX_TIMELINE_SUITE_H

#include "ofx_core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Lets a plug-in read the host's current time, move it and ask for the first and last time,
   through a table of function pointers. */
#define kOfxTimeLineSuite "OfxTimeLineSuite"

typedef struct OfxTimeLineSuiteV1 {
  OfxStatus (*getTime)(void* instance, double* time);
  OfxStatus (*gotoTime)(void* instance, double time);
  OfxStatus (*getTimeBounds)(void* instance, double* firstTime, double* lastTime);
} OfxTimeLineSuiteV1;

#ifdef __cplusplus
}
#endif

#endif
