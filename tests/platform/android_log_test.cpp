#include <gmock/gmock.h>

#include "mfnr/platform/log.h"
#include "tests/support/log_capture.h"

namespace mfnr::test {
namespace {

// Away from a phone, liblog prints to standard error: tag, priority, time and place, and message.
TEST(AndroidLog, EachMessageArrivesAsItIsWithItsTagAtErrorPriority) {
  EXPECT_THAT(logOf([] {
                logLine(LogTag::kWrapper, "a %d", 1);
                logLine(LogTag::kDriver, "b");
                logLine(LogTag::kStage, "%s", "100%d 5%%");
              }),
              testing::MatchesRegex("velkmfnrwrapper E [^\n]* a 1\n"
                                    "velkmfnr E [^\n]* b\n"
                                    "zu E [^\n]* 100%d 5%%\n"));
}

}  // namespace
}  // namespace mfnr::test
