#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>

namespace mfnr::test {
namespace {

// OpenCV's own threads synchronise in code that the thread sanitizer cannot see, so it would take
// all their work for races.
class SerialOpenCv : public testing::Environment {
  void SetUp() override { cv::setNumThreads(0); }
};

const testing::Environment* const kSerialOpenCv = AddGlobalTestEnvironment(new SerialOpenCv);

}  // namespace
}  // namespace mfnr::test
