// Asking on one processor: CPUID answers the processor the thread runs on
// (its APIC ids above all), so the host pins itself before it calls the
// module and two runs print the same report. The processor count the
// platform reports stays the machine's.
#pragma once

#include <string>

namespace qelv::host {

// Pins the calling thread (and the threads it starts) to processor
// `requested`, or to the first one it may run on when that is -1. False
// with a one-line reason when that processor is not one it may use.
bool PinToProcessor(int requested, std::string* error);

}  // namespace qelv::host
