# Install rules of the framework: the static libraries, their public headers under
# include/corvantis (one folder of the package's own, so that engine/ and platform/ never
# meet another package's headers), and the package configuration that lets another
# project say find_package(Corvantis 0.1 REQUIRED) and link Corvantis:: targets.
include(CMakePackageConfigHelpers)
set(CORVANTIS_CONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Corvantis)

get_property(_libraries GLOBAL PROPERTY CORVANTIS_LIBRARIES)
install(TARGETS ${_libraries} EXPORT CorvantisTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT corvantis)
get_property(_header_dirs GLOBAL PROPERTY CORVANTIS_HEADER_DIRS)
foreach(_dir ${_header_dirs} ${PROJECT_BINARY_DIR}/generated/include)
  install(DIRECTORY ${_dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/corvantis COMPONENT corvantis)
endforeach()

install(EXPORT CorvantisTargets NAMESPACE Corvantis:: DESTINATION ${CORVANTIS_CONFIG_DIR} COMPONENT corvantis)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/CorvantisConfig.cmake.in
  ${PROJECT_BINARY_DIR}/generated/CorvantisConfig.cmake
  INSTALL_DESTINATION ${CORVANTIS_CONFIG_DIR})
# Until 1.0 a minor version may change the interface, so only the same minor version
# (0.1.x for 0.1) is taken as compatible.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/generated/CorvantisConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/generated/CorvantisConfig.cmake
  ${PROJECT_BINARY_DIR}/generated/CorvantisConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/CorvantisFunctions.cmake
  DESTINATION ${CORVANTIS_CONFIG_DIR} COMPONENT corvantis)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/Dependencies.cmake
  DESTINATION ${CORVANTIS_CONFIG_DIR} RENAME CorvantisDependencies.cmake COMPONENT corvantis)
