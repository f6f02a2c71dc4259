# The CUDA backend runs here against a driver of our own (no GPU, no NVIDIA driver):
# four builds of it cover a complete driver, one without the stream-ordered
# allocator, one that cannot name the device of a context and one that lacks a
# required entry point.
foreach(variant full no_async no_context_device incomplete)
  add_library(kelva_fake_cuda_${variant} SHARED fake_cuda/fake_cuda.cpp)
  target_include_directories(kelva_fake_cuda_${variant} PRIVATE fake_cuda ${PROJECT_SOURCE_DIR}/backends
                             ${PROJECT_SOURCE_DIR}/backends/cuda)
  target_link_libraries(kelva_fake_cuda_${variant} PRIVATE kelva_engine)
  set_target_properties(kelva_fake_cuda_${variant} PROPERTIES CXX_VISIBILITY_PRESET hidden)
endforeach()
target_compile_definitions(kelva_fake_cuda_no_async PRIVATE FAKE_CUDA_NO_ASYNC)
target_compile_definitions(kelva_fake_cuda_no_context_device PRIVATE FAKE_CUDA_NO_CONTEXT_DEVICE)
target_compile_definitions(kelva_fake_cuda_incomplete PRIVATE FAKE_CUDA_NO_LAUNCH)

add_executable(cuda_backend_tests
  cuda_test_support.cpp
  cuda_driver_test.cpp
  cuda_module_test.cpp
  cuda_ptx_test.cpp
  cuda_render_test.cpp
)
target_include_directories(cuda_backend_tests PRIVATE fake_cuda)
target_link_libraries(cuda_backend_tests PRIVATE kelva_cuda kelva_engine GTest::gtest_main ${CMAKE_DL_LIBS})
target_compile_definitions(cuda_backend_tests PRIVATE
  KELVA_FAKE_CUDA="$<TARGET_FILE:kelva_fake_cuda_full>"
  KELVA_FAKE_CUDA_NO_ASYNC="$<TARGET_FILE:kelva_fake_cuda_no_async>"
  KELVA_FAKE_CUDA_NO_CONTEXT_DEVICE="$<TARGET_FILE:kelva_fake_cuda_no_context_device>"
  KELVA_FAKE_CUDA_INCOMPLETE="$<TARGET_FILE:kelva_fake_cuda_incomplete>")
add_dependencies(cuda_backend_tests kelva_fake_cuda_full kelva_fake_cuda_no_async kelva_fake_cuda_no_context_device
                 kelva_fake_cuda_incomplete)
gtest_discover_tests(cuda_backend_tests)
