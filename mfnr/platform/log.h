#pragma once

namespace mfnr {

enum class LogTag {
  kWrapper,  // the exported functions
  kDriver,   // the two drivers
  kStage,    // everything below them
};

// Writes one message: to the Android log at error priority, elsewhere to standard error in a single
// write, so that the messages of concurrent captures never mix.
[[gnu::format(printf, 2, 3)]] void logLine(LogTag tag, const char* format, ...);

}  // namespace mfnr
