#pragma once

namespace mfnr {

// The switches of the registration.
struct MfnrRegisterStates {
  // Seeds the tracking with a match of ORB features, in place of the coarse pyramid levels.
  bool useOrbPrealignment;
  // Tracks in windows resampled through the current model, and fits by MSAC instead of RANSAC.
  bool useAccurateMode;
};

}  // namespace mfnr
