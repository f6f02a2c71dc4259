# Compiles the CUDA entry points over the kernel text to PTX and checks it.
#   cmake -DCLANG=<clang> -DLIBDEVICE=<libdevice.10.bc> [-DPTXAS=<ptxas>] -DSOURCE=<kelva_cuda.cu>
#         -DINCLUDES=<dir|dir> -DOUTPUT=<file.ptx> -P build_ptx.cmake
string(REPLACE "|" ";" include_dirs "${INCLUDES}")
set(include_flags)
foreach(dir ${include_dirs})
  list(APPEND include_flags -I${dir})
endforeach()

# -nocudainc/-nocudalib: the kernel text needs nothing from the toolkit, and clang 14
# refuses the headers of newer toolkits. The thread indices come from clang's NVPTX
# builtins, the math from libdevice.
execute_process(
  COMMAND ${CLANG} -x cuda --cuda-device-only --cuda-gpu-arch=sm_52 -nocudainc -nocudalib
          -Wno-unknown-cuda-version -Werror -O3 -std=c++17
          -Xclang -mlink-builtin-bitcode -Xclang ${LIBDEVICE}
          ${include_flags} -S -o ${OUTPUT}.tmp ${SOURCE}
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT}.tmp)
  message(FATAL_ERROR "The kernel text does not compile for CUDA (PTX). A function added to "
                      "engine/vgx_vec.h needs its twin in backends/cuda/vgx_vec_cuda.h.\n${errors}")
endif()

# ptxas of recent toolkits no longer assembles for sm_52; PTX for sm_52 is then
# checked on the oldest GPU the assembler knows, which accepts any older target.
if(PTXAS)
  execute_process(COMMAND ${PTXAS} --gpu-name sm_52 -o ${OUTPUT}.cubin ${OUTPUT}.tmp
                  RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0 AND errors MATCHES "gpu-name")
    execute_process(COMMAND ${PTXAS} -o ${OUTPUT}.cubin ${OUTPUT}.tmp
                    RESULT_VARIABLE result ERROR_VARIABLE errors)
  endif()
  file(REMOVE ${OUTPUT}.cubin)
  if(NOT result EQUAL 0)
    file(REMOVE ${OUTPUT}.tmp)
    message(FATAL_ERROR "ptxas does not accept the CUDA PTX module:\n${errors}")
  endif()
endif()

file(RENAME ${OUTPUT}.tmp ${OUTPUT})
