/*
 * Compares BcvDTFilter sample for sample with plainDtFilter, the scalar reference, and then checks
 * what that comparison cannot show. A Call holds the random planes and parameters of one run; a
 * test changes its fields, runs it through a filter object and takes the expected planes from the
 * same fields. The equality tests pick sizes, sigmas and iteration counts at which tiling and
 * rounding differ, and run sequentially as well as in parallel. The others cover raised arguments,
 * in-place use, reuse, logging, rejected input and the denoising itself.
 */
#include "mfnr/dtf/dt_filter.h"

#include <cmath>
#include <limits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/dtf/plain_dt_filter.h"
#include "tests/support/images.h"
#include "tests/support/log_capture.h"
#include "tests/support/synthetic_burst.h"

namespace mfnr::test {
namespace {

using Sigmas = BcvDTFilter::Sigmas;

// The arguments of one call. Under these sigmas a random guide gives weights of all sizes, and a
// sample is felt beyond the overlap of the tiles. No two planes have the same padding.
struct Call {
  // Chroma has half the luma size and two interleaved channels. The mask has a quarter of it,
  // rounded up: 58 columns give (58 + 3) / 4 = 15, so that columns 56 and 57 still have a mask
  // sample.
  explicit Call(cv::Size size)
      : guide(randomPlane(size, CV_8UC1, 3, 1)),
        y(randomPlane(size, CV_8UC1, 5, 2)),
        vu(randomPlane(size / 2, CV_8UC2, 1, 3)),
        mask(randomPlane((size + cv::Size(3, 3)) / 4, CV_8UC1, 7, 4)) {}

  // Returns the log.
  std::string run(BcvDTFilter& filter, Nv21& dst) const {
    return logOf(
        [&] { filter.filter(guide, y, vu, dst.y, dst.vu, luma, chroma, mask, numIter, parallel); });
  }

  Nv21 result() const {
    BcvDTFilter filter;
    Nv21 dst;
    run(filter, dst);
    return dst;
  }

  Nv21 expected() const {
    return {plainDtFilter(guide, y, mask, luma, numIter),
            plainDtFilter(guide, vu, mask, chroma, numIter)};
  }

