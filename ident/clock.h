// The processor clock: measured against the performance counter and
// rounded to the standard processor speeds.
#pragma once

#include "platform/win_types.h"

// The rounded clock in MHz; 0 without a performance counter.
int GetCPUClock();

// One time-stamp counter measurement in MHz (not rounded); 0 without a
// performance counter.
DWORD MeasureClockTSC();

// One timing-loop measurement in MHz (not rounded); loopCycles is the
// cost of the whole loop in clock cycles. 0 without a performance counter.
DWORD MeasureClockLoop(DWORD loopCycles);

// The nearest standard processor speed.
int RoundCPUClock(int mhz);
