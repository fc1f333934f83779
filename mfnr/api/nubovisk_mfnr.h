// Multi-frame noise reduction for bursts of NV21 frames.
//
// A capture, in order:
//   Mfnry303                                    create a handle
//   Mfnrjmf9K6K5NQ                              configure it
//   EstimateSharpnessScoreAndSortAnchorToFirst  choose the anchor (optional)
//   MfnriKtXNRGAUM                              register each other frame to the anchor
//   MfnryPGmb6U2bt                              fuse the anchor and the registered frames
//   Mfnry404                                    free the handle
//
// Frames. An NV21 frame is a luma plane of `height` rows of `width` bytes and a chroma plane of
// height / 2 rows of width / 2 V,U pairs. A stride is the distance between rows in bytes; 0 means
// tightly packed. No padding is needed after the last row, and the bytes between rows are never
// touched.
//
// Memory. Every plane and array belongs to the caller and is borrowed for one call. Destination
// planes must not overlap the source planes. The library keeps no image between calls.
//
// Threads. Any thread may make any call, and is blocked until it is done. Captures on different
// handles may run at once; they take turns on the library's twelve worker threads, which live from
// loading to unloading. A handle must not be configured or freed while another call is using it.
//
// Ending. End all captures before unloading the library or calling exit(). One that is still
// running does not keep the process from exiting, but OpenCV, which shuts down too, may raise an
// exception in it. A forked child has no workers: it may exit, but captures in it are not
// supported.
//
// Errors. Calls answer with the status codes below. A null plane or a stride shorter than its row
// raises cv::Exception before anything is written; running out of memory raises cv::Exception or
// std::bad_alloc. Both are std::exceptions.
//
// Clients bind these functions by their mangled names, so the parameter types are fixed.
#pragma once

#define MFNR_EXPORT __attribute__((visibility("default")))

namespace pexodefs {

constexpr unsigned kStatusOk = 0;
constexpr unsigned kStatusBadArgument = 5;
constexpr unsigned kStatusAborted = 28;
constexpr unsigned kStatusInvalidHandle = 0xBEEFCAFE;

// How registration finds its first, coarse alignment. Other values act as kPyramid.
enum class ImageRegistrationDescriptorSelector : int {
  kPyramid = 0,  // by tracking from the smallest pyramid level up
  kOrb = 1,      // by matching ORB features, and like kPyramid where that fails
};

// How registration tracks and fits. Other values act as kFast.
enum class ImageRegistrationAccuracyMode : int {
  kFast = 0,      // tracks in the frame as it is; fits by RANSAC
  kAccurate = 1,  // tracks in resampled windows; fits by MSAC with local optimisation
};

// A rectangle in luma pixels.
struct RoiWindow {
  int x;
  int y;
  int width;
  int height;
};

// The client's own record about a frame. The library never reads it.
struct FrameMetaData;

}  // namespace pexodefs

namespace pexo {

// The settings of Mfnrjmf9K6K5NQ. The constructor stores the defaults, given here in brackets.
// Strengths are meant to lie in about 0 to 1, but are not limited.
struct MfnrTunableParams {
  MFNR_EXPORT MfnrTunableParams();

  // Only logged [true].
  bool enableGyro;
  // [kOrb]
  pexodefs::ImageRegistrationDescriptorSelector imageRegDesc;
  // [kFast]
  pexodefs::ImageRegistrationAccuracyMode imageRegMode;
  // Higher takes smaller differences for motion: fewer ghosts, less averaging [0.5].
  float deghostingStrength;
  // Higher smooths harder where motion left few frames to average [1].
  float localMotionSmoothingStrength;
  // The reach of the spatial denoiser that follows the blend, for each plane [0, the least].
  float lumaDenoiseStrength;
  float chromaDenoiseStrength;
};

}  // namespace pexo

// Creates a handle with the default settings, for the caller to free with Mfnry404.
// Returns 0 if memory ran out.
MFNR_EXPORT unsigned long Mfnry303();

// Frees a handle. Returns kStatusOk, or kStatusBadArgument for handle 0.
MFNR_EXPORT unsigned Mfnry404(unsigned long handle);

// Configures a handle, replacing all its settings; pexo::MfnrTunableParams explains them.
// Returns kStatusOk or kStatusInvalidHandle.
MFNR_EXPORT unsigned Mfnrjmf9K6K5NQ(unsigned long handle, bool enableGyro,
                                    pexodefs::ImageRegistrationDescriptorSelector imageRegDesc,
                                    pexodefs::ImageRegistrationAccuracyMode imageRegMode,
                                    float deghostingStrength, float localMotionSmoothingStrength,
                                    float lumaDenoiseStrength, float chromaDenoiseStrength);

// Chooses the anchor: writes the frames' plane pointers to dstY and dstVU, sharpest first, leaving
// out those that score below 0.85 of the best. Of equally sharp frames the later comes first. All
// four arrays have nFrames entries, and dstY and dstVU may be srcY and srcVU. Only the luma pixels
// are read.
// Returns the number of frames kept, which is 0 only if there are none or an array is null.
MFNR_EXPORT unsigned EstimateSharpnessScoreAndSortAnchorToFirst(
    const unsigned char* const* srcY, const unsigned char* const* srcVU, unsigned srcStrideY,
    unsigned srcStrideVU, unsigned width, unsigned height, unsigned nFrames, unsigned char** dstY,
    unsigned char** dstVU);

