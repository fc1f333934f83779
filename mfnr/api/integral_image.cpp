#include "mfnr/api/nubovisk_mfnr.h"
#include "mfnr/registration/integral_strip.h"

void bcvV5w_1(const unsigned char* src, unsigned long width, unsigned long srcStride,
              unsigned* sumOut, unsigned* sqSumOut, unsigned long sumStride,
              unsigned long sqSumStride, unsigned* colSum, unsigned* colSqSum) {
  constexpr size_t kStripRows = 4;
  constexpr size_t kColumnGroup = 8;
  mfnr::integrateStrip(src, srcStride, width - width % kColumnGroup, kStripRows,
                       {sumOut, sumStride, colSum}, {sqSumOut, sqSumStride, colSqSum});
}
