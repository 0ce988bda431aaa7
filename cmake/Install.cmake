# Installs the filter, its public header, a CMake package and a pkg-config
# file. Internal headers stay in the tree.
include(CMakePackageConfigHelpers)

install(TARGETS swfilter EXPORT swfilterTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/swfilter
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT swfilterTargets NAMESPACE swfilter::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/swfilter)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/swfilterConfig.cmake.in
  ${PROJECT_BINARY_DIR}/swfilterConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/swfilter)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/swfilterConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/swfilterConfig.cmake
  ${PROJECT_BINARY_DIR}/swfilterConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/swfilter)

# Relative to the .pc file, so that the installed tree can be moved.
file(RELATIVE_PATH SWFILTER_PC_TO_PREFIX
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(${CMAKE_CURRENT_LIST_DIR}/swfilter.pc.in
  ${PROJECT_BINARY_DIR}/swfilter.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/swfilter.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(SWFILTER_BUILD_HOST AND TARGET swconv)
  install(TARGETS swconv swcompose RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
