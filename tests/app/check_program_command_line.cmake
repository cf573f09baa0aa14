# A program's command line as a user meets it, with no display at all (DISPLAY,
# WAYLAND_DISPLAY and QT_QPA_PLATFORM unset): --help and --version print on standard output
# and exit 0; an unknown option is refused on standard error with exit 1.
#   cmake -DPROGRAM=<path> -DNAME=<name> -DVERSION=<x.y.z> -P check_program_command_line.cmake

cmake_minimum_required(VERSION 3.25)
foreach(var PROGRAM NAME VERSION)
  if(NOT ${var})
    message(FATAL_ERROR "usage: cmake -DPROGRAM=... -DNAME=... -DVERSION=... -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
endforeach()

# Case: arguments | exit code | a regular expression on standard output | on standard error.
# (";" separates a case's fields, "," the arguments.)
string(REPLACE "." "\\." version_re "${VERSION}")
set(cases
  "--help|0|^Usage: ${NAME} .*--version|^$"
  "-h|0|^Usage: ${NAME} |^$"
  "--version|0|^${NAME} ${version_re}\nBuilt [0-9-]+[^\n]*\\.\nCopyright |^$"
  "--no-such-option|1|^$|no-such-option.*--help"
)
set(faults "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 args)
  list(GET fields 1 want_code)
  list(GET fields 2 want_out)
  list(GET fields 3 want_err)
  string(REPLACE "," ";" args "${args}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
            "${PROGRAM}" ${args}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
  if(NOT code STREQUAL want_code)
    list(APPEND faults "${NAME} ${args}: exit ${code}, not ${want_code}\n  stdout: ${out}\n  stderr: ${err}")
  elseif(NOT out MATCHES "${want_out}")
    list(APPEND faults "${NAME} ${args}: standard output does not match ${want_out}:\n${out}")
  elseif(NOT err MATCHES "${want_err}")
    list(APPEND faults "${NAME} ${args}: standard error does not match ${want_err}:\n${err}")
  endif()
endforeach()
if(faults)
  string(REPLACE ";" "\n" text "${faults}")
  message(FATAL_ERROR "${text}")
endif()
list(LENGTH cases n)
message(STATUS "${NAME}: ${n} command lines answered as they should, without a display")
