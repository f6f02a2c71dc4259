# The PTX build of the kernel text for the CUDA backend. clang compiles the kernel
# text through its CPU branch for NVPTX (sm_52, 64-bit), without the CUDA toolkit's
# headers, and links NVIDIA's libdevice for the math functions. ptxas, when present,
# checks that the result assembles. Without a compiler or libdevice the build embeds
# an empty text and the backend reports that it has no PTX.
# Sets KELVA_CUDA_PTX_SOURCE (the generated source that holds vgx::kCudaPtx).

set(cuda_dir ${CMAKE_CURRENT_LIST_DIR})
find_program(KELVA_CUDA_CLANG NAMES clang-14 clang)
find_file(KELVA_CUDA_LIBDEVICE libdevice.10.bc
          PATHS /usr/local/cuda/nvvm/libdevice /usr/lib/nvidia-cuda-toolkit/libdevice /usr/lib/cuda/nvvm/libdevice
                /opt/cuda/nvvm/libdevice
          NO_DEFAULT_PATH)
find_program(KELVA_CUDA_PTXAS ptxas PATHS /usr/local/cuda/bin /opt/cuda/bin)

set(ptx_file ${CMAKE_CURRENT_BINARY_DIR}/kelva_cuda.ptx)
set(KELVA_CUDA_PTX_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/cuda_ptx.cpp)

if(KELVA_CUDA_CLANG AND KELVA_CUDA_LIBDEVICE)
  set(KELVA_CUDA_HAS_PTX ON CACHE INTERNAL "The build embeds the CUDA PTX module")
  if(NOT KELVA_CUDA_PTXAS)
    set(KELVA_CUDA_PTXAS "")
  endif()
  add_custom_command(
    OUTPUT ${ptx_file}
    COMMAND ${CMAKE_COMMAND}
            -DCLANG=${KELVA_CUDA_CLANG}
            -DLIBDEVICE=${KELVA_CUDA_LIBDEVICE}
            -DPTXAS=${KELVA_CUDA_PTXAS}
            -DSOURCE=${cuda_dir}/kelva_cuda.cu
            -DINCLUDES=${cuda_dir}|${PROJECT_SOURCE_DIR}/engine
            -DOUTPUT=${ptx_file}
            -P ${cuda_dir}/build_ptx.cmake
    DEPENDS ${cuda_dir}/kelva_cuda.cu ${cuda_dir}/cuda_items.h ${cuda_dir}/vgx_vec_cuda.h
            ${cuda_dir}/build_ptx.cmake ${KELVA_KERNEL_TEXT}
    COMMENT "Compiling the kernel text to PTX (sm_52)"
    VERBATIM)
else()
  set(KELVA_CUDA_HAS_PTX OFF CACHE INTERNAL "The build embeds the CUDA PTX module")
  if(NOT KELVA_CUDA_CLANG)
    set(ptx_missing "no clang (clang-14) found")
  else()
    set(ptx_missing "NVIDIA's libdevice.10.bc (CUDA toolkit) not found")
  endif()
  message(WARNING "CUDA PTX cannot be built: ${ptx_missing}. This build carries no CUDA kernels: "
                  "the plug-ins will not offer CUDA rendering and render through OpenCL or the CPU.")
  file(WRITE ${ptx_file} "")
endif()

add_custom_command(
  OUTPUT ${KELVA_CUDA_PTX_SOURCE}
  COMMAND ${CMAKE_COMMAND}
          -DINPUT=${ptx_file}
          -DOUTPUT=${KELVA_CUDA_PTX_SOURCE}
          -DSYMBOL=kCudaPtx
          -DHEADER=cuda_ptx.h
          -P ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
  DEPENDS ${ptx_file} ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
  COMMENT "Embedding the CUDA PTX module"
  VERBATIM)
