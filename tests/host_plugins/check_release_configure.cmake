# cmake -DSOURCE_DIR=<source> -DWORK=<folder> -P check_release_configure.cmake
#
# Configures the release ./build.sh install makes (nothing is built) with a list of two
# plug-in folders in OFX_PLUGIN_PATH, then checks that every file compiles with debug
# information at the release's optimisation, that the bundle would go into the first folder of
# the list, and that installing before the bundle is built stops with what to build, having
# copied nothing.
file(REMOVE_RECURSE "${WORK}")
set(build "${WORK}/build")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "OFX_PLUGIN_PATH=${WORK}/first:${WORK}/second"
                        "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}" -DCMAKE_BUILD_TYPE=Release
                        -DKELVA_BUILD_TESTS=OFF
                OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE configured)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "Configure failed:\n${log}")
endif()

file(READ "${build}/compile_commands.json" commands)
string(JSON count LENGTH "${commands}")
if(count EQUAL 0)
  message(FATAL_ERROR "No compile commands")
endif()
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON command GET "${commands}" ${i} command)
  string(JSON file GET "${commands}" ${i} file)
  if(NOT command MATCHES " -g( |$)")
    message(FATAL_ERROR "${file} is compiled without debug information:\n${command}")
  endif()
  if(NOT command MATCHES " -O3( |$)" OR command MATCHES " -O[012s]( |$)")
    message(FATAL_ERROR "${file} is not compiled at -O3 alone:\n${command}")
  endif()
endforeach()

file(GLOB_RECURSE install_scripts "${build}/ofx/*cmake_install.cmake")
set(bundle_rule FALSE)
foreach(script IN LISTS install_scripts)
  file(READ "${script}" text)
  string(FIND "${text}" "${WORK}/first/Kelva.ofx.bundle/Contents/Linux-x86-64" at)
  if(NOT at EQUAL -1)
    set(bundle_rule TRUE)
  endif()
  if(text MATCHES "second")
    message(FATAL_ERROR "${script} names the second plug-in folder")
  endif()
endforeach()
if(NOT bundle_rule)
  message(FATAL_ERROR "No install rule puts Kelva.ofx.bundle into ${WORK}/first")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${WORK}/stage" "${CMAKE_COMMAND}" --install "${build}"
                OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE installed)
if(installed EQUAL 0)
  message(FATAL_ERROR "Installing a build without the bundle succeeded:\n${log}")
endif()
string(REGEX REPLACE "[ \n]+" " " flat "${log}")  # messages come wrapped
if(NOT flat MATCHES "Kelva.ofx is not built in ${build}: build it first with cmake --build ${build} --target kelva_ofx")
  message(FATAL_ERROR "Installing a build without the bundle did not say what to build:\n${log}")
endif()
if(EXISTS "${WORK}/stage")
  message(FATAL_ERROR "Installing a build without the bundle copied files into ${WORK}/stage")
endif()
