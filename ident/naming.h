// Names the processor: maker name, model name and a detail (stepping,
// speed grade, write policy or L2 cache size), from the built-in tables,
// the brand string and the registry.
#pragma once

#include "platform/win_types.h"

// Fills the three buffers (each of capacity bytes; a longer text is cut
// to capacity - 1 bytes and every buffer ends with a zero). Always 1.
int GetCPUName(char* maker, char* model, char* detail, int capacity);

// The L2 cache text of one leaf-2 descriptor byte (" 256KB L2 Cache"),
// or the empty text for a byte the table lacks.
const char* GetL2CacheName(BYTE d);
