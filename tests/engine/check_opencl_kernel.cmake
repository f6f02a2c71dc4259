# Compiles the kernel text as OpenCL C 1.2 with clang and checks the result.
#   cmake -DCLANG=<clang> -DKERNEL=<vgx_kernel.h> -P check_opencl_kernel.cmake
# Double precision is switched off, as on devices without cl_khr_fp64, so that a
# double literal fails the build instead of quietly turning into float.
set(flags -x cl -cl-std=CL1.2 -Xclang -finclude-default-header -Xclang -cl-ext=-cl_khr_fp64
          -cl-single-precision-constant -Werror)

execute_process(COMMAND ${CLANG} ${flags} -fsyntax-only ${KERNEL}
                RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The kernel text does not compile as OpenCL C 1.2:\n${errors}")
endif()

# Without optimisation nothing is inlined, so every kernel-text function the entry
# kernels reach must come with a body of its own (plain C99 inline would not).
execute_process(COMMAND ${CLANG} ${flags} -O0 -S -emit-llvm -o - ${KERNEL}
                RESULT_VARIABLE result OUTPUT_VARIABLE ir ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The kernel text does not build to LLVM IR:\n${errors}")
endif()
string(REGEX MATCHALL "\ndeclare [^\n]*@vgx_[A-Za-z0-9_]*" missing "${ir}")
if(missing)
  message(FATAL_ERROR "Kernel-text functions without a body in the OpenCL build:${missing}")
endif()
foreach(entry kelva_highlights kelva_render kelva_render_ext)
  if(NOT ir MATCHES "define [^\n]*spir_kernel void @${entry}\\(")
    message(FATAL_ERROR "Entry kernel ${entry} is missing from the OpenCL build")
  endif()
endforeach()
message(STATUS "The kernel text compiles as OpenCL C 1.2")
