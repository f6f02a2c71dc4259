# kelva_add_ofx_bundle(<target> <Name> [IDENTIFIER <id>] [VERSION <version>] [NO_INSTALL])
#
# Turns a MODULE library into an OFX bundle laid out as hosts expect:
#   <build>/ofx/<Name>.ofx.bundle/Contents/Linux-x86-64/<Name>.ofx
#   <build>/ofx/<Name>.ofx.bundle/Contents/Info.plist
# links the support layer and the C++ runtime inside (kelva_carry_cxx_runtime),
# exports only OfxGetPlugin and OfxGetNumberOfPlugins, sets the target property
# KELVA_OFX_BUNDLE_DIR, and installs the bundle into the first folder of
# $ENV{OFX_PLUGIN_PATH} when set at configure time, else /usr/OFX/Plugins, with
# its debug sections moved to <build>/<Name>.ofx.debug (test bundles pass
# NO_INSTALL).
set(KELVA_OFX_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "Folder of the OFX bundle rule")

function(kelva_add_ofx_bundle target name)
  cmake_parse_arguments(ARG "NO_INSTALL" "IDENTIFIER;VERSION" "" ${ARGN})
  if(NOT ARG_IDENTIFIER)
    set(ARG_IDENTIFIER "com.kelva.${name}")
  endif()
  if(NOT ARG_VERSION)
    set(ARG_VERSION "${KELVA_VERSION}")
  endif()

  set(bundle_dir ${CMAKE_BINARY_DIR}/ofx/${name}.ofx.bundle)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${name}
    SUFFIX ".ofx"
    LIBRARY_OUTPUT_DIRECTORY ${bundle_dir}/Contents/Linux-x86-64
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    KELVA_OFX_BUNDLE_DIR ${bundle_dir})
  target_link_libraries(${target} PRIVATE kelva_ofx_support)
  # The entry points live in the static support library: pull them in, and
  # keep every other symbol local so plug-ins never clash inside a host.
  target_link_options(${target} PRIVATE
    "LINKER:--undefined=OfxGetPlugin"
    "LINKER:--undefined=OfxGetNumberOfPlugins"
    "LINKER:--version-script=${KELVA_OFX_CMAKE_DIR}/ofx_exports.map")
  if(NOT KELVA_SANITIZE AND NOT KELVA_SANITIZE_THREAD)
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
  kelva_carry_cxx_runtime(${target})

  set(OFX_BUNDLE_NAME ${name})
  set(OFX_BUNDLE_IDENTIFIER ${ARG_IDENTIFIER})
  set(OFX_BUNDLE_VERSION ${ARG_VERSION})
  configure_file(${KELVA_OFX_CMAKE_DIR}/Info.plist.in ${bundle_dir}/Contents/Info.plist @ONLY)

  if(ARG_NO_INSTALL)
    return()
  endif()
  # Hosts read OFX_PLUGIN_PATH as a colon-separated list of folders; the bundle goes into the
  # first, which build.sh reads back from KELVA_OFX_INSTALL_ROOT to name it.
  set(install_root "/usr/OFX/Plugins")
  string(REPLACE ":" ";" plugin_folders "$ENV{OFX_PLUGIN_PATH}")
  foreach(folder IN LISTS plugin_folders)
    if(NOT folder STREQUAL "")
      set(install_root "${folder}")
      break()
    endif()
  endforeach()
  set(KELVA_OFX_INSTALL_ROOT "${install_root}" CACHE INTERNAL "Folder the OFX bundle is installed into")
  set(binary_dir ${install_root}/${name}.ofx.bundle/Contents/Linux-x86-64)
  kelva_install_requires_built(${target} "run ./build.sh install")
  install(TARGETS ${target} LIBRARY DESTINATION ${binary_dir})
  kelva_install_stripped(${target} ${binary_dir}/${name}.ofx)
  install(FILES ${bundle_dir}/Contents/Info.plist DESTINATION ${install_root}/${name}.ofx.bundle/Contents)
endfunction()
