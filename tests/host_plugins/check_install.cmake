# cmake -DBUILD_DIR=<build> -DSTAGE=<folder> -DINSTALLED=<absolute installed file> -DBUILT=<built file>
#       -DDEBUG_FILE=<file> -DOBJDUMP=<objdump> -DEXPORTS=<a;b> -DGLIBC_FLOOR=<x.y> -P check_install.cmake
#
# Installs the build into STAGE (as DESTDIR) the way ./build.sh install does,
# then checks the installed module: no debug sections, a debug link to
# DEBUG_FILE beside the build (which holds the sections the build made), no
# debug file among the installed files, and the runtime checks of
# check_runtime.cmake.
file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${STAGE}" "${CMAKE_COMMAND}" --install "${BUILD_DIR}"
                OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE installed_ok)
if(NOT installed_ok EQUAL 0)
  message(FATAL_ERROR "Install failed:\n${log}")
endif()

set(module "${STAGE}${INSTALLED}")
if(NOT EXISTS "${module}")
  message(FATAL_ERROR "Nothing installed at ${module}")
endif()
execute_process(COMMAND "${OBJDUMP}" -h "${module}" OUTPUT_VARIABLE sections)
if(sections MATCHES "\\.debug_")
  message(FATAL_ERROR "${module} keeps debug sections")
endif()
if(NOT sections MATCHES "\\.gnu_debuglink")
  message(FATAL_ERROR "${module} has no link to its debug file")
endif()
if(NOT EXISTS "${DEBUG_FILE}")
  message(FATAL_ERROR "No debug file beside the build at ${DEBUG_FILE}")
endif()
execute_process(COMMAND "${OBJDUMP}" -h "${BUILT}" OUTPUT_VARIABLE built_sections)
execute_process(COMMAND "${OBJDUMP}" -h "${DEBUG_FILE}" OUTPUT_VARIABLE debug_sections)
if(built_sections MATCHES "\\.debug_info" AND NOT debug_sections MATCHES "\\.debug_info")
  message(FATAL_ERROR "${DEBUG_FILE} lacks the debug sections of ${BUILT}")
endif()
file(GLOB_RECURSE strays "${STAGE}/*.debug")
if(strays)
  message(FATAL_ERROR "Debug files among the installed files: ${strays}")
endif()

set(MODULE "${module}")
include(${CMAKE_CURRENT_LIST_DIR}/check_runtime.cmake)
