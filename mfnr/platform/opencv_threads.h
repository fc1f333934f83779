#pragma once

namespace mfnr {

// OpenCV never stops the threads that it starts for large images. Linked statically, their code
// would be unloaded from under them, so this keeps such a copy, which is the library's alone, from
// starting any. A shared OpenCV belongs to the process and is left as it is.
void keepStaticOpenCvSerial();

}  // namespace mfnr
