# Installs the filter, its public header, the host library (static and
# shared) with its headers, a CMake package and pkg-config files, the tools
# with their man pages and bash completion, the licence and the changelog;
# and describes the Debian packages CPack makes of them (cmake/Packages.cmake).
# Internal headers stay in the tree.
#
# Components, one per Debian package:
#   filter       libswfilter.so.0 and libswhost.so.0, what programs load
#   development  headers, libswhost.a, the .so links, CMake package, .pc files
#   tools        swconv, swcompose, their man pages and completion
include(CMakePackageConfigHelpers)

# The public header names the release; it must be the project's.
file(STRINGS ${PROJECT_SOURCE_DIR}/include/swfilter/swfilter.h header_version_lines
  REGEX "^#define SWFILTER_VERSION_(MAJOR|MINOR|PATCH|STRING) ")
set(header_version "")
foreach(part MAJOR MINOR PATCH)
  string(REGEX MATCH "SWFILTER_VERSION_${part} ([0-9]+)" found "${header_version_lines}")
  list(APPEND header_version ${CMAKE_MATCH_1})
endforeach()
list(JOIN header_version "." header_version)
string(REGEX MATCH "SWFILTER_VERSION_STRING \"([^\"]*)\"" found "${header_version_lines}")
if(NOT header_version STREQUAL PROJECT_VERSION OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "include/swfilter/swfilter.h gives version ${header_version} "
    "(\"${CMAKE_MATCH_1}\"), the project ${PROJECT_VERSION}: change them together")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/include/swfilter/swfilter.h)

install(TARGETS swfilter EXPORT swfilterTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT filter NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT filter
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/swfilter
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

# swfilter::swhost is the shared host library, swfilter::swhost_static the
# static one; a build without the shared one offers the static one under
# both names (swfilterConfig.cmake).
if(SWFILTER_BUILD_HOST AND TARGET swhost)
  set_target_properties(swhost PROPERTIES EXPORT_NAME swhost_static)
  install(TARGETS swhost EXPORT swfilterTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  if(TARGET swhost_shared)
    set_target_properties(swhost_shared PROPERTIES EXPORT_NAME swhost)
    install(TARGETS swhost_shared EXPORT swfilterTargets
      LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT filter NAMELINK_COMPONENT development)
  endif()
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/include/swhost
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
endif()

install(EXPORT swfilterTargets NAMESPACE swfilter::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/swfilter COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/swfilterConfig.cmake.in
  ${PROJECT_BINARY_DIR}/swfilterConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/swfilter)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/swfilterConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/swfilterConfig.cmake
  ${PROJECT_BINARY_DIR}/swfilterConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/swfilter COMPONENT development)

# The formats this build writes, for the descriptions of swhost.pc and the
# packages.
set(swfilter_formats "text, html, markdown, json, pandoc JSON")
if(SWHOST_WORD_PROCESSOR_FORMATS)
  string(REPLACE ";" ", " swfilter_word_processor_formats "${SWHOST_WORD_PROCESSOR_FORMATS}")
  string(APPEND swfilter_formats ", ${swfilter_word_processor_formats}")
endif()

# Relative to the .pc file, so that the installed tree can be moved.
file(RELATIVE_PATH SWFILTER_PC_TO_PREFIX
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(${CMAKE_CURRENT_LIST_DIR}/swfilter.pc.in
  ${PROJECT_BINARY_DIR}/swfilter.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/swfilter.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
if(SWFILTER_BUILD_HOST AND TARGET swhost)
  set(SWHOST_PC_PRIVATE_LIBS "")
  if(CMAKE_DL_LIBS)
    string(APPEND SWHOST_PC_PRIVATE_LIBS " -l${CMAKE_DL_LIBS}")
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/swhost.pc.in ${PROJECT_BINARY_DIR}/swhost.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/swhost.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endif()

if(SWFILTER_BUILD_HOST AND TARGET swconv)
  install(TARGETS swconv swcompose RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/man/swconv.1 ${PROJECT_SOURCE_DIR}/docs/man/swcompose.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
  # Where bash-completion looks under a prefix (XDG_DATA_DIRS), the
  # completionsdir of its pkg-config file for /usr.
  install(FILES ${PROJECT_SOURCE_DIR}/tools/completion/swconv.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME swconv COMPONENT tools)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/completion/swcompose.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME swcompose COMPONENT tools)
endif()

# Once, with the filter, on which the other packages depend.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT filter)

include(${CMAKE_CURRENT_LIST_DIR}/Packages.cmake)
