# The library, its header, and a package for find_package(nubovisk_mfnr) that gives nubovisk::mfnr.
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/nubovisk_mfnr)
set(version_file ${PROJECT_BINARY_DIR}/nubovisk_mfnrConfigVersion.cmake)

set_target_properties(nubovisk_mfnr PROPERTIES EXPORT_NAME mfnr)
install(TARGETS nubovisk_mfnr EXPORT nubovisk_mfnrConfig
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES mfnr/api/nubovisk_mfnr.h TYPE INCLUDE)
install(EXPORT nubovisk_mfnrConfig NAMESPACE nubovisk:: DESTINATION ${package_dir})

write_basic_package_version_file(${version_file} COMPATIBILITY SameMajorVersion)
install(FILES ${version_file} DESTINATION ${package_dir})
