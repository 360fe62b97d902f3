/*
 * Clears the one shared buffer before loading, so no earlier label can show through.
 */
#include "sysutil/labels.h"

#include <cstring>

namespace {
char g_szSharedLabel[kSharedLabelBytes];
}  // namespace

const char* LoadLabelShared(UINT id) {
  std::memset(g_szSharedLabel, 0, sizeof(g_szSharedLabel));
  LoadLabel(g_szSharedLabel, sizeof(g_szSharedLabel), id);
  return g_szSharedLabel;
}
