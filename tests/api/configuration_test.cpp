/*
 * Checks how tunable parameters become the internal state of a handle. Each test configures a
 * handle through the public call and reads the result from the record behind it, which recordOf
 * exposes. The log is captured as well, since a successful call reports its arguments and a
 * refused one has to stay silent.
 */
#include <limits>

#include <gmock/gmock.h>

#include "mfnr/api/handle_value.h"
#include "tests/support/client.h"
#include "tests/support/log_capture.h"

namespace mfnr::test {
namespace {

using namespace pexodefs;
using testing::FieldsAre;

TEST(Configuration, ANewHandleHasTheDefaults) {
  EXPECT_THAT(pexo::MfnrTunableParams(),
              FieldsAre(true, ImageRegistrationDescriptorSelector{1},
                        ImageRegistrationAccuracyMode{0}, 0.5f, 1.0f, 0.0f, 0.0f));
  const ScopedHandle handle;
  const MfnrHandle& record = *recordOf(handle);
  EXPECT_THAT(record.registerStates, FieldsAre(true, false));
  EXPECT_THAT(record.deghostingStates, FieldsAre(10.666667f, 2.0f, 0.003f, 10.0f, 1, 0.01f, true,
                                                 true, 1.3f, 0.7777778f, 3.8333333f, 0.5f));
  EXPECT_THAT(record.dtfStates, FieldsAre(1.5f, 0.0f, 0.0f));
}

TEST(Configuration, TheDeghostingStrengthSetsTheLimitedTunables) {
  const struct {
    float strength, preBlurBase, accumBlurDivisor, motionAveragingFactor;
  } cases[] = {{1.0f, 0.0015f, 10.0f, 1.0f},
               {0.0f, 0.01f, 0.0f, 1.7f},
               {-0.0f, 0.01f, 0.0f, 1.7f},
               {0.1f, 0.01f, 5.0f, 1.7f},
               {std::numeric_limits<float>::quiet_NaN(), 0.01f, 10.0f, 1.7f}};
  // One handle serves all cases, so each call has to replace what the case before it left.
  const ScopedHandle handle;
  const MfnrHandle& record = *recordOf(handle);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strength);
    pexo::MfnrTunableParams params;
    params.deghostingStrength = c.strength;
    ASSERT_EQ(handle.configure(params), kStatusOk);
    EXPECT_EQ(record.deghostingStates.preBlurBase, c.preBlurBase);
    EXPECT_EQ(record.deghostingStates.accumBlurDivisor, c.accumBlurDivisor);
    EXPECT_EQ(record.dtfStates.motionAveragingFactor, c.motionAveragingFactor);
  }
}

TEST(Configuration, OnlyTheValueOneSetsASwitchAndTheCallIsLogged) {
  const ScopedHandle handle;
  EXPECT_EQ(logOf([&] {
              // Descriptor 2 is nonzero but must leave its switch off, while mode 1 turns its own
              // on.
              Mfnrjmf9K6K5NQ(handle, false, ImageRegistrationDescriptorSelector{2},
                             ImageRegistrationAccuracyMode{1}, 1.0f, 0.25f, 0.75f, 0.5f);
            }),
            "velkmfnrwrapper: Mfnrjmf9K6K5NQ: Configure mfnr - enablegyro = 0 , imageregdesc = 2 , "
            "imageregmode = 1, \n\t deghostingStrength = 1.000000, "
            "localMotionSmoothingStrength = 0.250000\n");
  EXPECT_THAT(recordOf(handle)->registerStates, FieldsAre(false, true));
  EXPECT_THAT(recordOf(handle)->dtfStates, FieldsAre(0.25f, 0.75f, 0.5f));
}

TEST(Configuration, AnInvalidHandleIsRefusedSilently) {
  const ScopedHandle handle;
  // Two ways to be invalid are tried: a real record marked as such, and handle zero, which has no
  // record.
  recordOf(handle)->valid = false;
  EXPECT_EQ(logOf([&] {
              EXPECT_EQ(handle.configure({}), 0xBEEFCAFE);
              EXPECT_EQ(Mfnrjmf9K6K5NQ(0, true, {}, {}, 0, 0, 0, 0), 0xBEEFCAFE);
              EXPECT_EQ(Mfnry404(0), 5u);
            }),
            "");
}

}  // namespace
}  // namespace mfnr::test
