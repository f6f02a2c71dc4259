# cmake -DSCRIPT=<build.sh> -P check_help.cmake
#
# ./build.sh --help, -h and help print the usage on standard output and exit 0, naming every
# variable the script reads; an unknown command prints it on standard error and exits 2.
file(READ "${SCRIPT}" text)
string(REGEX MATCHALL "\\$\\{?(KELVA_[A-Z_]+|OFX_PLUGIN_PATH)" uses "${text}")
list(TRANSFORM uses REPLACE "^\\$\\{?" "")
list(REMOVE_DUPLICATES uses)
if(NOT uses)
  message(FATAL_ERROR "Found no variable that ${SCRIPT} reads")
endif()

foreach(word --help -h help)
  execute_process(COMMAND "${SCRIPT}" ${word} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT err STREQUAL "" OR NOT out MATCHES "^usage: ./build.sh ")
    message(FATAL_ERROR "./build.sh ${word} exited ${status}\nout:\n${out}\nerr:\n${err}")
  endif()
  foreach(command selftest test install panel)
    if(NOT out MATCHES "\n  ${command} ")
      message(FATAL_ERROR "./build.sh ${word} does not describe ${command}:\n${out}")
    endif()
  endforeach()
  foreach(variable IN LISTS uses)
    if(NOT out MATCHES "\n  ${variable}[=, ]")
      message(FATAL_ERROR "./build.sh ${word} does not name ${variable}, which the script reads:\n${out}")
    endif()
  endforeach()
endforeach()

execute_process(COMMAND "${SCRIPT}" no-such-command OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 2 OR NOT out STREQUAL "" OR NOT err MATCHES "^usage: ./build.sh ")
  message(FATAL_ERROR "./build.sh no-such-command exited ${status}\nout:\n${out}\nerr:\n${err}")
endif()
