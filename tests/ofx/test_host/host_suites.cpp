/*
 * Gives a plug-in the C function tables it calls on the host, and keeps a record of those calls
 * for tests to read. Handles are plain addresses of host records; the interact, draw and message
 * functions turn them back into records and refuse ones that don't check out. What the plug-in
 * does then lands in that record: draw calls in a DrawRecorder, messages in a HostEffect, counters
 * in a HostInteract. Memory, thread and time line calls have no record of their own and share the
 * process-wide suiteSettings().
 */
#include "host_suites.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "host_effect.h"

namespace ofxtest {

// The handle is the record's own address, so the check reads the magic number through it: null or
// a wrong number gives nullptr, which the callers turn into kOfxStatErrBadHandle.
HostInteract* HostInteract::from(OfxInteractHandle handle) {
  auto* i = reinterpret_cast<HostInteract*>(handle);
  return (i && i->magic == kMagic) ? i : nullptr;
}

// Works like HostInteract::from. Both structs begin with their magic number and the numbers
// differ, so an interact handle passed as a draw context is refused.
DrawRecorder* DrawRecorder::from(OfxDrawContextHandle handle) {
  auto* r = reinterpret_cast<DrawRecorder*>(handle);
  return (r && r->magic == kMagic) ? r : nullptr;
}

// Returns copies, each with the colour it was made in, so a test need not replay the state calls:
// the sequence colour, width, draw, text gives two entries, draw and text.
std::vector<DrawCall> DrawRecorder::primitives() const {
  std::vector<DrawCall> out;
  for (const DrawCall& c : calls)
    if (c.op == "draw" || c.op == "text") out.push_back(c);
  return out;
}

// Built on first use and shared by every host in the process. Nothing here resets it, so counters
// and the current time carry over from one test to the next.
SuiteSettings& suiteSettings() {
  static SuiteSettings s;
  return s;
}

namespace {

// ---- memory
std::mutex gMemoryLock;

// A request for 0 bytes allocates 1, because malloc(0) may return null and null must mean out of
// memory here. The block is counted only once it exists.
OfxStatus memoryAlloc(void*, size_t n, void** data) {
  if (!data) return kOfxStatErrValue;
  *data = std::malloc(n ? n : 1);
  if (!*data) return kOfxStatErrMemory;
  std::lock_guard<std::mutex> guard(gMemoryLock);
  ++suiteSettings().memoryBlocks;
  return kOfxStatOK;
}

// Null is an error and leaves the count alone, so memoryBlocks stays the balance of the two calls:
// two allocations and one free leave 1.
OfxStatus memoryFree(void* data) {
  if (!data) return kOfxStatErrBadHandle;
  std::free(data);
  std::lock_guard<std::mutex> guard(gMemoryLock);
  --suiteSettings().memoryBlocks;
  return kOfxStatOK;
}

const OfxMemorySuiteV1 kMemory = {memoryAlloc, memoryFree};

// ---- multithread
thread_local unsigned int tThreadIndex = 0;
// Needs no reset: multiThread starts new threads on each call, and their thread-local values end
// with them.
thread_local bool tSpawned = false;
std::mutex gThreadLock;

// Runs func on new threads, even for a count of 1, and returns after all have finished, so
// customArg may point at the caller's stack.
OfxStatus multiThread(OfxThreadFunctionV1 func, unsigned int nThreads, void* customArg) {
  if (!func) return kOfxStatErrValue;
  if (tSpawned) return kOfxStatErrExists;  // no recursion, as the standard says
  if (nThreads == 0) nThreads = 1;
  {
    // The scope frees the lock before the threads start; held until the joins, it would make other
    // callers wait for the whole run.
    std::lock_guard<std::mutex> guard(gThreadLock);
    suiteSettings().threadsSpawned += static_cast<int>(nThreads);
  }
  std::vector<std::thread> threads;
  threads.reserve(nThreads);
  for (unsigned int i = 0; i < nThreads; ++i) {
    // Capturing by value gives each thread its own i. A reference would follow the loop counter
    // while the loop still changes it.
    threads.emplace_back([=] {
      tThreadIndex = i;
      tSpawned = true;
      func(i, nThreads, customArg);
    });
  }
  for (auto& t : threads) t.join();
  return kOfxStatOK;
}

OfxStatus multiThreadNumCPUs(unsigned int* n) {
  if (!n) return kOfxStatErrValue;
  *n = suiteSettings().cpuCount;
  return kOfxStatOK;
}

OfxStatus multiThreadIndex(unsigned int* index) {
  if (!index) return kOfxStatErrValue;
  *index = tSpawned ? tThreadIndex : 0;
  return kOfxStatOK;
}

int multiThreadIsSpawnedThread() { return tSpawned ? 1 : 0; }

// Recursive, so the owning thread can lock again without blocking; each lock needs its own unlock.
struct HostMutex {
  std::recursive_mutex mutex;
};

// The creating thread takes the initial locks: with lockCount 2 it must unlock twice before
// another thread can get in. Zero or less leaves the mutex free.
OfxStatus mutexCreate(OfxMutexHandle* mutex, int lockCount) {
  if (!mutex) return kOfxStatErrValue;
  auto* m = new HostMutex;
  for (int i = 0; i < lockCount; ++i) m->mutex.lock();
  *mutex = reinterpret_cast<OfxMutexHandle>(m);
  return kOfxStatOK;
}
OfxStatus mutexDestroy(const OfxMutexHandle mutex) {
  if (!mutex) return kOfxStatErrBadHandle;
  delete reinterpret_cast<HostMutex*>(mutex);
  return kOfxStatOK;
}
OfxStatus mutexLock(const OfxMutexHandle mutex) {
  if (!mutex) return kOfxStatErrBadHandle;
  reinterpret_cast<HostMutex*>(mutex)->mutex.lock();
  return kOfxStatOK;
}
OfxStatus mutexUnLock(const OfxMutexHandle mutex) {
  if (!mutex) return kOfxStatErrBadHandle;
  reinterpret_cast<HostMutex*>(mutex)->mutex.unlock();
  return kOfxStatOK;
}
// kOfxStatFailed normally means another thread holds the mutex; the owner itself succeeds and adds
// one more lock.
OfxStatus mutexTryLock(const OfxMutexHandle mutex) {
  if (!mutex) return kOfxStatErrBadHandle;
  return reinterpret_cast<HostMutex*>(mutex)->mutex.try_lock() ? kOfxStatOK : kOfxStatFailed;
}

// Filled by position, so the order must match the fields of the suite struct.
const OfxMultiThreadSuiteV1 kMultiThread = {multiThread, multiThreadNumCPUs, multiThreadIndex,
                                            multiThreadIsSpawnedThread, mutexCreate, mutexDestroy,
                                            mutexLock, mutexUnLock, mutexTryLock};

// ---- messages
std::string format(const char* fmt, va_list args) {
  if (!fmt) return {};
  // vsnprintf uses up its argument list, so the measuring pass works on a copy and leaves args for
  // the writing pass.
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  // Covers both an empty result (0) and a formatting error (negative).
  if (n <= 0) return {};
  // The extra byte is for the terminator vsnprintf writes: "abc" needs 4 bytes, and the resize
  // below cuts it back to 3.
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), fmt, args);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

// Takes descriptors as well as instances, unlike the persistent calls. A question is answered yes
// at once, so no test waits for a user.
OfxStatus message(void* handle, const char* type, const char* id, const char* fmt, ...) {
  HostEffect* e = HostEffect::from(handle);
  if (!e) return kOfxStatErrBadHandle;
  va_list args;
  va_start(args, fmt);
  HostMessage m{type ? type : "", id ? id : "", format(fmt, args)};
  va_end(args);
  // Plug-ins may report from several render threads. The text is formatted before this, so the
  // lock covers just the list.
  std::lock_guard<std::mutex> guard(e->messageLock);
  e->messages.push_back(m);
  return m.type == kOfxMessageQuestion ? kOfxStatReplyYes : kOfxStatOK;
}

// An effect holds one persistent message, and a new one replaces the old; persistentSets still
// counts both.
OfxStatus setPersistentMessage(void* handle, const char* type, const char* id, const char* fmt, ...) {
  HostEffect* e = HostEffect::from(handle);
  if (!e || !e->isInstance) return kOfxStatErrBadHandle;
  va_list args;
  va_start(args, fmt);
  HostMessage m{type ? type : "", id ? id : "", format(fmt, args)};
  va_end(args);
  std::lock_guard<std::mutex> guard(e->messageLock);
  e->persistentMessage = m;
  e->hasPersistentMessage = true;
  ++e->persistentSets;
  return kOfxStatOK;
}

OfxStatus clearPersistentMessage(void* handle) {
  HostEffect* e = HostEffect::from(handle);
  if (!e || !e->isInstance) return kOfxStatErrBadHandle;
  std::lock_guard<std::mutex> guard(e->messageLock);
  e->persistentMessage = HostMessage{};
  e->hasPersistentMessage = false;
  ++e->persistentClears;
  return kOfxStatOK;
}

const OfxMessageSuiteV2 kMessage = {message, setPersistentMessage, clearPersistentMessage};

// ---- interacts
OfxStatus interactSwapBuffers(OfxInteractHandle handle) {
  HostInteract* i = HostInteract::from(handle);
  if (!i) return kOfxStatErrBadHandle;
  ++i->swaps;
  return kOfxStatOK;
}
// Only counts the request; a test that wants a redraw has to call the draw action itself.
OfxStatus interactRedraw(OfxInteractHandle handle) {
  HostInteract* i = HostInteract::from(handle);
  if (!i) return kOfxStatErrBadHandle;
  ++i->redraws;
  return kOfxStatOK;
}
// The handle refers to props inside the interact, so it is valid only as long as the interact is.
OfxStatus interactGetPropertySet(OfxInteractHandle handle, OfxPropertySetHandle* props) {
  HostInteract* i = HostInteract::from(handle);
  if (!i) return kOfxStatErrBadHandle;
  if (!props) return kOfxStatErrValue;
  *props = i->props.handle();
  return kOfxStatOK;
}

const OfxInteractSuiteV1 kInteract = {interactSwapBuffers, interactRedraw, interactGetPropertySet};

// ---- draw
OfxStatus getColour(OfxDrawContextHandle handle, OfxStandardColour, OfxRGBAColourF* colour) {
  if (!DrawRecorder::from(handle) || !colour) return kOfxStatErrBadHandle;
  *colour = OfxRGBAColourF{1, 1, 1, 1};
  return kOfxStatOK;
}
// Keeps the colour twice: in the recorder, where later draws pick it up, and as a call of its own,
// so tests can see the order. Width and stipple below do the same.
OfxStatus setColour(OfxDrawContextHandle handle, const OfxRGBAColourF* colour) {
  DrawRecorder* r = DrawRecorder::from(handle);
  if (!r || !colour) return kOfxStatErrBadHandle;
  r->colour = *colour;
  DrawCall c;
  c.op = "colour";
  c.colour = *colour;
  r->calls.push_back(c);
  return kOfxStatOK;
}
OfxStatus setLineWidth(OfxDrawContextHandle handle, float width) {
  DrawRecorder* r = DrawRecorder::from(handle);
  if (!r) return kOfxStatErrBadHandle;
  r->lineWidth = width;
  DrawCall c;
  c.op = "width";
  c.lineWidth = width;
  r->calls.push_back(c);
  return kOfxStatOK;
}
OfxStatus setLineStipple(OfxDrawContextHandle handle, OfxDrawLineStipplePattern pattern) {
  DrawRecorder* r = DrawRecorder::from(handle);
  if (!r) return kOfxStatErrBadHandle;
  r->stipple = pattern;
  DrawCall c;
  c.op = "stipple";
  c.stipple = pattern;
  r->calls.push_back(c);
  return kOfxStatOK;
}
OfxStatus draw(OfxDrawContextHandle handle, OfxDrawPrimitive primitive, const OfxPointD* points, int count) {
  DrawRecorder* r = DrawRecorder::from(handle);
  if (!r) return kOfxStatErrBadHandle;
  if (!points || count <= 0) return kOfxStatErrValue;
  // These two shapes are given by two corner points. A rectangle sent as 4 points is refused and
  // leaves no entry in calls.
  if ((primitive == kOfxDrawPrimitiveEllipse || primitive == kOfxDrawPrimitiveRectangle) && count != 2)
    return kOfxStatErrValue;
  DrawCall c;
  c.op = "draw";
  c.colour = r->colour;
  c.lineWidth = r->lineWidth;
  c.stipple = r->stipple;
  c.primitive = primitive;
  // Copies the points, since the plug-in's array need not outlive the call.
  c.points.assign(points, points + count);
  r->calls.push_back(c);
  return kOfxStatOK;
}
// Takes over only the colour from the current state; line width and stipple stay at the DrawCall
// defaults, whatever was set before.
OfxStatus drawText(OfxDrawContextHandle handle, const char* text, const OfxPointD* pos, int alignment) {
  DrawRecorder* r = DrawRecorder::from(handle);
  if (!r) return kOfxStatErrBadHandle;
  if (!text || !pos) return kOfxStatErrValue;
  DrawCall c;
  c.op = "text";
  c.colour = r->colour;
  c.text = text;
  c.points = {*pos};
  c.alignment = alignment;
  r->calls.push_back(c);
  return kOfxStatOK;
}

const OfxDrawSuiteV1 kDraw = {getColour, setColour, setLineWidth, setLineStipple, draw, drawText};

// ---- time line
OfxStatus getTime(void*, double* time) {
  if (!time) return kOfxStatErrValue;
  *time = suiteSettings().currentTime;
  return kOfxStatOK;
}
// Stores the time as given, without clamping it to the 0 to 100 that getTimeBounds reports. New
// instances start from this value too.
OfxStatus gotoTime(void*, double time) {
  suiteSettings().currentTime = time;
  return kOfxStatOK;
}
OfxStatus getTimeBounds(void*, double* first, double* last) {
  if (!first || !last) return kOfxStatErrValue;
  *first = 0;
  *last = 100;
  return kOfxStatOK;
}

const OfxTimeLineSuiteV1 kTimeLine = {getTime, gotoTime, getTimeBounds};

}  // namespace

// The tables are constants with static lifetime, so a plug-in may keep these pointers across
// hosts.
const OfxMemorySuiteV1* memorySuite() { return &kMemory; }
const OfxMultiThreadSuiteV1* multiThreadSuite() { return &kMultiThread; }
const OfxMessageSuiteV2* messageSuite() { return &kMessage; }
const OfxInteractSuiteV1* interactSuite() { return &kInteract; }
const OfxDrawSuiteV1* drawSuite() { return &kDraw; }
const OfxTimeLineSuiteV1* timeLineSuite() { return &kTimeLine; }

}  // namespace ofxtest
