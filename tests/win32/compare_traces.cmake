cmake_minimum_required(VERSION 3.20)
# Every conformance fixture through the native swconv and through the Win32
# swconv under Wine; the two traces (and exit statuses) must be the same:
#   cmake -DNATIVE_BIN=DIR -DWIN32_SWCONV=swconv.exe -DWIN32_FILTER=swfilter.dll
#         -DWINE=wine -DFIXTURES=DIR -DWORK=DIR -P compare_traces.cmake
# Both convert the same bytes: the native swcompose composes each document.
# Wine takes the Unix paths as paths on the current drive, the one that
# holds the root folder.
set(native_swconv ${NATIVE_BIN}/swconv)
set(native_swcompose ${NATIVE_BIN}/swcompose)
set(native_filter ${NATIVE_BIN}/libswfilter.so)
foreach(program ${native_swconv} ${native_swcompose} ${native_filter} ${WIN32_SWCONV} ${WIN32_FILTER})
  if(NOT EXISTS ${program})
    message(FATAL_ERROR "${program} does not exist; build it first")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(GLOB fixtures ${FIXTURES}/*.trace)
list(SORT fixtures)
set(compared 0)
set(differing)
foreach(fixture IN LISTS fixtures)
  get_filename_component(name ${fixture} NAME_WE)
  # The leading '#' lines name the document and more arguments (see
  # tests/conformance/fixture.h).
  set(source ${name}.swsrc)
  set(args)
  file(STRINGS ${fixture} lines LIMIT_COUNT 16)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^#")
      break()
    elseif(line MATCHES "^#[ \t]*source:[ \t]*(.*[^ \t])[ \t]*$")
      set(source ${CMAKE_MATCH_1})
    elseif(line MATCHES "^#[ \t]*args:[ \t]*(.*)$")
      separate_arguments(args UNIX_COMMAND "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(IS_ABSOLUTE ${source})
    set(document ${source})
  else()
    set(document ${FIXTURES}/${source})
  endif()
  if(document MATCHES "\\.swsrc$")
    set(composed ${WORK}/${name}.sw)
    execute_process(COMMAND ${native_swcompose} ${document} -o ${composed}
      RESULT_VARIABLE status ERROR_VARIABLE why)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "swcompose ${document}: status ${status}\n${why}")
    endif()
    set(document ${composed})
  endif()

  execute_process(COMMAND ${native_swconv} --library ${native_filter} --to trace --any-file ${args} ${document}
    RESULT_VARIABLE native_status OUTPUT_VARIABLE native ERROR_VARIABLE native_err)
  execute_process(COMMAND ${WINE} ${WIN32_SWCONV} --library ${WIN32_FILTER} --to trace --any-file ${args} ${document}
    RESULT_VARIABLE win32_status OUTPUT_VARIABLE win32 ERROR_VARIABLE win32_err)
  math(EXPR compared "${compared} + 1")
  if(NOT native_status STREQUAL win32_status OR NOT native STREQUAL win32)
    file(WRITE ${WORK}/${name}.native.trace "${native}")
    file(WRITE ${WORK}/${name}.win32.trace "${win32}")
    list(APPEND differing "${name}: native status ${native_status}, Win32 status ${win32_status} ${win32_err}- "
      "diff ${WORK}/${name}.native.trace ${WORK}/${name}.win32.trace")
  elseif(NOT native_status EQUAL 0)
    list(APPEND differing "${name}: both ended with status ${native_status}: ${native_err}")
  endif()
endforeach()

if(compared EQUAL 0)
  message(FATAL_ERROR "no fixtures in ${FIXTURES}")
endif()
if(differing)
  list(JOIN differing "\n  " text)
  message(FATAL_ERROR "the Win32 traces differ from the native ones:\n  ${text}")
endif()
message(STATUS "${compared} fixtures: the Win32 traces equal the native ones")
