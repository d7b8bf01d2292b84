# SPDX-License-Identifier: BSD-2-Clause
# Installs the public headers, a pkg-config file and a CMake package config so
# that another project finds the headers and the module folder.
install(DIRECTORY "${CMAKE_SOURCE_DIR}/include/dovu" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")

configure_file("${CMAKE_SOURCE_DIR}/cmake/dovu.pc.in" "${CMAKE_BINARY_DIR}/dovu.pc" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/dovu.pc" DESTINATION "${CMAKE_INSTALL_DATADIR}/pkgconfig")

include(CMakePackageConfigHelpers)
configure_package_config_file("${CMAKE_SOURCE_DIR}/cmake/dovuConfig.cmake.in"
  "${CMAKE_BINARY_DIR}/dovuConfig.cmake"
  INSTALL_DESTINATION "${CMAKE_INSTALL_LIBDIR}/cmake/dovu"
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR DOVU_INSTALL_MODULE_DIR)
write_basic_package_version_file("${CMAKE_BINARY_DIR}/dovuConfigVersion.cmake"
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES "${CMAKE_BINARY_DIR}/dovuConfig.cmake" "${CMAKE_BINARY_DIR}/dovuConfigVersion.cmake"
  DESTINATION "${CMAKE_INSTALL_LIBDIR}/cmake/dovu")

# The programs' manual pages, kept in doc/, go to <prefix>/share/man/man1,
# where man looks for a program whose <prefix>/bin is on PATH.
foreach(program dovuplay dovu-codecs)
  if(TARGET ${program})
    install(FILES "${CMAKE_SOURCE_DIR}/doc/${program}.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  endif()
endforeach()

# The licence goes with the binaries, whose redistribution must carry it.
install(FILES "${CMAKE_SOURCE_DIR}/LICENSE" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
