# Bridge process, web requests, update downloads and the release check, against a real python3,
# a loopback HTTP/1.1 server in the test process and test-made keys and certificates.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
add_executable(kelva_panel_bridge_web_tests
  ${CMAKE_CURRENT_LIST_DIR}/python_search_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bridge_lines_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bridge_process_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_client_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_download_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/release_manifest_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bridge_and_web_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/common/test_signer.h ${PROJECT_SOURCE_DIR}/tests/common/test_signer.cpp)
target_include_directories(kelva_panel_bridge_web_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
target_link_libraries(kelva_panel_bridge_web_tests PRIVATE
  kelva_panel_bridge_web kelva_test_http_server kelva_test_files kelva_userdirs OpenSSL::Crypto GTest::gtest)
kelva_web_test_main(kelva_panel_bridge_web_tests)
gtest_discover_tests(kelva_panel_bridge_web_tests)

# The download benchmark (run by hand): build/tests/panel/platform/linux/kelva_download_bench
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(kelva_download_bench ${CMAKE_CURRENT_LIST_DIR}/update_download_bench.cpp)
  target_link_libraries(kelva_download_bench PRIVATE kelva_panel_bridge_web kelva_test_http_server benchmark::benchmark)
endif()
