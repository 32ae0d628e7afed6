#pragma once
// Opens that wait and try again, as the desktop programs do when another
// program holds a file: a bounded number of attempts with a pause between.
//
// The pause goes through one replaceable function so tests can let the time
// pass at once; programs never replace it. Thread-safe.
#include <string>

#include "platform/files/File.h"

namespace plat {

using SleepFunction = void (*)(int milliseconds);
// nullptr restores the real sleep.
void setSleepFunction(SleepFunction function);
void sleepMilliseconds(int milliseconds);

struct RetryPolicy {
  int attempts = 1;
  int waitMilliseconds = 0;
  bool waitAfterLast = false;  // some callers wait once more before giving up
};

// Opens `file` with up to policy.attempts attempts; a missing file, a sharing
// violation and any other failure are all tried again. The status of the last
// attempt; file.errorText() tells why it failed.
OpenStatus openWithRetries(File& file, const std::string& path, FileAccess access, FileShare share,
                           const RetryPolicy& policy);

}  // namespace plat
