#pragma once
// A fake OpenCL runtime for the self-test's own device set-up and queue renders:
// platforms, devices, contexts, queues and buffers in host memory, with switches
// that make each step fail. One process-wide instance, reset by each test.

#include "opencl_queue.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kelva_selftest_test {

struct FakeBuffer {
    std::vector<unsigned char> bytes;
};

struct FakeCl {
    cl_int platformResult = CL_SUCCESS;
    std::vector<int> devicesPerPlatform{1};    // may list more than 8 of either
    std::set<int> contextFails;                 // device numbers, counted over all platforms
    std::set<int> queueFails;
    std::set<std::string> missing;              // entry points the lookup does not find
    int buffersBeforeFailure = -1;              // buffers made before creation fails; -1 never
    bool readFails = false;
    bool unterminatedNames = false;             // names fill the whole buffer with no NUL
    cl_device_type askedType = 0;
    cl_context_properties askedPlatform = 0;
    int liveBuffers = 0;
    int releasedContexts = 0;
    int buffersMade = 0;
};

// Resets the fake and returns it.
FakeCl& resetFakeCl();
FakeCl& fakeCl();

// The lookup the self-test gets for openclProc.
void* fakeClProc(const char* name);

// Device number (over all platforms) behind a queue the fake made.
int fakeQueueDevice(void* queue);

// The display name the fake gives device d: "Fake GPU d (OpenCL 1.2 fake)".
std::string fakeDeviceName(int d);

} // namespace kelva_selftest_test
