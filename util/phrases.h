// Phrase codes: long vendor phrases of system texts and their short
// "&NN#" codes, both ways, over one general replace operation.
#pragma once

#include "framework/cstring.h"

enum { PHRASE_COUNT = 19 };

// The dictionary, built when the module is loaded and only read after.
// A phrase that contains another comes before it.
extern const CString g_astrPhrases[PHRASE_COUNT];

// Every occurrence of search, left to right and without overlap, becomes
// replacement; inserted text is not searched again. An empty search text
// leaves the text as it is.
CString ReplaceAll(CString text, CString search, CString replacement);

CString EncodePhrases(CString text);
CString DecodePhrases(CString text);
