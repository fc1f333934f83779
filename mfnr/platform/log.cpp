/*
 * Formats a message into a fixed stack buffer, picks the tag's name and hands both to the
 * platform's log. No step allocates or takes a lock of its own.
 */
#include "mfnr/platform/log.h"

#include <cstdarg>
#include <cstdio>

#ifdef __ANDROID__
#include <android/log.h>
#else
#include <unistd.h>

#include <algorithm>
#include <string_view>
#endif

namespace mfnr {
namespace {

constexpr int kMaxMessageBytes = 512;

const char* nameOf(LogTag tag) {
  switch (tag) {
    case LogTag::kWrapper:
      return "velkmfnrwrapper";
    case LogTag::kDriver:
      return "velkmfnr";
    case LogTag::kStage:
      break;
  }
  return "zu";
}

void emit(const char* tag, const char* message) {
#ifdef __ANDROID__
  __android_log_print(ANDROID_LOG_ERROR, tag, "%s", message);
#else
  char line[2 * kMaxMessageBytes];
  // A message that brings its own newline gets no second one, while one cut short by the buffer
  // has lost its own and gets it back here.
  const char* end = std::string_view(message).ends_with('\n') ? "" : "\n";
  const int length = std::snprintf(line, sizeof line, "%s: %s%s", tag, message, end);
  // There is nowhere to report that the log failed.
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, std::max(length, 0));
#endif
}

}  // namespace

void logLine(LogTag tag, const char* format, ...) {
  char message[kMaxMessageBytes];
  va_list arguments;
  va_start(arguments, format);
  // Longer text is cut to 511 bytes plus the terminator, so the doubled line buffer in emit() has
  // room for tag, separator and newline.
  std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  emit(nameOf(tag), message);
}

}  // namespace mfnr
