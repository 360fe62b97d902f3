/*
 * Shortens texts by swapping known phrases for codes built from their table positions, and expands
 * them again. Both directions walk the table from index 0, each pass working on the result of the
 * one before. Since the position is the code, moving an entry changes what already encoded texts
 * decode to.
 */
#include "util/phrases.h"

const CString g_astrPhrases[PHRASE_COUNT] = {
    "Microsoft Corporation",
    "Microsoft Corp.",
    "Microsoft(R)",
    "Microsoft",
    "Corporation",
    "Windows(TM) Operating System",
    "Windows(R) Operating System",
    "Windows NT(TM) Operating System",
    "Windows NT(R) Operating System",
    "Windows NT(TM)",
    "Windows NT(R)",
    "Windows NT",
    "Windows(TM)",
    "Windows(R)",
    "Windows",
    "Operating System",
    "Copyright (C)",
    "Copyright(C)",
    "Copyright",
};

namespace {

CString PhraseCode(int index) {
  CString code;
  // Two hexadecimal digits, so index 16 gives "&10#".
  code.Format("&%02X#", index);
  return code;
}

}  // namespace

CString ReplaceAll(CString text, CString search, CString replacement) {
  if (search.IsEmpty()) return text;
  int at = text.Find(search);
  if (at < 0) return text;
  CString result;
  int rest = 0;
  while (at >= 0) {
    result += text.Mid(rest, at - rest);
    result += replacement;
    // Searching "aaa" for "aa" sets rest to 2, so the last "a" is kept.
    rest = at + search.GetLength();
    at = text.Find(search, rest);
  }
  result += text.Mid(rest);
  return result;
}

CString EncodePhrases(CString text) {
  // "Microsoft Corporation" becomes "&00#"; replacing "Microsoft" first would leave "&03# &04#".
  for (int i = 0; i < PHRASE_COUNT; ++i) text = ReplaceAll(text, g_astrPhrases[i], PhraseCode(i));
  return text;
}

CString DecodePhrases(CString text) {
  // Every code starts with an ampersand; most texts hold none.
  if (text.Find('&') < 0) return text;
  for (int i = 0; i < PHRASE_COUNT; ++i) text = ReplaceAll(text, PhraseCode(i), g_astrPhrases[i]);
  return text;
}
