cmake_minimum_required(VERSION 3.20)
# The Wine prefix of the Win32 tests, as a CTest fixture:
#   cmake -DMODE=setup -DWINEBOOT=... -DWINESERVER=... -P wine_prefix.cmake
# setup makes the prefix named by WINEPREFIX once (later runs find it made)
# and starts its wineserver; cleanup ends that server so that no Wine
# process outlives the tests.
if(NOT DEFINED ENV{WINEPREFIX} OR "$ENV{WINEPREFIX}" STREQUAL "")
  message(FATAL_ERROR "WINEPREFIX is not set")
endif()
set(prefix "$ENV{WINEPREFIX}")

if(MODE STREQUAL "setup")
  if(NOT EXISTS "${prefix}/system.reg")
    file(MAKE_DIRECTORY "${prefix}")
    execute_process(COMMAND ${WINEBOOT} -i RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
    # The registry reaches the disk when the server ends.
    execute_process(COMMAND ${WINESERVER} -w)
    if(NOT status EQUAL 0 OR NOT EXISTS "${prefix}/system.reg")
      message(FATAL_ERROR "wineboot -i did not make the prefix ${prefix} (status ${status}):\n${said}")
    endif()
    message(STATUS "made the Wine prefix ${prefix}")
  endif()
  # One server and one set of Wine's own services (started by wineboot) for
  # all the tests, their standard streams away from CTest's. Services that a
  # test's first program started would inherit that test's output and hold
  # it open until the server went idle, in every test anew. The server ends
  # at cleanup, or a minute after the last program if the tests are cut short.
  execute_process(COMMAND ${WINESERVER} -p60
    INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
  execute_process(COMMAND ${WINEBOOT}
    INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
elseif(MODE STREQUAL "cleanup")
  # Status 1 only says that no server was running.
  execute_process(COMMAND ${WINESERVER} -k RESULT_VARIABLE ignored OUTPUT_QUIET ERROR_QUIET)
else()
  message(FATAL_ERROR "MODE must be setup or cleanup")
endif()
