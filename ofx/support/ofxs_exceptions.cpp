/*
 * Translates between OFX status codes and C++ exceptions in both directions. Results of suite
 * calls go through throwSuiteStatusException, which turns errors into Exception::Suite, and at the
 * C boundary statusOfCurrentException turns whatever is in flight back into a code. The status
 * names serve as the fallback text of an exception thrown without a message. Nothing here keeps
 * state.
 */
#include "ofxs_exceptions.h"

#include <new>

#include "ofx_gpu_render.h"
#include "ofx_image_effect.h"

namespace OFX {

const char* mapStatusToString(OfxStatus status) {
  switch (status) {
    case kOfxStatOK: return "kOfxStatOK";
    case kOfxStatFailed: return "kOfxStatFailed";
    case kOfxStatErrFatal: return "kOfxStatErrFatal";
    case kOfxStatErrUnknown: return "kOfxStatErrUnknown";
    case kOfxStatErrMissingHostFeature: return "kOfxStatErrMissingHostFeature";
    case kOfxStatErrUnsupported: return "kOfxStatErrUnsupported";
    case kOfxStatErrExists: return "kOfxStatErrExists";
    case kOfxStatErrFormat: return "kOfxStatErrFormat";
    case kOfxStatErrMemory: return "kOfxStatErrMemory";
    case kOfxStatErrBadHandle: return "kOfxStatErrBadHandle";
    case kOfxStatErrBadIndex: return "kOfxStatErrBadIndex";
    case kOfxStatErrValue: return "kOfxStatErrValue";
    case kOfxStatReplyYes: return "kOfxStatReplyYes";
    case kOfxStatReplyNo: return "kOfxStatReplyNo";
    case kOfxStatReplyDefault: return "kOfxStatReplyDefault";
    case kOfxStatErrImageFormat: return "kOfxStatErrImageFormat";
    case kOfxStatGPUOutOfMemory: return "kOfxStatGPUOutOfMemory";
    case kOfxStatGPURenderFailed: return "kOfxStatGPURenderFailed";
    // Hosts can return codes outside this list, so the result is a fixed text and never null,
    // which lets the Suite constructor assign it to a string.
    default: return "unknown OFX status";
  }
}

namespace Exception {

Suite::Suite(OfxStatus status, std::string what) : status_(status), text_(std::move(what)) {
  // The test reads text_ because the what argument has already been moved from.
  // Suite(kOfxStatErrValue) therefore reports "kOfxStatErrValue".
  if (text_.empty()) text_ = mapStatusToString(status);
}

}  // namespace Exception

void throwSuiteStatusException(OfxStatus status) {
  switch (status) {
    case kOfxStatOK:
    case kOfxStatReplyYes:
    case kOfxStatReplyNo:
    case kOfxStatReplyDefault:
      return;
    // Codes this layer has never heard of count as errors too, since only the four listed above
    // return normally.
    default:
      throw Exception::Suite(status);
  }
}

void throwHostMissingSuiteException(const std::string& name) { throw Exception::HostInadequate(name); }

OfxStatus statusOfCurrentException() noexcept {
  try {
    // Rethrows the active exception so that the handlers below can sort it by type. With none
    // active, this bare throw ends the process through std::terminate.
    throw;
  } catch (const Exception::Suite& e) {
    // A suite exception must never read as success to the host.
    const OfxStatus s = e.getStatusCode();
    return (s == kOfxStatOK || s == kOfxStatReplyDefault) ? kOfxStatFailed : s;
  } catch (const Exception::PropertyUnknownToHost&) {
    return kOfxStatErrMissingHostFeature;
  } catch (const Exception::HostInadequate&) {
    return kOfxStatErrMissingHostFeature;
  } catch (const Exception::PropertyValueIllegalToHost&) {
    return kOfxStatErrValue;
  } catch (const Exception::TypeRequest&) {
    return kOfxStatErrUnknown;
  } catch (const std::bad_alloc&) {
    return kOfxStatErrMemory;
  } catch (...) {
    // Must stay last. It also takes exceptions thrown by plug-in code that are not derived from
    // std::exception, which would otherwise hit noexcept and terminate.
    return kOfxStatFailed;
  }
}

}  // namespace OFX
