/*
 * Stands in for the OpenCL runtime with functions of the real signatures, handed out by name
 * through fakeClProc. Platform and device handles are coded numbers, while queues, contexts and
 * buffers are real objects behind cast pointers. All functions read their faults from, and count
 * into, one global FakeCl, so resetFakeCl has to come before a test arranges anything. There is no
 * locking, so the calls belong on one thread.
 */
#include "fake_opencl.h"

#include <cstdint>
#include <cstring>
#include <map>

namespace kelva_selftest_test {

namespace {

FakeCl gFake;

// Keeps the device number so that a render, which receives just the queue, can find the bias set
// for that device.
struct FakeQueue {
    int device;
};
struct FakeContext {
    int device;
};
// The vectors own the objects until the next reset. Holding them by pointer keeps a handle valid
// when the vector grows and moves its elements.
std::vector<std::unique_ptr<FakeQueue>> gQueues;
std::vector<std::unique_ptr<FakeContext>> gContexts;

// Platform p is the address 0x1000 + p, device d is 0x2000 + d (d over all platforms).
cl_platform_id platformId(int p)
{
    return reinterpret_cast<cl_platform_id>(std::uintptr_t(0x1000 + p));
}
int deviceNumber(cl_device_id id)
{
    return int(reinterpret_cast<std::uintptr_t>(id) - 0x2000);
}

cl_int CL_API_CALL getPlatformIDs(cl_uint entries, cl_platform_id* platforms, cl_uint* count)
{
    if (gFake.platformResult != CL_SUCCESS)
        return gFake.platformResult;
    const cl_uint n = cl_uint(gFake.devicesPerPlatform.size());
    // Serves both calls of the usual pair: with zero entries nothing is written and just the count
    // comes back, with more the list is filled up to the space given.
    for (cl_uint p = 0; p < n && p < entries; ++p)
        platforms[p] = platformId(int(p));
    if (count)
        *count = n;
    return CL_SUCCESS;
}

cl_int CL_API_CALL getDeviceIDs(cl_platform_id platform, cl_device_type type, cl_uint entries, cl_device_id* devices,
                                cl_uint* count)
{
    gFake.askedType = type;
    const int p = int(reinterpret_cast<std::uintptr_t>(platform) - 0x1000);
    // Devices are numbered across platforms. With 2 on platform 0 and 3 on platform 1, first is 2
    // for platform 1 and its devices are 2, 3 and 4.
    int first = 0;
    for (int i = 0; i < p; ++i)
        first += gFake.devicesPerPlatform[std::size_t(i)];
    const cl_uint n = cl_uint(gFake.devicesPerPlatform[std::size_t(p)]);
    // OpenCL reports a platform without matching devices as an error and not as a count of zero,
    // so callers have to cope with this code.
    if (n == 0)
        return CL_DEVICE_NOT_FOUND;
    for (cl_uint d = 0; d < n && d < entries; ++d)
        devices[d] = reinterpret_cast<cl_device_id>(std::uintptr_t(0x2000 + first + int(d)));
    if (count)
        *count = n;
    return CL_SUCCESS;
}

cl_int CL_API_CALL getDeviceInfo(cl_device_id device, cl_device_info what, size_t size, void* value, size_t* sizeRet)
{
    std::string text = what == CL_DEVICE_NAME      ? "Fake GPU " + std::to_string(deviceNumber(device))
                       : what == CL_DEVICE_VERSION ? "OpenCL 1.2 fake"
                                                   : "";
    // Fills the buffer to its last byte and leaves no terminator, so a caller that trusts the text
    // to end by itself would read past it.
    if (what == CL_DEVICE_NAME && gFake.unterminatedNames) {
        std::memset(value, 'N', size);
        if (sizeRet)
            *sizeRet = size;
        return CL_SUCCESS;
    }
    // The terminator needs room too: "Fake GPU 0" has 10 characters and takes 11 bytes.
    if (text.size() + 1 > size)
        return CL_INVALID_VALUE;
    std::memcpy(value, text.c_str(), text.size() + 1);
    if (sizeRet)
        *sizeRet = text.size() + 1;
    return CL_SUCCESS;
}

cl_int CL_API_CALL getPlatformInfo(cl_platform_id, cl_platform_info, size_t, void*, size_t*)
{
    // Fails on every call, so the driver has to manage without any platform text.
    return CL_INVALID_VALUE;
}

cl_context CL_API_CALL createContext(const cl_context_properties* properties, cl_uint n, const cl_device_id* devices,
                                     void(CL_CALLBACK*)(const char*, const void*, size_t, void*), void*,
                                     cl_int* code)
{
    // Notes the platform that was asked for, so a test can check that a context is made on the
    // platform its device came from. Just the first property pair is looked at.
    if (properties && properties[0] == CL_CONTEXT_PLATFORM)
        gFake.askedPlatform = properties[1];
    const int d = deviceNumber(devices[0]);
    if (n != 1 || gFake.contextFails.count(d)) {
        *code = CL_OUT_OF_RESOURCES;
        return nullptr;
    }
    gContexts.push_back(std::make_unique<FakeContext>(FakeContext{d}));
    *code = CL_SUCCESS;
    return reinterpret_cast<cl_context>(gContexts.back().get());
}

cl_command_queue CL_API_CALL createCommandQueue(cl_context, cl_device_id device, cl_command_queue_properties props,
                                                cl_int* code)
{
    const int d = deviceNumber(device);
    // Accepts a plain queue only: any property, such as profiling, is refused in the same way as a
    // device set to fail.
    if (props != 0 || gFake.queueFails.count(d)) {
        *code = CL_OUT_OF_RESOURCES;
        return nullptr;
    }
    gQueues.push_back(std::make_unique<FakeQueue>(FakeQueue{d}));
    *code = CL_SUCCESS;
    return reinterpret_cast<cl_command_queue>(gQueues.back().get());
}

cl_mem CL_API_CALL createBuffer(cl_context, cl_mem_flags flags, size_t size, void* host, cl_int* code)
{
    // Zero means fail now and a positive number counts down, so 2 lets two buffers through and
    // fails the third. A negative number never reaches zero and sets no limit.
    if (gFake.buffersBeforeFailure == 0 || size == 0) {
        *code = CL_MEM_OBJECT_ALLOCATION_FAILURE;
        return nullptr;
    }
    if (gFake.buffersBeforeFailure > 0)
        --gFake.buffersBeforeFailure;
    auto* b = new FakeBuffer{std::vector<unsigned char>(size)};
    if ((flags & CL_MEM_COPY_HOST_PTR) && host)
        std::memcpy(b->bytes.data(), host, size);
    // liveBuffers falls again on release and shows leaks, while buffersMade just grows and shows
    // how many were requested with success.
    ++gFake.liveBuffers;
    ++gFake.buffersMade;
    *code = CL_SUCCESS;
    return reinterpret_cast<cl_mem>(b);
}

cl_int CL_API_CALL enqueueReadBuffer(cl_command_queue, cl_mem mem, cl_bool, size_t offset, size_t size, void* out,
                                     cl_uint, const cl_event*, cl_event*)
{
    if (gFake.readFails)
        return CL_OUT_OF_RESOURCES;
    auto* b = reinterpret_cast<FakeBuffer*>(mem);
    // A read past the end is refused as a whole, with nothing copied.
    if (offset + size > b->bytes.size())
        return CL_INVALID_VALUE;
    std::memcpy(out, b->bytes.data() + offset, size);
    return CL_SUCCESS;
}

cl_int CL_API_CALL releaseMemObject(cl_mem mem)
{
    // Buffers are the one kind of object that is freed on release, so a handle must not be used or
    // released again afterwards.
    delete reinterpret_cast<FakeBuffer*>(mem);
    --gFake.liveBuffers;
    return CL_SUCCESS;
}

// Leaves the queue in place, so its handle stays readable until the next reset.
cl_int CL_API_CALL releaseCommandQueue(cl_command_queue)
{
    return CL_SUCCESS;
}

cl_int CL_API_CALL releaseContext(cl_context)
{
    ++gFake.releasedContexts;
    return CL_SUCCESS;
}

} // namespace

// Queue and context handles from before this call are dangling afterwards, so it must not run
// while a self-test is using them.
FakeCl& resetFakeCl()
{
    gFake = FakeCl();
    gQueues.clear();
    gContexts.clear();
    return gFake;
}

FakeCl& fakeCl()
{
    return gFake;
}

void* fakeClProc(const char* name)
{
    static const std::map<std::string, void*> table = {
        {"clGetPlatformIDs", reinterpret_cast<void*>(&getPlatformIDs)},
        {"clGetDeviceIDs", reinterpret_cast<void*>(&getDeviceIDs)},
        {"clGetDeviceInfo", reinterpret_cast<void*>(&getDeviceInfo)},
        {"clGetPlatformInfo", reinterpret_cast<void*>(&getPlatformInfo)},
        {"clCreateContext", reinterpret_cast<void*>(&createContext)},
        {"clCreateCommandQueue", reinterpret_cast<void*>(&createCommandQueue)},
        {"clCreateBuffer", reinterpret_cast<void*>(&createBuffer)},
        {"clEnqueueReadBuffer", reinterpret_cast<void*>(&enqueueReadBuffer)},
        {"clReleaseMemObject", reinterpret_cast<void*>(&releaseMemObject)},
        {"clReleaseCommandQueue", reinterpret_cast<void*>(&releaseCommandQueue)},
        {"clReleaseContext", reinterpret_cast<void*>(&releaseContext)},
    };
    // Checked on each call and ahead of the table, so a test can take away an entry point at any
    // time although the table is built once.
    if (gFake.missing.count(name))
        return nullptr;
    const auto it = table.find(name);
    // A name the fake does not know gives null, just like a symbol that a real library lacks.
    return it == table.end() ? nullptr : it->second;
}

// The pointer must be a queue made by createCommandQueue since the last reset. It is not checked.
int fakeQueueDevice(void* queue)
{
    return reinterpret_cast<FakeQueue*>(queue)->device;
}

// Repeats the name and version texts of getDeviceInfo in the form the driver prints, so the two
// have to change together.
std::string fakeDeviceName(int d)
{
    return "Fake GPU " + std::to_string(d) + " (OpenCL 1.2 fake)";
}

} // namespace kelva_selftest_test
