#pragma once
// The silent abort: an operation stops without a message (a hook that
// refuses a save after it beeped). The Qt event handlers of the controls and
// grids show every other error and swallow this one.
#include "platform/base/Exception.h"

class EAbort : public plat::Exception {
 public:
  EAbort() : plat::Exception("Operation aborted") {}
};
