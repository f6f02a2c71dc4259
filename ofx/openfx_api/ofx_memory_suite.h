/* OpenFX memory suite: general-purpose allocations from the host. */
#ifndef KELVA_OFX_MEMORY_SUITE_H
#define KELVA_OFX_MEMORY_SUITE_H

#include "ofx_core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Hands out raw host memory: memoryAlloc writes the block's address through its last argument, and
   memoryFree later takes that address without the handle. */
#define kOfxMemorySuite "OfxMemorySuite"

typedef struct OfxMemorySuiteV1 {
  OfxStatus (*memoryAlloc)(void* handle, size_t nBytes, void** allocatedData);
  OfxStatus (*memoryFree)(void* allocatedData);
} OfxMemorySuiteV1;

#ifdef __cplusplus
}
#endif

#endif
