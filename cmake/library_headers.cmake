# tqm_library_headers(<target> <layer> [DIR <folder>] [HEADERS <file>...])
#
# One call per library: gives <target> an include root of its own in the build tree,
# <build>/include/<target>, holding one symbolic link named after the layer
#   <build>/include/tqm_protocol/protocol -> src/protocol
#   <build>/include/tqm_qt_serial/qt/serial -> src/qt/serial
# and makes that root the target's PUBLIC include directory (INTERFACE for an interface
# library). Sources keep spelling includes as "protocol/codec.h", and a target sees a
# layer's headers only when it links that layer's library, directly or through another: an
# include of a layer it does not link fails to compile.
#   DIR      the folder the link points to, when it is not src/<layer> (test helpers)
#   HEADERS  link only these files of the folder, for a library that shares its folder with
#            a larger one and should expose only its own headers
# Where the file system refuses symbolic links (Windows without the right), the target falls
# back to the whole source tree as before, with a warning: it builds, unguarded.
function(tqm_library_headers target layer)
  cmake_parse_arguments(H "" "DIR" "HEADERS" ${ARGN})
  if(H_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tqm_library_headers(${target}): unknown arguments ${H_UNPARSED_ARGUMENTS}")
  endif()
  set(folder "${PROJECT_SOURCE_DIR}/src/${layer}")
  if(H_DIR)
    set(folder "${H_DIR}")
  endif()
  set(root "${PROJECT_BINARY_DIR}/include/${target}")
  set(link "${root}/${layer}")

  # A link from an earlier configuration is replaced; only links are ever removed, never
  # anything they point to.
  if(IS_SYMLINK "${link}")
    file(REMOVE "${link}")
  endif()
  get_filename_component(parent "${link}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")

  set(failed "")
  if(H_HEADERS)
    file(MAKE_DIRECTORY "${link}")
    foreach(header IN LISTS H_HEADERS)
      if(IS_SYMLINK "${link}/${header}")
        file(REMOVE "${link}/${header}")
      endif()
      if(NOT EXISTS "${folder}/${header}")
        message(FATAL_ERROR "tqm_library_headers(${target}): no header ${folder}/${header}")
      endif()
      file(CREATE_LINK "${folder}/${header}" "${link}/${header}" RESULT result SYMBOLIC)
      if(NOT result STREQUAL "0")
        set(failed "${result}")
      endif()
    endforeach()
  else()
    file(CREATE_LINK "${folder}" "${link}" RESULT result SYMBOLIC)
    if(NOT result STREQUAL "0")
      set(failed "${result}")
    endif()
  endif()

  get_target_property(type ${target} TYPE)
  set(scope PUBLIC)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  endif()
  if(failed)
    message(WARNING "${target}: no symbolic link for its headers (${failed}); "
                    "it sees every layer's headers, the build does not guard the layers")
    get_filename_component(wide "${PROJECT_SOURCE_DIR}/src" ABSOLUTE)
    target_include_directories(${target} ${scope} "${wide}")
  else()
    target_include_directories(${target} ${scope} "${root}")
  endif()
endfunction()
