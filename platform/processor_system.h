// What the real processor backend asks of the system it runs on; each
// platform answers in a unit of its own.
#pragma once

namespace qelv {

// The processor the calling thread runs on now; -1 when the system cannot
// say.
int CurrentProcessorNumber();
// The processors online, at least 1.
unsigned OnlineProcessorCount();
// The processors' nominal clock as the system knows it; 0 when unknown.
unsigned SystemNominalClockMhz();

}  // namespace qelv
