# Link and install rules shared by every plug-in module a host loads (the OFX
# bundles, the After Effects library) and the programs.
#
# kelva_carry_cxx_runtime(<target>)
#   Links the C++ runtime (libstdc++) and libgcc into the module instead of
#   asking the system for them. Large hosts ship their own, often older,
#   libstdc++ and load it before any plug-in; a module that needs a newer one
#   then fails to open ("version `GLIBCXX_3.4.xx' not found"). The module's
#   export list (a version script with `local: *`) keeps the carried runtime
#   to itself, so it never meets the host's copy. Sections nothing calls are
#   dropped, so the carried runtime asks the C library for no more than the
#   plug-in uses (the unused std::random_device alone would ask for glibc 2.36).
#   The module stays loaded once opened (a host's dlclose leaves it mapped):
#   unloading a carried runtime would leak its exception-handling pool (72 KiB)
#   on every unload.
#
# kelva_install_requires_built(<target> <how to build it> [<install() options>...])
#   An install rule that stops the install, before anything is copied, with what
#   to build first when <target> has not been built in this build folder: a
#   folder whose build made only other programs would otherwise fail on the
#   first missing file. Options such as COMPONENT go to the rule.
#
# kelva_install_stripped(<target> <installed file>)
#   After the target is installed as <installed file>, replaces that file by
#   the build's copy without its debug sections, which go into
#   <build>/<file name>.debug beside the build (not into the host's plug-ins
#   folder), and links the installed file to it (.gnu_debuglink).

function(kelva_carry_cxx_runtime target)
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc "LINKER:--gc-sections" "LINKER:-z,nodelete")
endfunction()

function(kelva_install_requires_built target how)
  install(CODE "
    if(NOT EXISTS \"$<TARGET_FILE:${target}>\")
      message(FATAL_ERROR \"$<TARGET_FILE_NAME:${target}> is not built in ${CMAKE_BINARY_DIR}: build it first \"
                          \"with cmake --build ${CMAKE_BINARY_DIR} --target ${target}, or ${how}\")
    endif()
  " ${ARGN})
endfunction()

function(kelva_install_stripped target installed)
  get_filename_component(file_name "${installed}" NAME)
  set(debug_file "${CMAKE_BINARY_DIR}/${file_name}.debug")
  install(CODE "
    set(lib \"\$ENV{DESTDIR}${installed}\")
    set(built \"$<TARGET_FILE:${target}>\")
    # Both from the build's own file, so an installed copy left from an earlier install
    # (already stripped) never stands in for it.
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --only-keep-debug \"\${built}\" \"${debug_file}\" RESULT_VARIABLE kept)
    if(NOT kept EQUAL 0)
      message(FATAL_ERROR \"Could not copy the debug sections of \${built} to ${debug_file}\")
    endif()
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --strip-debug \"--add-gnu-debuglink=${debug_file}\" \"\${built}\" \"\${lib}\"
                    RESULT_VARIABLE stripped)
    if(NOT stripped EQUAL 0)
      message(FATAL_ERROR \"Could not strip the debug sections of \${lib}\")
    endif()
    message(STATUS \"Debug sections of ${file_name}: ${debug_file}\")
  ")
endfunction()
