find_package(Threads REQUIRED)
find_package(hwy 1.0 REQUIRED)

# OpenCV is looked up module by module: its own CMake package insists on all of them being there.
# Each becomes the imported target opencv::<module>, whose headers count as system headers.
find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
function(mfnr_find_opencv)
  foreach(module ${ARGV})
    find_library(OPENCV_${module}_LIBRARY opencv_${module} REQUIRED)
    add_library(opencv::${module} UNKNOWN IMPORTED)
    set_target_properties(opencv::${module} PROPERTIES
      IMPORTED_LOCATION ${OPENCV_${module}_LIBRARY}
      INTERFACE_INCLUDE_DIRECTORIES ${OPENCV_INCLUDE_DIR})
  endforeach()
endfunction()

mfnr_find_opencv(core imgproc features2d calib3d)
