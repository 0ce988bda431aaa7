# Installs the filter, its public header, the host library (static and
# shared) with its headers, a CMake package and pkg-config files, the tools
# with their man pages, bash completion and documentation, and the Python
# package; and describes the Debian packages CPack makes of them
# (cmake/Packages.cmake). Internal headers stay in the tree.
#
# Components, one per Debian package:
#   filter       libswfilter.so.0, libswhost.so.0 and the pdf writer's
#                module (LIBDIR/swfilter/swhost-pdf.so), what programs load
#   development  headers, libswhost.a, the .so links, CMake package, .pc files
#   tools        swconv, swcompose, their man pages, completion and the
#                documentation that their help names
#   server       swserve, its man page, completion, documentation, config
#                file and systemd unit (installed, not enabled)
#   python       the swfilter module for Debian's python3; in the package
#                only (pip installs it anywhere else)
# Each package's documents, its copyright and changelog among them, lie in
# share/doc/PACKAGE (swfilter_package_of_COMPONENT, CMakeLists.txt), in a
# plain install too.
include(CMakePackageConfigHelpers)
include(${CMAKE_CURRENT_LIST_DIR}/PackageDocs.cmake)

# The address in the packages and their changelog.
set(SWFILTER_PACKAGE_CONTACT "swfilter developers <swfilter@example.org>" CACHE STRING
  "Maintainer of the Debian packages: name <address>")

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
  # The pdf writer's module, in the library folder's private one, where the
  # host code finds it (docs/architecture.md).
  if(TARGET swhost_pdf)
    install(TARGETS swhost_pdf LIBRARY DESTINATION ${SWHOST_PDF_MODULE_DIR} COMPONENT filter)
  endif()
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

# The copyright and changelog of every package, made once.
set(package_docs ${PROJECT_BINARY_DIR}/package-docs)
swfilter_copyright_file(${PROJECT_SOURCE_DIR}/LICENSE ${package_docs}/copyright)
swfilter_debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${package_docs}/changelog
  ${PROJECT_NAME} "${SWFILTER_PACKAGE_CONTACT}")
swfilter_gzip(${package_docs}/changelog ${package_docs}/changelog.gz changelog_file)
# Installs them for `component`; more arguments go to install().
function(swfilter_install_package_docs component)
  install(FILES ${package_docs}/copyright ${changelog_file}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${swfilter_package_of_${component}} COMPONENT ${component} ${ARGN})
endfunction()
swfilter_install_package_docs(filter)
swfilter_install_package_docs(development)

# The static library without its debug information when installing
# stripped, as CPack does (install(TARGETS) strips only programs and shared
# libraries): its symbols stay, for linking.
if(SWFILTER_BUILD_HOST AND TARGET swhost AND CMAKE_STRIP)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --remove-section=.comment --remove-section=.note
        --enable-deterministic-archives
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:swhost>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT development)
endif()

