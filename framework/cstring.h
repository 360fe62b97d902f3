// Reference-counted 8-bit string with copy on write. The object is one
// pointer to the characters; the three 32-bit header words (reference
// count, length, allocated length) stand directly in front of them. Hosts
// read this layout in place.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "platform/win_types.h"

struct CStringData {
  int32_t nRefs;  // -1: the shared empty string, never freed
  int32_t nDataLength;
  int32_t nAllocLength;
  char* data() { return reinterpret_cast<char*>(this + 1); }
};
static_assert(sizeof(CStringData) == 12, "string header is three 32-bit words");

class CString {
 public:
  CString();
  CString(const CString& other);
  CString(CString&& other) noexcept;
  CString(const char* text);  // NOLINT: implicit like the framework's
  CString(const char* text, int length);
  CString(char ch, int repeat = 1);
  ~CString();

  CString& operator=(const CString& other);
  CString& operator=(CString&& other) noexcept;
  CString& operator=(const char* text);
  CString& operator=(char ch);

  int GetLength() const { return GetData()->nDataLength; }
  BOOL IsEmpty() const { return GetLength() == 0; }
  void Empty();
  char GetAt(int index) const { return m_pchData[index]; }
  char operator[](int index) const { return m_pchData[index]; }
  void SetAt(int index, char ch);
  operator const char*() const { return m_pchData; }
  const char* c_str() const { return m_pchData; }

  CString& operator+=(const CString& s);
  CString& operator+=(const char* s);
  CString& operator+=(char ch);
  friend CString operator+(const CString& a, const CString& b);
  friend CString operator+(const CString& a, const char* b);
  friend CString operator+(const char* a, const CString& b);
  friend CString operator+(const CString& a, char b);

  // Code-page aware comparison: a double-byte character counts as
  // lead * 256 + trail; a lead byte right before the end counts as the end.
  int Compare(const char* other) const;
  int CompareNoCase(const char* other) const;

  // Clamped: a negative start counts from 0, a count that runs past the
  // end stops there, a negative count gives the empty text.
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;

  // Byte-wise searches; -1 when not found or when start lies past the end.
  int Find(char ch) const { return Find(ch, 0); }
  int Find(char ch, int start) const;
  int Find(const char* sub) const { return Find(sub, 0); }
  int Find(const char* sub, int start) const;
  int ReverseFind(char ch) const;
  int FindOneOf(const char* chars) const;

  void MakeUpper();  // code-page aware (single-byte and full-width letters)
  void MakeLower();
  void TrimLeft();
  void TrimRight();
  void Trim() {
    TrimRight();
    TrimLeft();
  }
  int Replace(const char* old_text, const char* new_text);
  int Delete(int index, int count = 1);
  int Insert(int index, const char* text);

  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* format, va_list args);
  BOOL LoadString(UINT id);

  char* GetBuffer(int min_length);
  void ReleaseBuffer(int new_length = -1);
  char* GetBufferSetLength(int length);

 private:
  CStringData* GetData() const { return reinterpret_cast<CStringData*>(m_pchData) - 1; }
  void Release();
  void AllocBuffer(int length);
  void AssignCopy(const char* text, int length);
  void CopyBeforeWrite();
  void AllocBeforeWrite(int length);
  void ConcatInPlace(const char* text, int length);

  char* m_pchData;
};
static_assert(sizeof(CString) == sizeof(void*), "a string is one pointer");

inline bool operator==(const CString& a, const CString& b) { return a.Compare(b) == 0; }
inline bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
inline bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
inline bool operator!=(const CString& a, const CString& b) { return a.Compare(b) != 0; }
inline bool operator!=(const CString& a, const char* b) { return a.Compare(b) != 0; }
inline bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
inline bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }

// The multibyte comparison itself, for callers that hold plain texts.
int CompareMultiByte(const char* a, const char* b);
