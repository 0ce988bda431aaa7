# Debian packages of the install components (cmake/Install.cmake), made by
# `cpack -G DEB` in the build folder:
#   libswfilter0     the filter and the shared host library
#   libswfilter-dev  headers, static host library, CMake package, pkg-config
#   swconv           swconv and swcompose, man pages, bash completion
# Library dependencies come from dpkg-shlibdeps; the filter, which swconv
# loads at run time and so no tool can see, is named by hand. Each
# description's first line is its package's synopsis.
set(CPACK_PACKAGE_NAME swfilter)
set(CPACK_PACKAGE_VENDOR "swfilter developers")
set(CPACK_PACKAGE_CONTACT "swfilter developers <swfilter@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL filter development tools)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# A shlibs file for the package of the shared libraries, so that packages
# built against them depend on it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(swfilter_licence_line "Licence: MIT (/usr/share/doc/swfilter/LICENSE).")
# The development packages that linking the static host library needs.
set(swfilter_dev_depends "libswfilter0 (= ${PROJECT_VERSION})")
if(SWHOST_WITH_LIBCRYPTO)
  string(APPEND swfilter_dev_depends ", libssl-dev")
endif()
if(SWHOST_WORD_PROCESSOR_FORMATS)
  string(APPEND swfilter_dev_depends ", libzip-dev")
endif()
if("odt" IN_LIST SWHOST_WORD_PROCESSOR_FORMATS OR "epub" IN_LIST SWHOST_WORD_PROCESSOR_FORMATS)
  string(APPEND swfilter_dev_depends ", librevenge-dev")
endif()
if("odt" IN_LIST SWHOST_WORD_PROCESSOR_FORMATS)
  string(APPEND swfilter_dev_depends ", libodfgen-dev")
endif()
if("epub" IN_LIST SWHOST_WORD_PROCESSOR_FORMATS)
  string(APPEND swfilter_dev_depends ", libepubgen-dev")
endif()

set(CPACK_DEBIAN_FILTER_PACKAGE_NAME libswfilter0)
set(CPACK_DEBIAN_FILTER_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_FILTER_DESCRIPTION "SmartWare II document filter: the libraries
libswfilter.so.0 reads documents of the DOS word processor SmartWare II and
hands their text and formatting to a host through numbered routines;
libswhost.so.0 is the host library that loads it and writes
${swfilter_formats}.

${swfilter_licence_line}")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libswfilter-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${swfilter_dev_depends}")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "SmartWare II document filter: development files
The filter's C header, the host library's C++ headers and static library,
a CMake package (find_package(swfilter)) and pkg-config files (swfilter,
swhost), for programs that load the filter or convert documents.

${swfilter_licence_line}")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME swconv)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION text)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libswfilter0 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "SmartWare II documents to text, html, markdown, json and more
swconv converts documents of the DOS word processor SmartWare II to
${swfilter_formats}, one by
one or whole archives in parallel; swcompose writes such documents from a
readable description.

${swfilter_licence_line}")

include(CPack)
