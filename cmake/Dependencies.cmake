find_package(Threads REQUIRED)
find_package(hwy 1.0 REQUIRED)

# Given a wrong folder, find_package would forget it and look for another OpenCV.
set(OpenCV_DIR "" CACHE PATH "The folder that holds OpenCVConfig.cmake")
if(OpenCV_DIR AND NOT EXISTS "${OpenCV_DIR}/OpenCVConfig.cmake")
  message(FATAL_ERROR "There is no OpenCVConfig.cmake in OpenCV_DIR, ${OpenCV_DIR}")
endif()

# Debian ships OpenCV's own package only with all of the modules; a few of them come without it.
find_package(OpenCV CONFIG QUIET)
if(NOT OpenCV_DIR)
  find_path(OPENCV_DEBIAN_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4)
endif()

# Provides the imported targets opencv_<module>, whose headers count as system headers.
function(mfnr_find_opencv)
  if(OpenCV_DIR OR NOT OPENCV_DEBIAN_INCLUDE_DIR)
    find_package(OpenCV CONFIG REQUIRED COMPONENTS ${ARGV})
    return()
  endif()
  foreach(module ${ARGV})
    find_library(OPENCV_${module}_LIBRARY libopencv_${module}.so REQUIRED)
    add_library(opencv_${module} SHARED IMPORTED)
    set_target_properties(opencv_${module} PROPERTIES
      IMPORTED_LOCATION ${OPENCV_${module}_LIBRARY}
      INTERFACE_INCLUDE_DIRECTORIES ${OPENCV_DEBIAN_INCLUDE_DIR})
  endforeach()
endfunction()

mfnr_find_opencv(core imgproc features2d calib3d)

get_target_property(opencv_type opencv_core TYPE)
if(opencv_type STREQUAL STATIC_LIBRARY)
  add_compile_definitions(MFNR_STATIC_OPENCV)
endif()
