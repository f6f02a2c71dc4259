# The update service's base address: empty, or https:// with a host and no query, fragment,
# blank or final "/", so the request's own path and query append cleanly.
function(kelva_check_update_service service)
  if(service STREQUAL "")
    return()
  endif()
  if(NOT service MATCHES "^https://[^/]" OR service MATCHES "[?# \t\r\n]" OR service MATCHES "/$")
    message(FATAL_ERROR "KELVA_UPDATE_SERVICE \"${service}\" must begin with https:// and hold no ?, #, blank or final /")
  endif()
endfunction()

# Run as a script (cmake -DSERVICE=... -P update_service_check.cmake) it checks one value.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  kelva_check_update_service("${SERVICE}")
endif()
