// kelva_selftest: holds the OpenCL and CUDA render paths against the CPU
// reference for every filter, times a UHD frame on each and exits 1 when any
// check failed. "--no-pause" leaves out the closing prompt.

#include "driver.h"
#include "system_environment.h"

int main(int argc, char** argv)
{
    return kelva_selftest::runSelftest(kelva_selftest::systemEnvironment(), argc, argv);
}
