/*
 * Stores fixed numbers through whichever of the four pointers are not null.
 */
#include "sysutil/utility_version.h"

int GetUtilityVersion(int* major, int* minor, int* release, int* build) {
  if (major != nullptr) *major = 2;
  if (minor != nullptr) *minor = 10;
  if (release != nullptr) *release = 31;
  if (build != nullptr) *build = 238;
  return 1;
}
