#pragma once
// How worker threads (bridge reader, web requests, downloads) hand a result to the window
// thread: the callback owns the result and runs there, in the loop. False when the window is
// gone or shutting down; the callback has then been destroyed without running.
#include <functional>

namespace kelva {

using PostToWindow = std::function<bool(std::function<void()> callback)>;

}  // namespace kelva
