/* OpenFX multithread suite: the host's SMP threads and mutexes. */
#ifndef KELVA_OFX_MULTITHREAD_SUITE_H
#define KELVA_OFX_MULTITHREAD_SUITE_H

#include "ofx_core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Runs one function on several host threads and guards shared data with host mutexes. */
#define kOfxMultiThreadSuite "OfxMultiThreadSuite"

typedef struct OfxMutex* OfxMutexHandle;

/* The index runs from 0 to threadMax - 1 and serves to divide the work: with 100 rows and 4
   threads, index 1 takes rows 25 to 49. */
typedef void(OfxThreadFunctionV1)(unsigned int threadIndex, unsigned int threadMax, void* customArg);

typedef struct OfxMultiThreadSuiteV1 {
  OfxStatus (*multiThread)(OfxThreadFunctionV1 func, unsigned int nThreads, void* customArg);
  OfxStatus (*multiThreadNumCPUs)(unsigned int* nCPUs);
  OfxStatus (*multiThreadIndex)(unsigned int* threadIndex);
  int (*multiThreadIsSpawnedThread)(void);
  /* A nonzero lockCount creates the mutex already locked. */
  OfxStatus (*mutexCreate)(OfxMutexHandle* mutex, int lockCount);
  OfxStatus (*mutexDestroy)(const OfxMutexHandle mutex);
  OfxStatus (*mutexLock)(const OfxMutexHandle mutex);
  OfxStatus (*mutexUnLock)(const OfxMutexHandle mutex);
  OfxStatus (*mutexTryLock)(const OfxMutexHandle mutex);
} OfxMultiThreadSuiteV1;

#ifdef __cplusplus
}
#endif

#endif