  cv::Mat guide, y, vu, mask;
  Sigmas luma{40, 300};
  Sigmas chroma{25, 200};
  int numIter = 3;
  bool parallel = true;
};

void expectSame(const Nv21& actual, const Nv21& expected) {
  EXPECT_TRUE(sameImage(actual.y, expected.y)) << "luma";
  EXPECT_TRUE(sameImage(actual.vu, expected.vu)) << "chroma";
}

// Takes the call by value, so that switching `parallel` does not change the caller's object.
void expectPlainResultInBothRuns(Call call) {
  SCOPED_TRACE(testing::Message() << call.y.size() << (call.mask.empty() ? "" : " with a mask"));
  const Nv21 expected = call.expected();
  for (const bool parallel : {false, true}) {
    SCOPED_TRACE(parallel ? "parallel" : "sequential");
    call.parallel = parallel;
    expectSame(call.result(), expected);
  }
}

// Among these are both overlaps, odd chroma sides, odd chroma tile heights and 13 chroma rows.
TEST(DtFilter, EqualsThePlainFilterAtEveryRemainderOfTheSize) {
  expectPlainResultInBothRuns(Call({48, 24}));
  // The heights alternate between the luma overlaps 6 and 7 and give 12 to 19 chroma rows. Widths
  // 58, 62 and 146 leave a remainder of 2 when cut in four, which goes to the last tile.
  for (int height = 24; height <= 38; height += 2) {
    for (const int width : {56, 58, 60, 62, 80, 146}) {
      Call call({width, height});
      expectPlainResultInBothRuns(call);
      call.mask = cv::Mat();
      expectPlainResultInBothRuns(call);
    }
  }
}

TEST(DtFilter, EqualsThePlainFilterWhenTheMaskRingWrapsAndOnLongRows) {
  for (const cv::Size size : {cv::Size(64, 1200), {58, 706}, {60, 708}, {62, 710}, {1102, 44}}) {
    expectPlainResultInBothRuns(Call(size));
  }
}

TEST(DtFilter, EqualsThePlainFilterForOtherIterationCountsAndExtremeSigmas) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  for (const int numIter : {1, 2, 5}) {
    // Two infinite sigmas fold into exponent 0 and so into the largest weight, 255 of 256,
    // whatever the gradient.
    for (const Sigmas sigmas : {Sigmas{20, 6}, {1, 1}, {kInfinity, kInfinity}}) {
      Call call({70, 52});
      call.numIter = numIter;
      call.luma = call.chroma = sigmas;
      expectPlainResultInBothRuns(call);
    }
  }
}

TEST(DtFilter, RaisesSigmasAndIterationsToOne) {
  Call call({64, 32});
  call.luma = call.chroma = {1, 1};
  call.numIter = 1;
  // Computed while the arguments are still in range, because the plain filter does not raise them:
  // with 0 iterations exponentFor would divide by sqrt(4^0 - 1) = 0.
  const Nv21 expected = call.expected();

  call.luma = {std::nan(""), -3};
  call.chroma = {0.5, std::nan("")};
  for (const int numIter : {0, std::numeric_limits<int>::min()}) {
    call.numIter = numIter;
    expectSame(call.result(), expected);
  }
}

TEST(DtFilter, InPlaceSteersChromaWithTheFilteredLumaAndKeepsWithinItsViews) {
  const cv::Rect region(6, 4, 90, 202);
  const auto viewsOf = [&](const Nv21& frame) {
    return Nv21{frame.y(region), frame.vu({region.tl() / 2, region.size() / 2})};
  };
  for (const bool parallel : {false, true}) {
    const Nv21 frame{randomPlane({100, 210}, CV_8UC1), randomPlane({50, 105}, CV_8UC2)};
    Nv21 views = viewsOf(frame);
    Call call(region.size());
    call.guide = call.y = views.y;
    call.vu = views.vu;
    call.parallel = parallel;

    // The whole frame is cloned, margins included, so that the final comparison also catches a
    // write outside the views.
    const Nv21 expected{frame.y.clone(), frame.vu.clone()};
    const auto [y, vu] = viewsOf(expected);
    // Luma goes first and is written back, because the chroma weights must come from the filtered
    // luma. copyTo writes into the view's own memory, as size and type match.
    plainDtFilter(y, y, call.mask, call.luma, call.numIter).copyTo(y);
    plainDtFilter(y, vu, call.mask, call.chroma, call.numIter).copyTo(vu);

    BcvDTFilter filter;
    call.run(filter, views);
    expectSame(frame, expected);
  }
}

TEST(DtFilter, AReusedObjectCarriesNothingOver) {
  BcvDTFilter filter;
  int calls = 0;
  // The sizes shrink and grow, even calls drop the mask and the third one runs sequentially, so
  // that state left by an earlier call of another shape can show up as a difference.
  for (const cv::Size size : {cv::Size(96, 80), {56, 26}, {60, 400}, {300, 28}, {300, 400}}) {
    Call call(size);
    if (++calls % 2 == 0) call.mask = cv::Mat();
    call.parallel = calls != 3;
    Nv21 dst;
    call.run(filter, dst);
    expectSame(dst, call.expected());
  }
}

TEST(DtFilter, FiltersTheSmallestLumaAloneAndStillLogsThreeTimes) {
  Call call({48, 12});
  call.vu = cv::Mat();
  BcvDTFilter filter;
  Nv21 dst;
  EXPECT_THAT(call.run(filter, dst),
              testing::MatchesRegex("zu: \t\tfilter: DTF Y: [0-9.]+ ms\n"
                                    "zu: \t\tfilter: DTF VU: [0-9.]+ ms\n"
                                    "zu: \t\tfilter: DTF Y\\+VU: [0-9.]+ ms\n"));
  EXPECT_TRUE(sameImage(dst.y, plainDtFilter(call.guide, call.y, call.mask, call.luma, 3)));
  EXPECT_TRUE(dst.vu.empty());
}

void expectRejected(const Call& call) {
  cv::Mat y = call.y.clone();
  cv::Mat vu;
  // y is both source and destination, so that a row written before the exception would differ from
  // call.y.
  EXPECT_THROW(BcvDTFilter().filter(call.guide, y, call.vu, y, vu, call.luma, call.chroma,
                                    call.mask, call.numIter, call.parallel),
               cv::Exception);
  EXPECT_TRUE(sameImage(y, call.y));
  EXPECT_TRUE(vu.empty());
}

TEST(DtFilter, RejectsSizesThatItCannotTile) {
  EXPECT_TRUE(BcvDTFilter::canFilter({48, 24}));
  EXPECT_TRUE(BcvDTFilter::canFilter({56, 26}));
  EXPECT_FALSE(BcvDTFilter::canFilter({0, 0}));
  // The accepted widths 48 and 56 have quarters of 12 and 14 columns, twice the overlaps 6 and 7
  // that go with their heights. Two columns fewer are refused, as are 11 or 5 chroma rows and odd
  // luma sides.
  for (const cv::Size size : {cv::Size(46, 24), {54, 26}, {64, 22}, {64, 10}, {65, 32}, {64, 33}}) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(BcvDTFilter::canFilter(size));
    expectRejected(Call(size));
  }
}

