/*
 * Compares the strip-wise integral images with those of cv::integral. The function takes four rows
 * at a time and carries column totals from strip to strip, so the strips have to be passed from
 * top to bottom.
 */
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "mfnr/api/nubovisk_mfnr.h"
#include "tests/support/images.h"

namespace mfnr::test {
namespace {

TEST(IntegralImage, StripsAddUpToTheIntegralsOfWholeGroupsOfEightColumns) {
  for (const int width : kRowLengths) {
    const cv::Mat image = randomPlane({width, 12}, CV_8UC1, 3);
    // Columns past the last whole group of eight must keep their random contents. A width of 13
    // covers 8 columns, and one below 8 covers none.
    const cv::Rect covered(0, 0, width / 8 * 8, image.rows);
    cv::Mat sums = randomPlane(image.size(), CV_32SC1, 1);
    cv::Mat squares = randomPlane(image.size(), CV_32SC1, 2);

    cv::Mat expectedSums = sums.clone(), expectedSquares = squares.clone();
    if (!covered.empty()) {
      cv::Mat sum, square;
      cv::integral(image, sum, square, CV_32S, CV_32S);
      // cv::integral puts a row and a column of zeros in front, hence the shift by one.
      sum(covered + cv::Point(1, 1)).copyTo(expectedSums(covered));
      square(covered + cv::Point(1, 1)).copyTo(expectedSquares(covered));
    }

    // The totals start at zero for each image and must survive between its strips.
    std::vector<unsigned> colSum(covered.width), colSqSum(covered.width);
    for (int y = 0; y < image.rows; y += 4) {
      bcvV5w_1(image.ptr(y), width, image.step, sums.ptr<unsigned>(y), squares.ptr<unsigned>(y),
               sums.step1(), squares.step1(), colSum.data(), colSqSum.data());
    }
    EXPECT_TRUE(sameImage(sums, expectedSums)) << width;
    EXPECT_TRUE(sameImage(squares, expectedSquares)) << width;
  }
}

}  // namespace
}  // namespace mfnr::test