// Registers a frame: writes it to the destination planes as the anchor (`ref`) would have seen it.
// validRoi receives the rectangle that holds picture; hand it to the fusion. A frame that seems to
// have moved by a tenth of its longer side or more, or is under 8 pixels a side, is copied as it
// is. refVU, refStrideVU, metaData and frameValue are not used. Returns kStatusOk,
// kStatusInvalidHandle, kStatusBadArgument (a side of 0, or a plane of 2^31 bytes or more) or
// kStatusAborted. Only kStatusOk writes validRoi; an abort may have written the planes.
MFNR_EXPORT unsigned MfnriKtXNRGAUM(unsigned long handle, const unsigned char* refY,
                                    const unsigned char* refVU, unsigned refStrideY,
                                    unsigned refStrideVU, const unsigned char* srcY,
                                    const unsigned char* srcVU, unsigned srcStrideY,
                                    unsigned srcStrideVU, unsigned width, unsigned height,
                                    unsigned char* dstY, unsigned char* dstVU, unsigned dstStrideY,
                                    unsigned dstStrideVU, const pexodefs::FrameMetaData* metaData,
                                    pexodefs::RoiWindow& validRoi, float& frameValue);

// Fuses a burst into the destination planes. srcY, srcVU and validRois have nFrames entries: first
// the anchor, whose rectangle is not read, then the registered frames. The first ten are blended; a
// single frame is only denoised. frameValues is not used.
//   outRoi           where the picture is; nothing outside it is written, so crop to it
//   blendConfidence  the mean share, 0 to 1, of the other frames that agreed with the anchor
//   nFramesBlended   nFrames - 1, but at least 1
// If too much moved, or the frames have under 118 pixels a side in common, the picture is the whole
// anchor as it came, with a confidence of 0 and one frame blended.
// Returns kStatusOk, kStatusInvalidHandle, kStatusBadArgument (no frames, a null array that would
// be read, a side of 0, or a plane of 2^31 bytes or more) or kStatusAborted. Only kStatusOk writes
// anything. An abort during the work is also kStatusOk, with the anchor or a blend not yet
// denoised.
MFNR_EXPORT unsigned MfnryPGmb6U2bt(unsigned long handle, const unsigned char* const* srcY,
                                    const unsigned char* const* srcVU, unsigned nFrames,
                                    unsigned srcStrideY, unsigned srcStrideVU, unsigned width,
                                    unsigned height, unsigned char* dstY, unsigned char* dstVU,
                                    unsigned dstStrideY, unsigned dstStrideVU,
                                    const pexodefs::RoiWindow* validRois, const float* frameValues,
                                    pexodefs::RoiWindow& outRoi, float& blendConfidence,
                                    unsigned& nFramesBlended);

// Cancelling. The capture's thread marks the handle as running from before its first registration
// until after its fusion; any other thread may then abort it. These calls may overlap any other on
// the handle but Mfnry404. They return kStatusOk, or kStatusInvalidHandle for handle 0.

// Marks the capture as running, or as over.
MFNR_EXPORT unsigned MfnrSetFrameRunningState(unsigned long handle, bool running);

// Asks the capture to stop at the end of its current stage, and waits until it is marked as over or
// the request is withdrawn. Leaves the handle neither aborted nor running.
MFNR_EXPORT unsigned MfnrAbortFrame(unsigned long handle);

// Withdraws the request of a waiting MfnrAbortFrame.
MFNR_EXPORT unsigned MfnrResetFrameAbortFlag(unsigned long handle);

// Returns 1 while an abort is pending, else 0, also for handle 0.
MFNR_EXPORT unsigned MfnrIsFrameAborted(unsigned long handle);

// A latch for the client's one-time work: returns 0 to the first caller since the library was
// loaded, and 1 to every other.
MFNR_EXPORT unsigned Mfnruf6H4LqsSk();

// These two do nothing and return kStatusOk.
MFNR_EXPORT unsigned Mfnry101(unsigned long handle, unsigned, unsigned);
MFNR_EXPORT unsigned Mfnry202(unsigned long handle);

// Continues an integral image, and one of the squared pixels, through a strip of four rows. No
// capture needs this call. It takes the first width / 8 * 8 columns and checks nothing.
//
// colSum holds, for each of them, the sum of the pixels above the strip (zeros for the first
// strip), and is updated to include the strip. Row k of sumOut receives the running sum, from the
// left, of the column sums down to row k of the strip. colSqSum and sqSumOut do the same for the
// squares. sumStride and sqSumStride count elements. All sums wrap around at 2^32.
extern "C" MFNR_EXPORT void bcvV5w_1(const unsigned char* src, unsigned long width,
                                     unsigned long srcStride, unsigned* sumOut, unsigned* sqSumOut,
                                     unsigned long sumStride, unsigned long sqSumStride,
                                     unsigned* colSum, unsigned* colSqSum);
