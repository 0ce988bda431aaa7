cmake_minimum_required(VERSION 3.20)
# The Win32 swcompose, reading its source from standard input and writing
# the document to standard output, must give the bytes that the native one
# writes to a file. In the C runtime's text mode a 0x0D would come before
# every 0x0A of the document and the source would end at its first 0x1A.
#   cmake -DNATIVE_SWCOMPOSE=swcompose -DWIN32_SWCOMPOSE=swcompose.exe -DWINE=wine -DWORK=DIR
#         -P compose_streams.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# Every byte value in the body, and a 0x1A in the source itself.
set(bytes)
foreach(value RANGE 255)
  math(EXPR hex "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(APPEND bytes " ${hex}")
endforeach()
string(ASCII 26 substitute)
file(WRITE ${WORK}/source.swsrc "raw${bytes}\ntext \"a${substitute}b\"\nraw 0x0A 0x0D 0x0A\nend\n")

execute_process(COMMAND ${NATIVE_SWCOMPOSE} ${WORK}/source.swsrc -o ${WORK}/native.sw
  RESULT_VARIABLE status ERROR_VARIABLE why)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "native swcompose: status ${status}\n${why}")
endif()
execute_process(COMMAND ${WINE} ${WIN32_SWCOMPOSE} - -o -
  INPUT_FILE ${WORK}/source.swsrc OUTPUT_FILE ${WORK}/win32.sw
  RESULT_VARIABLE status ERROR_VARIABLE why)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Win32 swcompose from standard input: status ${status}\n${why}")
endif()
file(SIZE ${WORK}/native.sw native_size)
file(SIZE ${WORK}/win32.sw win32_size)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/native.sw ${WORK}/win32.sw
  RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "the Win32 swcompose wrote ${win32_size} bytes to standard output, "
    "the native one ${native_size}: diff <(od -An -tx1 ${WORK}/native.sw) <(od -An -tx1 ${WORK}/win32.sw)")
endif()
message(STATUS "standard input and output of the Win32 swcompose: the ${native_size} bytes of the native one")
