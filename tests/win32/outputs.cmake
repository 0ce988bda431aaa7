cmake_minimum_required(VERSION 3.20)
# The Win32 swconv's outputs under Wine, against the native swconv's: -O DIR
# over a wildcard that swconv.exe expands itself (Windows' shells leave that
# to the program), -r over a folder, -o FILE, and an output that would be
# its input, refused:
#   cmake -DNATIVE_BIN=DIR -DWIN32_SWCONV=swconv.exe -DWINE=wine -DEXAMPLES=DIR -DWORK=DIR -P outputs.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/tree/1990)
foreach(example letter report sample)
  configure_file(${EXAMPLES}/${example}.swsrc ${WORK}/${example}.swsrc COPYONLY)
  execute_process(COMMAND ${NATIVE_BIN}/swcompose ${WORK}/${example}.swsrc -o ${WORK}/${example}.sw
    RESULT_VARIABLE status ERROR_VARIABLE why)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "swcompose ${example}: status ${status}\n${why}")
  endif()
endforeach()
file(COPY ${WORK}/letter.sw DESTINATION ${WORK}/tree/1990)
file(COPY ${WORK}/sample.sw DESTINATION ${WORK}/tree)
file(WRITE ${WORK}/notes.txt "not a document\n")

# Runs swconv.exe in WORK with the arguments; the status must be `expected`.
function(win32_swconv expected)
  execute_process(COMMAND ${WINE} ${WIN32_SWCONV} ${ARGN} WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL expected)
    message(FATAL_ERROR "swconv.exe ${ARGN}: status ${status}, not ${expected}\n${err}")
  endif()
endfunction()
function(native_swconv)
  execute_process(COMMAND ${NATIVE_BIN}/swconv ${ARGN} WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "swconv ${ARGN}: status ${status}\n${err}")
  endif()
endfunction()
function(same_files win32 native)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${win32} ${WORK}/${native} RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${win32} differs from the native ${native}")
  endif()
endfunction()

win32_swconv(0 -q -O out-win32 -t html *.sw)
native_swconv(-q -O out-native -t html letter.sw report.sw sample.sw)
foreach(name letter report sample)
  same_files(out-win32/${name}.html out-native/${name}.html)
endforeach()
file(GLOB made RELATIVE ${WORK}/out-win32 ${WORK}/out-win32/*)
list(LENGTH made count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "swconv.exe -O out *.sw made ${made}")
endif()

win32_swconv(0 -q -r -O tree-win32 --report tree-win32.jsonl tree)
native_swconv(-q -r -O tree-native tree)
same_files(tree-win32/1990/letter.txt tree-native/1990/letter.txt)
same_files(tree-win32/sample.txt tree-native/sample.txt)
file(STRINGS ${WORK}/tree-win32.jsonl report)
list(LENGTH report lines)
if(NOT lines EQUAL 2)
  message(FATAL_ERROR "the report of swconv.exe -r holds ${lines} lines")
endif()

win32_swconv(0 -o joined-win32.txt letter.sw sample.sw)
native_swconv(-o joined-native.txt letter.sw sample.sw)
same_files(joined-win32.txt joined-native.txt)
# An existing output is kept without --force, and replaced with it.
win32_swconv(1 -q -O out-win32 -t html letter.sw)
win32_swconv(0 -q -O out-win32 --force -t html letter.sw)
same_files(out-win32/letter.html out-native/letter.html)

# No output over its input.
file(COPY ${WORK}/letter.sw DESTINATION ${WORK}/kept)
win32_swconv(9 -o letter.sw letter.sw)
same_files(letter.sw kept/letter.sw)
win32_swconv(8 -o notes.out notes.txt)
if(EXISTS ${WORK}/notes.out)
  message(FATAL_ERROR "swconv.exe left an output of an input that failed")
endif()
message(STATUS "swconv.exe: -O over a wildcard, -r, -o and refusals as the native swconv")
