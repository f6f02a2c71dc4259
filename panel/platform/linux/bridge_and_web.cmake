# The panel's bridge process, web requests, update downloads and release check. They reach the
# window thread only through a PostToWindow function, so they build and test without a window.
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(Threads REQUIRED)

set(KELVA_PYTHON_DOWNLOAD "https://www.python.org/downloads/" CACHE STRING
    "Web address the panel names when no Python 3 is found")

# A file's SHA-256: the download check and install's second look at the installer.
add_library(kelva_panel_file_digest STATIC
  ${CMAKE_CURRENT_LIST_DIR}/file_digest.h ${CMAKE_CURRENT_LIST_DIR}/file_digest.cpp)
target_include_directories(kelva_panel_file_digest PUBLIC ${PROJECT_SOURCE_DIR}/panel)
target_link_libraries(kelva_panel_file_digest PRIVATE OpenSSL::Crypto)

add_library(kelva_panel_bridge_web STATIC
  ${CMAKE_CURRENT_LIST_DIR}/environment_snapshot.h ${CMAKE_CURRENT_LIST_DIR}/environment_snapshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/python_search.h ${CMAKE_CURRENT_LIST_DIR}/python_search.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bridge_lines.h ${CMAKE_CURRENT_LIST_DIR}/bridge_lines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bridge_process.h ${CMAKE_CURRENT_LIST_DIR}/bridge_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_request.h ${CMAKE_CURRENT_LIST_DIR}/web_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_workers.h ${CMAKE_CURRENT_LIST_DIR}/web_workers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_client.h ${CMAKE_CURRENT_LIST_DIR}/web_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_download.h ${CMAKE_CURRENT_LIST_DIR}/update_download.cpp
  ${CMAKE_CURRENT_LIST_DIR}/release_manifest.h ${CMAKE_CURRENT_LIST_DIR}/release_manifest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bridge_and_web.h ${CMAKE_CURRENT_LIST_DIR}/bridge_and_web.cpp)
# As a hex-escaped literal, so no setting can break out of its string.
kelva_c_literal(python_download_literal "${KELVA_PYTHON_DOWNLOAD}")
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/python_download.cpp CONTENT
  "namespace kelva {\nextern const char kPythonDownload[];\nconst char kPythonDownload[] = \"${python_download_literal}\";\n}\n")
target_sources(kelva_panel_bridge_web PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/python_download.cpp)
target_link_libraries(kelva_panel_bridge_web
  PUBLIC kelva_panel_platform kelva_panel_file_digest kelva_json kelva_release Threads::Threads
  PRIVATE kelva_userdirs CURL::libcurl OpenSSL::Crypto)
