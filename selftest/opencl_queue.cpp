/*
 * Looks up OpenCL functions by name, gives each device that accepts them a context and a queue,
 * and runs renders there. lookUpClEntryPoints has to return true first, because the other
 * functions call the required pointers directly. setUpClDevices then yields the devices that
 * renderOnQueue takes one at a time. Each render creates and releases its own two buffers, while
 * context and queue are reused from the ClDevice.
 */
#include "opencl_queue.h"

#include "cpu_render.h"

#include <algorithm>
#include <cstddef>

namespace kelva_selftest {

namespace {

// The result is stored even when it is null, so a failed lookup also clears an old pointer. An
// empty proc counts as not found.
template <typename Fn>
bool lookUp(const std::function<void*(const char*)>& proc, const char* name, Fn& fn)
{
    fn = reinterpret_cast<Fn>(proc ? proc(name) : nullptr);
    return fn != nullptr;
}

// A device text read into a zeroed 256-byte buffer; never longer than 255 bytes.
std::string deviceText(const ClEntryPoints& cl, cl_device_id device, cl_device_info what)
{
    char text[256] = {};
    if (cl.getDeviceInfo(device, what, sizeof(text), text, nullptr) != CL_SUCCESS)
        return std::string();
    text[sizeof(text) - 1] = '\0';
    return std::string(text);
}

} // namespace

bool lookUpClEntryPoints(const std::function<void*(const char*)>& proc, ClEntryPoints& e)
{
    // The &= form has no short circuit, so the remaining entry points are still looked up after
    // one is missing. The lookups that leave ok alone are the optional ones.
    bool ok = true;
    ok &= lookUp(proc, "clGetPlatformIDs", e.getPlatformIDs);
    ok &= lookUp(proc, "clGetDeviceIDs", e.getDeviceIDs);
    ok &= lookUp(proc, "clGetDeviceInfo", e.getDeviceInfo);
    lookUp(proc, "clGetPlatformInfo", e.getPlatformInfo);
    ok &= lookUp(proc, "clCreateContext", e.createContext);
    ok &= lookUp(proc, "clCreateCommandQueue", e.createCommandQueue);
    ok &= lookUp(proc, "clCreateBuffer", e.createBuffer);
    ok &= lookUp(proc, "clEnqueueReadBuffer", e.enqueueReadBuffer);
    ok &= lookUp(proc, "clReleaseMemObject", e.releaseMemObject);
    lookUp(proc, "clReleaseCommandQueue", e.releaseCommandQueue);
    lookUp(proc, "clReleaseContext", e.releaseContext);
    return ok;
}

std::vector<ClDevice> setUpClDevices(const ClEntryPoints& cl, cl_device_type type)
{
    std::vector<ClDevice> devices;
    cl_platform_id platforms[kMaxClPlatforms] = {};
    cl_uint platformCount = 0;
    if (cl.getPlatformIDs(kMaxClPlatforms, platforms, &platformCount) != CL_SUCCESS)
        return devices;
    // The count is the number the runtime has, which may be more than were returned.
    platformCount = std::min(platformCount, kMaxClPlatforms);
    for (cl_uint p = 0; p < platformCount; ++p) {
        cl_device_id ids[kMaxClDevicesPerPlatform] = {};
        cl_uint deviceCount = 0;
        // A platform without a device of this type reports an error here, which must not end the
        // search on the other platforms.
        if (cl.getDeviceIDs(platforms[p], type, kMaxClDevicesPerPlatform, ids, &deviceCount) != CL_SUCCESS)
            continue;
        deviceCount = std::min(deviceCount, kMaxClDevicesPerPlatform);
        for (cl_uint d = 0; d < deviceCount; ++d) {
            const std::string name = deviceText(cl, ids[d], CL_DEVICE_NAME);
            const std::string version = deviceText(cl, ids[d], CL_DEVICE_VERSION);
            // The list is made of name and value pairs and ends with a zero.
            const cl_context_properties properties[] = {
                CL_CONTEXT_PLATFORM, reinterpret_cast<cl_context_properties>(platforms[p]), 0};
            cl_int code = CL_SUCCESS;
            cl_context context = cl.createContext(properties, 1, &ids[d], nullptr, nullptr, &code);
            if (!context || code != CL_SUCCESS)
                continue;
            cl_command_queue queue = cl.createCommandQueue(context, ids[d], 0, &code);
            if (!queue || code != CL_SUCCESS) {
                // The context already exists when the queue fails, and it is given back if the
                // runtime offers the optional release function.
                if (cl.releaseContext)
                    cl.releaseContext(context);
                continue;
            }
            devices.push_back(ClDevice{context, queue, name + " (" + version + ")"});
        }
    }
    return devices;
}

bool renderOnQueue(const ClEntryPoints& cl, const BackendTable& backends, const ClDevice& device,
                   const vgx::Settings& settings, const std::vector<float>& source, int width, int height,
                   std::vector<float>& out, std::string& error, double* milliseconds)
{
    out.assign(source.size(), 0.0f);
    const std::size_t bytes = source.size() * sizeof(float);
    cl_int code = CL_SUCCESS;
    // CL_MEM_COPY_HOST_PTR copies the pixels during the call, so the source is not written to; the
    // cast only satisfies the signature.
    cl_mem src = cl.createBuffer(device.context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, bytes,
                                 const_cast<float*>(source.data()), &code);
    cl_mem dst = cl.createBuffer(device.context, CL_MEM_READ_WRITE, bytes, nullptr, &code);
    // Both calls share one status variable, so success is judged by the handles. If just one
    // buffer was created, it is released before leaving.
    if (!src || !dst) {
        if (src)
            cl.releaseMemObject(src);
        if (dst)
            cl.releaseMemObject(dst);
        error = "clCreateBuffer failed";
        return false;
    }

    const VgxParams params = vgx::buildParams(settings, wholeFrame(width, height), 0.0);
    bool ok = backends.renderOpenCL(device.queue, params, src, dst, true, milliseconds, &error);
    if (ok) {
        // The blocking read (CL_TRUE) returns once the pixels are in out, so the buffers can be
        // released right after it.
        code = cl.enqueueReadBuffer(device.queue, dst, CL_TRUE, 0, bytes, out.data(), 0, nullptr, nullptr);
        ok = code == CL_SUCCESS;
        if (!ok) {
            // A read that fails after a good render would otherwise fail its check without a reason.
            error = "clEnqueueReadBuffer failed (" + std::to_string(code) + ")";
            // A failed read may leave part of a picture behind; the zeros restore what a failed
            // render returns.
            std::fill(out.begin(), out.end(), 0.0f);
        }
    }
    cl.releaseMemObject(src);
    cl.releaseMemObject(dst);
    return ok;
}

} // namespace kelva_selftest