TEST(DtFilter, RejectsImagesThatDoNotMatch) {
  // The call is rebuilt for each member, so that one plane at a time is wrong: a row short, a
  // column short, or with three channels.
  for (cv::Mat Call::*member : {&Call::guide, &Call::y, &Call::vu, &Call::mask}) {
    Call call({66, 34});
    const cv::Mat good = call.*member;
    for (const cv::Mat& bad : {good.rowRange(1, good.rows), good.colRange(1, good.cols),
                               randomPlane(good.size(), CV_8UC3)}) {
      call.*member = bad;
      expectRejected(call);
    }
  }
}

// The chroma tiles have an odd height here, and their last row is the plane's.
TEST(DtFilter, ANoisyStepLosesItsNoiseAndKeepsItsStep) {
  const cv::Size size(160, 100);
  Nv21 clean{cv::Mat(size, CV_8UC1, 60), cv::Mat(size / 2, CV_8UC2, cv::Scalar(90, 150))};
  clean.y.colRange(70, 160) = 190;
  clean.vu.colRange(35, 80) = cv::Scalar(160, 100);

  constexpr int kNoiseSigma = 5;
  cv::RNG rng(1);
  Call call(size);
  call.guide = call.y = clean.y.clone();
  call.vu = clean.vu.clone();
  call.mask = cv::Mat();
  call.luma = call.chroma = {20, 40};
  addNoise(call.y, kNoiseSigma, rng);
  addNoise(call.vu, kNoiseSigma, rng);
  const Nv21 result = call.result();

  const auto error = [](const cv::Mat& a, const cv::Mat& b) {
    return cv::norm(a, b) / std::sqrt(a.total() * a.channels());
  };
  EXPECT_LT(error(result.y, clean.y), kNoiseSigma / 3.0);
  EXPECT_LT(error(result.vu, clean.vu), kNoiseSigma / 3.0);
  // Columns 69 and 70 lie on either side of the luma step, and 34 and 35 on either side of the
  // chroma step. Smoothing across a step of 130 would far exceed the limit of 2.5.
  EXPECT_LT(error(result.y.colRange(69, 71), clean.y.colRange(69, 71)), kNoiseSigma / 2.0);
  EXPECT_LT(error(result.vu.colRange(34, 36), clean.vu.colRange(34, 36)), kNoiseSigma / 2.0);
  EXPECT_LT(error(result.vu.row(49), clean.vu.row(49)), kNoiseSigma / 2.0);
}

}  // namespace
}  // namespace mfnr::test
