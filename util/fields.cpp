/*
 * Splits a text into fields in a single left-to-right scan and copies out the one the caller asked
 * for. Each scanner passes every field it finds to a FieldPicker, which counts them all and keeps
 * the one at the wanted index. The scan always runs to the end, because the total count is the
 * return value even when the field was found early. Copying happens once, after the scan, in
 * Deliver.
 */
#include "util/fields.h"

#include "framework/cstring.h"
#include "platform/win_kernel.h"
#include "util/phrases.h"

namespace {

// Collects the fields of one scan and keeps the one the caller asked for.
class FieldPicker {
 public:
  explicit FieldPicker(int index) : m_index(index) {}

  // Taken by value, so trimming changes only this copy. Each call advances the count, so fields
  // must arrive in text order.
  void Take(CString field) {
    field.Trim();
    if (m_count == m_index) m_chosen = field;
    ++m_count;
  }
  // Keeps surrounding blanks, which belong to a quoted text.
  void TakeAsIs(const CString& field) {
    if (m_count == m_index) m_chosen = field;
    ++m_count;
  }
  int Count() const { return m_count; }
  bool Chosen() const { return m_index >= 0 && m_index < m_count; }

  // The shared result convention: the count, the chosen field copied when
  // the index named one.
  int Deliver(char* buffer, int capacity) const {
    // An index outside the fields is not an error here: the count comes back and the buffer, which
    // may then be null, is not touched.
    if (!Chosen()) return m_count;
    if (buffer == nullptr) return FIELD_COPY_FAILED;
    lstrcpynA(buffer, m_chosen, capacity);
    return m_count;
  }

 private:
  int m_index;
  int m_count = 0;
  CString m_chosen;
};

bool IsEmptyText(const char* text) { return text == nullptr || *text == '\0'; }

// A search for the empty text finds nothing, so that every scan ends.
int FindFrom(const CString& text, const CString& what, int start) {
  if (what.IsEmpty()) return -1;
  return text.Find(what, start);
}

}  // namespace

int ReplaceAllToBuffer(const char* text, const char* search, const char* replacement, char* buffer, int capacity) {
  if (buffer == nullptr || capacity < 1) return 1;
  CString result = ReplaceAll(text, search, replacement);
  lstrcpynA(buffer, result, capacity);
  return 1;
}

// With ";" the text "a; b;" has two fields, "a" and "b", because nothing follows the last
// separator; "a;;b" has three, the middle one empty.
int GetDelimitedField(const char* text, const char* separator, int index, char* buffer, int capacity) {
  if (IsEmptyText(text)) return FIELD_EMPTY_TEXT;
  const CString all(text);
  const CString sep(separator);
  FieldPicker fields(index);
  int pos = 0;
  for (int at; (at = FindFrom(all, sep, pos)) >= 0; pos = at + sep.GetLength()) {
    fields.Take(all.Mid(pos, at - pos));
  }
  if (pos < all.GetLength()) fields.Take(all.Mid(pos));
  return fields.Deliver(buffer, capacity);
}

// With "," and a double quote, the text a,"b,c"d,e gives three fields: a, then b,cd, then e. The
// second joins what stands before, between and after the quotes.
int GetQuotedDelimitedField(const char* text, const char* separator, const char* quote, int index, char* buffer,
                            int capacity) {
  if (IsEmptyText(text)) return FIELD_EMPTY_TEXT;
  CString all(text);
  all.Trim();
  const CString sep(separator);
  const CString quo(quote);
  const int sep_len = sep.GetLength();
  const int quo_len = quo.GetLength();
  FieldPicker fields(index);
  int pos = 0;
  for (;;) {
    int at_sep = FindFrom(all, sep, pos);
    int at_quote = FindFrom(all, quo, pos);
    if (at_sep < 0) {
      fields.Take(all.Mid(pos));
      break;
    }
    // The separator comes before any quote, so this field is plain. On a tie, where both match at
    // one position, the separator wins.
    if (at_quote < 0 || at_sep <= at_quote) {
      fields.Take(all.Mid(pos, at_sep - pos));
      pos = at_sep + sep_len;
      continue;
    }
    int inner = at_quote + quo_len;
    int closing = FindFrom(all, quo, inner);
    // An opening quote without a partner: all that follows it is the last field, separators
    // included.
    if (closing < 0) {
      fields.Take(all.Mid(inner));
      break;
    }
    int after = closing + quo_len;
    int next_sep = FindFrom(all, sep, after);
    int tail_end = next_sep < 0 ? all.GetLength() : next_sep;
    fields.Take(all.Mid(pos, at_quote - pos) + all.Mid(inner, closing - inner) + all.Mid(after, tail_end - after));
    // A quoted field that ends the text is the last one; no empty field
    // follows it.
    if (next_sep < 0) break;
    pos = next_sep + sep_len;
  }
  return fields.Deliver(buffer, capacity);
}

int GetQuotedText(const char* text, int index, char* buffer, int capacity) {
  if (IsEmptyText(text)) return FIELD_EMPTY_TEXT;
  FieldPicker quoted(index);
  const char* open = nullptr;
  for (const char* p = text; *p != '\0'; ++p) {
    // In a double-byte code page the second byte is skipped together with the first. The check of
    // p[1] keeps a lead byte at the very end from carrying the scan past the terminator.
    if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1] != '\0') {
      ++p;  // a trail byte is never a quote
      continue;
    }
    if (*p != '"') continue;
    if (open == nullptr) {
      open = p + 1;
    } else {
      quoted.TakeAsIs(CString(open, static_cast<int>(p - open)));
      open = nullptr;
    }
  }
  // Checked before Deliver, which would return the count for such an index. A negative index
  // passes and so just asks for the count.
  if (index >= quoted.Count()) return FIELD_EMPTY_TEXT;
  return quoted.Deliver(buffer, capacity);
}