if(SWFILTER_BUILD_HOST AND TARGET swconv)
  install(TARGETS swconv swcompose RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  foreach(page swconv.1 swcompose.1)
    swfilter_gzip(${PROJECT_SOURCE_DIR}/docs/man/${page} ${PROJECT_BINARY_DIR}/man/${page}.gz page_file)
    install(FILES ${page_file} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
  endforeach()
  # Where bash-completion looks under a prefix (XDG_DATA_DIRS), the
  # completionsdir of its pkg-config file for /usr.
  install(FILES ${PROJECT_SOURCE_DIR}/tools/completion/swconv.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME swconv COMPONENT tools)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/completion/swcompose.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME swcompose COMPONENT tools)
  # The pages that the tools' help and --list-output-formats name, and those
  # they link to; the tools name them where they are installed
  # (tools/common/installed_docs.h). Plain, not compressed, so that the
  # links between them hold.
  file(GLOB format_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/format-*.md)
  install(FILES ${format_pages}
    ${PROJECT_SOURCE_DIR}/docs/swconv.md
    ${PROJECT_SOURCE_DIR}/docs/identify.md
    ${PROJECT_SOURCE_DIR}/docs/document-source.md
    ${PROJECT_SOURCE_DIR}/docs/paragraphs.md
    ${PROJECT_SOURCE_DIR}/docs/fonts.md
    ${PROJECT_SOURCE_DIR}/docs/host-trace.md
    ${PROJECT_SOURCE_DIR}/docs/performance.md
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${swfilter_package_of_tools} COMPONENT tools)
  swfilter_install_package_docs(tools)
endif()

# The module where Debian's python3 finds it, with the Python files beside
# it. The filter and the pdf writer's module are libswfilter0's: the links
# in their place point there, so that the module loads them beside itself
# as it does in the tree and from pip.
if(SWFILTER_PYTHON_BUILT)
  set(python_dir lib/python3/dist-packages/swfilter)
  install(TARGETS swfilter_python LIBRARY DESTINATION ${python_dir} COMPONENT python EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/python/swfilter/__init__.py ${PROJECT_SOURCE_DIR}/python/swfilter/errors.py
    ${PROJECT_SOURCE_DIR}/python/swfilter/_swfilter.pyi ${PROJECT_SOURCE_DIR}/python/swfilter/py.typed
    DESTINATION ${python_dir} COMPONENT python EXCLUDE_FROM_ALL)
  file(RELATIVE_PATH python_to_lib /${python_dir} /${CMAKE_INSTALL_LIBDIR})
  set(filter_soname libswfilter.so.${PROJECT_VERSION_MAJOR})
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/package-python)
  file(CREATE_LINK ${python_to_lib}/${filter_soname} ${PROJECT_BINARY_DIR}/package-python/${filter_soname} SYMBOLIC)
  install(FILES ${PROJECT_BINARY_DIR}/package-python/${filter_soname}
    DESTINATION ${python_dir} COMPONENT python EXCLUDE_FROM_ALL)
  # The pdf writer's module the same way.
  if(TARGET swhost_pdf)
    file(RELATIVE_PATH python_to_module /${python_dir} /${SWHOST_PDF_MODULE_DIR})
    file(CREATE_LINK ${python_to_module}/${SWHOST_PDF_MODULE_NAME}
      ${PROJECT_BINARY_DIR}/package-python/${SWHOST_PDF_MODULE_NAME} SYMBOLIC)
    install(FILES ${PROJECT_BINARY_DIR}/package-python/${SWHOST_PDF_MODULE_NAME}
      DESTINATION ${python_dir} COMPONENT python EXCLUDE_FROM_ALL)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/python/README.md
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${swfilter_package_of_python} COMPONENT python EXCLUDE_FROM_ALL)
  swfilter_install_package_docs(python EXCLUDE_FROM_ALL)
endif()

if(TARGET swserve)
  install(TARGETS swserve RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
  swfilter_gzip(${PROJECT_SOURCE_DIR}/docs/man/swserve.1 ${PROJECT_BINARY_DIR}/man/swserve.1.gz page_file)
  install(FILES ${page_file} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT server)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/completion/swserve.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME swserve COMPONENT server)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/server.md
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${swfilter_package_of_server} COMPONENT server)
  swfilter_install_package_docs(server)
  # The config file and the unit hold absolute paths: written when
  # installing, from the prefix installed to (the package's is /usr, whose
  # config lies in /etc). file(INSTALL) puts DESTDIR before them itself.
  install(CODE "
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    set(config_dir \"\${prefix}/${CMAKE_INSTALL_SYSCONFDIR}/swfilter\")
    if(prefix STREQUAL \"/usr\")
      set(config_dir /etc/swfilter)
    endif()
    set(CMAKE_INSTALL_FULL_BINDIR \"\${prefix}/${CMAKE_INSTALL_BINDIR}\")
    set(SWSERVE_CONFIG \"\${config_dir}/swserve.conf\")
    configure_file(${PROJECT_SOURCE_DIR}/tools/swserve/swserve.service.in
      ${PROJECT_BINARY_DIR}/install-unit/swserve.service @ONLY)
    file(INSTALL ${PROJECT_SOURCE_DIR}/tools/swserve/swserve.conf DESTINATION \"\${config_dir}\")
    file(INSTALL ${PROJECT_BINARY_DIR}/install-unit/swserve.service
      DESTINATION \"\${prefix}/lib/systemd/system\")" COMPONENT server)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Packages.cmake)
