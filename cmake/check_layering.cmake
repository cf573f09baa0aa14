# The layering check (ctest label `layering`): every source under src/ may include only its
# own layer and the layers below it, and Qt only where adapters, windows and programs live.
#   cmake -DSOURCE_DIR=<repository>/src -P check_layering.cmake
# Fails with one line per offending include. Run by CTest so a stray upward include breaks
# the build's tests, not the design.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<repository>/src -P check_layering.cmake")
endif()

# Layer -> the layers its sources may include (itself first). Longer names first where one
# folder sits inside another (qt/serial inside qt).
set(layers qt/serial platform protocol serial master detect ui qt sim app cli gateway)
set(allowed_platform platform)
set(allowed_protocol protocol)
set(allowed_serial serial platform protocol)
set(allowed_master master serial platform protocol)
set(allowed_detect detect serial platform protocol)
set(allowed_ui ui master detect serial platform protocol)
set(allowed_qt/serial qt/serial serial platform protocol)
set(allowed_qt qt qt/serial ui master detect serial platform protocol)
set(allowed_sim sim protocol)
set(allowed_app app qt qt/serial ui master detect serial platform protocol)
set(allowed_cli cli master qt qt/serial detect serial platform protocol)
set(allowed_gateway gateway master serial platform protocol)
# Layers whose sources may use Qt.
set(qt_layers qt qt/serial app cli)

function(layer_of path out)
  foreach(layer IN LISTS layers)
    string(LENGTH "${layer}/" n)
    string(SUBSTRING "${path}" 0 ${n} head)
    if(head STREQUAL "${layer}/")
      set(${out} "${layer}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(faults "")
set(checked 0)
foreach(source IN LISTS sources)
  layer_of("${source}" layer)
  if(layer STREQUAL "")
    list(APPEND faults "${source}: in no known layer (add it to check_layering.cmake)")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(target "${CMAKE_MATCH_1}")
      layer_of("${target}" target_layer)
      if(NOT target_layer STREQUAL "" AND NOT target_layer IN_LIST allowed_${layer})
        list(APPEND faults "${source}: ${layer} includes \"${target}\" from ${target_layer}, a layer it may not use")
      endif()
    elseif(line MATCHES "#[ \t]*include[ \t]*<(Q[A-Za-z]*|qt[a-z]*/[^>]*)>")
      if(NOT layer IN_LIST qt_layers)
        list(APPEND faults "${source}: ${layer} includes <${CMAKE_MATCH_1}>: Qt belongs in src/qt, src/app and src/cli")
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  list(LENGTH faults count)
  string(REPLACE ";" "\n  " text "${faults}")
  message(FATAL_ERROR "layering: ${count} upward include(s):\n  ${text}")
endif()
message(STATUS "layering: ${checked} sources include only their own layer and those below")
