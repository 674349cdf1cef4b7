# The installed shared libraries. The project's programs and tests link the static archives,
# which reach every internal function; the shared library is linked from the same objects (so
# they are compiled once, position independent) and exports only what its version script lists.

# The library API's version, apart from the product's (PROJECT_VERSION): its major number is
# the SONAME's and changes only when the API or ABI breaks (docs/library.md).
set(LORIX_LIBRARY_VERSION 1.0.0)
set(LORIX_LIBRARY_SOVERSION 1)

# lorix_shared_library(<static target> <version script>) adds <static target>_shared, written as
# lib<static target>.so.<version> with the SONAME lib<static target>.so.1.
function(lorix_shared_library static map)
  # No interposition of our own functions: the PIC objects optimise as the non-PIC ones did.
  set_target_properties(${static} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${static} PRIVATE -fvisibility-inlines-hidden -fno-semantic-interposition)

  set(stub ${CMAKE_CURRENT_BINARY_DIR}/${static}_shared.cpp)
  file(CONFIGURE OUTPUT ${stub} CONTENT "// Every object of lib${static}.so comes from the ${static} archive.\n")
  add_library(${static}_shared SHARED ${stub})
  target_link_libraries(${static}_shared PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${static}>")
  target_link_options(${static}_shared PRIVATE "LINKER:--version-script=${map}")
  string(REGEX REPLACE "^lorix_" "" export_name ${static})
  set_target_properties(${static}_shared PROPERTIES
    OUTPUT_NAME ${static}
    EXPORT_NAME ${export_name}
    VERSION ${LORIX_LIBRARY_VERSION}
    SOVERSION ${LORIX_LIBRARY_SOVERSION}
    LINK_DEPENDS ${map})
  target_include_directories(${static}_shared INTERFACE
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(${static}_shared INTERFACE cxx_std_20)
  add_library(Lorix::${export_name} ALIAS ${static}_shared)
endfunction()
