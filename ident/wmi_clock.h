// The processor's rated clock as the host's WMI service reports it.
#pragma once

// The first positive "MaxClockSpeed" of the Win32_Processor instances,
// rounded to a standard speed, in MHz. Below 1 when there is none: 0 without
// an answer or instance, else the last non-positive number read.
int GetCPUClockWMI();
