// The utility library's own version number.
#pragma once

// Fills the four parts (2, 10, 31, 238) and answers 1; a null output is
// skipped.
int GetUtilityVersion(int* major, int* minor, int* release, int* build);
