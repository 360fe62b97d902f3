/*
 * Registers the capture object itself as the receiver's context, so that the static callback can
 * append each line to it.
 */
#include "log_capture.h"

#include "log_core.h"

namespace qelv_test {

ScopedLogCapture::ScopedLogCapture() { QelvTestSetLogReceiver(&ScopedLogCapture::Receive, this); }

ScopedLogCapture::~ScopedLogCapture() { QelvTestSetLogReceiver(nullptr, nullptr); }

void ScopedLogCapture::Receive(void* context, const char* text) {
  static_cast<ScopedLogCapture*>(context)->lines_.emplace_back(text);
}

}  // namespace qelv_test
