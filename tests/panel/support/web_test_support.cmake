# The loopback HTTP/1.1 test server with its test-made certificates, and the test window that
# stands in for the window thread.
find_package(OpenSSL REQUIRED COMPONENTS SSL Crypto)
find_package(Threads REQUIRED)
add_library(kelva_test_http_server STATIC
  ${CMAKE_CURRENT_LIST_DIR}/http_test_server.h ${CMAKE_CURRENT_LIST_DIR}/http_test_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_certificates.h ${CMAKE_CURRENT_LIST_DIR}/test_certificates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_window.h)
target_include_directories(kelva_test_http_server PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/panel)
target_link_libraries(kelva_test_http_server PUBLIC OpenSSL::SSL OpenSSL::Crypto Threads::Threads)

# kelva_web_test_main(<target>): the main of a test program that makes web requests (own
# per-user folders, proxy variables cleared, libcurl set up first).
function(kelva_web_test_main target)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/web_test_main.cpp)
  kelva_test_own_folders(${target} gpu)
endfunction()
