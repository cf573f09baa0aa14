# The translation check (ctest label `i18n`): every text the sources give Qt's lupdate has
# its English translation in translations/tqm26_en.ts, and the file holds no text the
# sources no longer use. Runs lupdate on a copy, so the tree is left as it is.
#   cmake -DLUPDATE=<lupdate> -DTS_FILE=<.ts> -DSOURCES_LIST=<file of sources>
#         -DOPTIONS=<lupdate options, |-separated> -DWORK_DIR=<dir> -P check_translations.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var LUPDATE TS_FILE SOURCES_LIST WORK_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "check_translations.cmake needs -D${var}=...")
  endif()
endforeach()

string(REPLACE "|" ";" options "${OPTIONS}")
file(MAKE_DIRECTORY "${WORK_DIR}")
get_filename_component(ts_name "${TS_FILE}" NAME)
set(copy "${WORK_DIR}/${ts_name}")
file(COPY_FILE "${TS_FILE}" "${copy}")
execute_process(
  COMMAND "${LUPDATE}" ${options} "@${SOURCES_LIST}" -ts "${copy}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${status}):\n${out}\n${err}")
endif()

file(READ "${copy}" ts)
# One <message> at a time: its source and whether it lacks a translation or is gone.
string(REPLACE "</message>" "</message>;" ts_split "${ts}")
set(problems "")
foreach(message IN LISTS ts_split)
  if(message MATCHES "type=\"(unfinished|vanished|obsolete)\"")
    set(kind "${CMAKE_MATCH_1}")
    string(REGEX MATCH "<source>([^<]*)</source>" source "${message}")
    string(APPEND problems "  ${kind}: ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "translations/${ts_name} is not in step with the sources "
                      "(build the target update_translations, then translate):\n${problems}")
endif()
message(STATUS "every text has its translation")
