# Debian packages of the install components (cmake/Install.cmake), made by
# `cpack -G DEB` in the build folder:
#   libswfilter0      the filter, the shared host library and the pdf module
#   libswfilter-dev   headers, static host library, CMake package, pkg-config
#   swconv            swconv and swcompose, man pages, completion, documentation
#   python3-swfilter  the swfilter module for Debian's python3
# Library dependencies come from dpkg-shlibdeps; the filter, which swconv
# and the module load at run time and so no tool can see, is named by hand.
# Control files of a package's own (maintainer scripts, triggers) are in
# cmake/debian/PACKAGE/.
#
# A further package is a component in Install.cmake, its name in
# swfilter_package_of_COMPONENT (CMakeLists.txt) and one swfilter_package()
# call here. A server's, say: the program, its configuration and a systemd
# unit installed to lib/systemd/system with the component, and no
# maintainer script that enables or starts the unit, so that it stays
# disabled until its user enables it.
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "swfilter developers")
set(CPACK_PACKAGE_CONTACT "${SWFILTER_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL "")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE ${PROJECT_NAME})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# A shlibs file for the package of the shared libraries, so that packages
# built against them depend on it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

# swfilter_package(COMPONENT SECTION section DESCRIPTION text [DEPENDS dependency...])
# The package of COMPONENT: the description's first line is its synopsis;
# every file of cmake/debian/PACKAGE/ goes into its control archive.
function(swfilter_package component)
  cmake_parse_arguments(PARSE_ARGV 1 package "" "SECTION;DESCRIPTION" "DEPENDS")
  string(TOUPPER ${component} key)
  set(name ${swfilter_package_of_${component}})
  set(CPACK_DEBIAN_${key}_PACKAGE_NAME ${name} PARENT_SCOPE)
  set(CPACK_DEBIAN_${key}_PACKAGE_SECTION ${package_SECTION} PARENT_SCOPE)
  list(JOIN package_DEPENDS ", " depends)
  set(CPACK_DEBIAN_${key}_PACKAGE_DEPENDS "${depends}" PARENT_SCOPE)
  set(CPACK_DEBIAN_${key}_DESCRIPTION
    "${package_DESCRIPTION}\n\nLicence: MIT (/usr/share/doc/${name}/copyright)." PARENT_SCOPE)
  file(GLOB control_files ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/debian/${name}/*)
  set(CPACK_DEBIAN_${key}_PACKAGE_CONTROL_EXTRA "${control_files}" PARENT_SCOPE)
  set(CPACK_COMPONENTS_ALL ${CPACK_COMPONENTS_ALL} ${component} PARENT_SCOPE)
endfunction()

# The formats this build writes, for the descriptions.
set(swfilter_formats "text, html, markdown, json, pandoc JSON")
if(SWHOST_WORD_PROCESSOR_FORMATS)
  string(REPLACE ";" ", " swfilter_word_processor_formats "${SWHOST_WORD_PROCESSOR_FORMATS}")
  string(APPEND swfilter_formats ", ${swfilter_word_processor_formats}")
endif()
set(swfilter_library "libswfilter0 (= ${PROJECT_VERSION})")

# What linking the static host library needs: the -dev package of every
# library that swhost.pc requires, which dpkg names as the owner of that
# library's .pc file. A library added to SWHOST_PC_REQUIRES_PRIVATE
# (host/CMakeLists.txt) comes along.
set(swfilter_dev_depends ${swfilter_library})
find_program(SWFILTER_DPKG_QUERY dpkg-query)
if(SWFILTER_DPKG_QUERY AND PKG_CONFIG_EXECUTABLE)
  string(REGEX MATCHALL "[^ ]+" required_modules "${SWHOST_PC_REQUIRES_PRIVATE}")
  foreach(module IN LISTS required_modules)
    execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --variable=pcfiledir ${module}
      OUTPUT_VARIABLE pc_dir OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE pc_status)
    execute_process(COMMAND ${SWFILTER_DPKG_QUERY} --search ${pc_dir}/${module}.pc
      OUTPUT_VARIABLE owner ERROR_QUIET RESULT_VARIABLE owner_status)
    if(pc_status EQUAL 0 AND owner_status EQUAL 0 AND owner MATCHES "^([^:, ]+)")
      list(APPEND swfilter_dev_depends ${CMAKE_MATCH_1})
    else()
      message(STATUS "packages: no Debian package holds ${module}.pc; libswfilter-dev does not name it")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES swfilter_dev_depends)
endif()

# The pdf writer is a module of its own, in this package.
set(swfilter_pdf_module "")
if(TARGET swhost_pdf)
  set(swfilter_pdf_module "\nThe pdf writer is a module of its own, loaded on the first pdf.")
endif()
swfilter_package(filter SECTION libs
  DESCRIPTION "SmartWare II document filter: the libraries
libswfilter.so.0 reads documents of the DOS word processor SmartWare II and
hands their text and formatting to a host through numbered routines;
libswhost.so.0 is the host library that loads it and writes
${swfilter_formats}.${swfilter_pdf_module}")

swfilter_package(development SECTION libdevel DEPENDS ${swfilter_dev_depends}
  DESCRIPTION "SmartWare II document filter: development files
The filter's C header, the host library's C++ headers and static library,
a CMake package (find_package(swfilter)) and pkg-config files (swfilter,
swhost), for programs that load the filter or convert documents.")

swfilter_package(tools SECTION text DEPENDS ${swfilter_library}
  DESCRIPTION "SmartWare II documents to text, html, markdown, json and more
swconv converts documents of the DOS word processor SmartWare II to
${swfilter_formats}, one by
one or whole archives in parallel; swcompose writes such documents from a
readable description. The formats and how documents are told from other
files are described in /usr/share/doc/swconv.")

if(TARGET swserve)
  swfilter_package(server SECTION net DEPENDS ${swfilter_library}
    DESCRIPTION "SmartWare II documents over HTTP: a conversion server
swserve converts documents of the DOS word processor SmartWare II that
clients PUT to it, answering in the shapes of the Tika REST interface that
search and archive pipelines speak (text, XHTML, JSON metadata, detection)
and in every output format of swconv. Each conversion runs in a worker
process of its own, killed and replaced when it crashes, runs past its time
or past its memory. The systemd unit swserve.service is installed but not
enabled.")
endif()

if(SWFILTER_PYTHON_BUILT)
  # Built for one python3: its extension modules have that version's ABI.
  math(EXPR python_next_minor "${SWFILTER_PYTHON_VERSION_MINOR} + 1")
  swfilter_package(python SECTION python
    DEPENDS ${swfilter_library}
      "python3 (>= ${SWFILTER_PYTHON_VERSION_MAJOR}.${SWFILTER_PYTHON_VERSION_MINOR}~)"
      "python3 (<< ${SWFILTER_PYTHON_VERSION_MAJOR}.${python_next_minor})"
    DESCRIPTION "SmartWare II documents in Python: the swfilter module
Identifies, converts and traces documents of the DOS word processor
SmartWare II from Python 3, streams their paragraphs and converts whole
archives as swconv does. It loads the filter of libswfilter0 and writes
${swfilter_formats}.")
endif()

include(CPack)
