# cmake --install: the programs, the shared libraries with their public headers, the CMake
# package (find_package(Lorix 1.0) -> Lorix::engine, Lorix::input) and lorix.pc.
include(CMakePackageConfigHelpers)

set(LORIX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Lorix)

install(TARGETS lorix-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET lorix)
  install(TARGETS lorix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(TARGETS lorix_engine_shared lorix_input_shared EXPORT LorixTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# The public headers: the front doors as include/lorix/*.h, their parts in include/lorix/parts/. The scanners' are the project's programs' alone:
# liblorix_input.so does not export the scanners (input/exports.map).
install(DIRECTORY engine/include/lorix DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
set(exclusions)
foreach(header IN LISTS LORIX_INPUT_PROGRAM_HEADERS)
  list(APPEND exclusions PATTERN ${header} EXCLUDE)
endforeach()
install(DIRECTORY input/include/lorix DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} ${exclusions})

install(EXPORT LorixTargets NAMESPACE Lorix:: DESTINATION ${LORIX_CMAKE_DIR})
configure_package_config_file(cmake/LorixConfig.cmake.in ${PROJECT_BINARY_DIR}/LorixConfig.cmake
  INSTALL_DESTINATION ${LORIX_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/LorixConfigVersion.cmake
  VERSION ${LORIX_LIBRARY_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/LorixConfig.cmake ${PROJECT_BINARY_DIR}/LorixConfigVersion.cmake
  DESTINATION ${LORIX_CMAKE_DIR})

file(RELATIVE_PATH LORIX_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(cmake/lorix.pc.in ${PROJECT_BINARY_DIR}/lorix.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/lorix.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
