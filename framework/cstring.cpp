/*
 * Implements a string whose copies share one counted block. Copying raises the count; a method
 * that changes characters first obtains a block of its own or builds a new text and assigns it.
 * The static empty block has the count -1 and must never be counted, written or freed, so the
 * methods here return early or allocate when they meet it. The counts are plain integers changed
 * without locking, so strings that share a block belong on one thread. Direct writers call
 * GetBuffer, fill the characters, then call ReleaseBuffer to set the length.
 */
#include "framework/cstring.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "framework/app.h"
#include "platform/win_kernel.h"

namespace {

// The one shared empty text: its count is -1 so it is never freed.
struct EmptyString {
  // Header directly before text, as in a heap block, because GetData finds the header by stepping
  // back from the characters.
  CStringData header;
  char text[4];
};
EmptyString g_empty = {{-1, 0, 0}, {0, 0, 0, 0}};
char* EmptyData() { return g_empty.text; }

// isspace needs a value in the unsigned char range; a plain char above 127 could arrive negative.
bool IsBlank(unsigned char c) { return std::isspace(c) != 0; }

// Drops one reference; the shared empty text is never freed.
void ReleaseData(CStringData* d) {
  if (d != &g_empty.header && --d->nRefs <= 0) std::free(d);
}

}  // namespace

// Joins a lead byte and its trail into one value before comparing: where 0x82 is a lead byte, 0x82
// 0xA0 counts as 0x82A0 and sorts above any single byte.
int CompareMultiByte(const char* a, const char* b) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
  for (;;) {
    unsigned int ca = *p, cb = *q;
    if (ca != 0 && IsDBCSLeadByte(static_cast<BYTE>(ca))) {
      ca = p[1] == 0 ? 0 : (ca << 8) | p[1];
    }
    if (cb != 0 && IsDBCSLeadByte(static_cast<BYTE>(cb))) {
      cb = q[1] == 0 ? 0 : (cb << 8) | q[1];
    }
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
    // Only joined values exceed 0xFF, so the size of the value tells how many bytes to step over.
    p += ca > 0xFF ? 2 : 1;
    q += cb > 0xFF ? 2 : 1;
  }
}

CString::CString() : m_pchData(EmptyData()) {}

CString::CString(const CString& other) : m_pchData(other.m_pchData) {
  if (GetData()->nRefs >= 0) {
    ++GetData()->nRefs;
  }
}

CString::CString(CString&& other) noexcept : m_pchData(other.m_pchData) { other.m_pchData = EmptyData(); }

CString::CString(const char* text) : m_pchData(EmptyData()) {
  if (text != nullptr) AssignCopy(text, static_cast<int>(std::strlen(text)));
}

// Takes exactly length bytes without looking for a terminator, so text must have that many
// readable.
CString::CString(const char* text, int length) : m_pchData(EmptyData()) {
  if (text != nullptr && length > 0) AssignCopy(text, length);
}

CString::CString(char ch, int repeat) : m_pchData(EmptyData()) {
  if (repeat > 0) {
    AllocBuffer(repeat);
    std::memset(m_pchData, ch, static_cast<size_t>(repeat));
  }
}

CString::~CString() { Release(); }

void CString::Release() {
  ReleaseData(GetData());
  m_pchData = EmptyData();
}

// Overwrites m_pchData without releasing the old block, so callers release or save it first. Only
// the terminator is written; the characters are left for the caller to fill.
void CString::AllocBuffer(int length) {
  if (length == 0) {
    m_pchData = EmptyData();
    return;
  }
  void* block = std::malloc(sizeof(CStringData) + static_cast<size_t>(length) + 1);
  if (block == nullptr) throw std::bad_alloc();
  CStringData* d = static_cast<CStringData*>(block);
  d->nRefs = 1;
  d->nDataLength = length;
  d->nAllocLength = length;
  d->data()[length] = '\0';
  m_pchData = d->data();
}

// Drops the old characters when it needs a new block, so it suits full replacement only;
// CopyBeforeWrite is the one that keeps them.
void CString::AllocBeforeWrite(int length) {
  CStringData* d = GetData();
  if (d->nRefs > 1 || d->nRefs < 0 || length > d->nAllocLength) {
    Release();
    AllocBuffer(length);
  }
}

void CString::AssignCopy(const char* text, int length) {
  if (length == 0) {
    Release();
    return;
  }
  // The source may live inside our own buffer.
  CString keep(*this);
  // keep adds a reference to a heap block, so this call moves to a new block and the source stays
  // readable until it is copied.
  AllocBeforeWrite(length);
  std::memmove(m_pchData, text, static_cast<size_t>(length));
  GetData()->nDataLength = length;
  m_pchData[length] = '\0';
}

// The shared empty block passes through unchanged, as -1 is not above 1. Callers must therefore
// rule out empty text before they write.
void CString::CopyBeforeWrite() {
  CStringData* d = GetData();
  if (d->nRefs > 1) {
    char* old = m_pchData;
    int len = d->nDataLength;
    --d->nRefs;
    AllocBuffer(len);
    std::memcpy(m_pchData, old, static_cast<size_t>(len));
  }
}

CString& CString::operator=(const CString& other) {
  // Equal pointers mean the same block, self-assignment included, and its count is already right.
  if (m_pchData != other.m_pchData) {
    CStringData* od = other.GetData();
    if (od->nRefs < 0) {
      Release();
    } else {
      ++od->nRefs;
      Release();
      m_pchData = other.m_pchData;
    }
  }
  return *this;
}

CString& CString::operator=(CString&& other) noexcept {
  // Without this test a move onto itself would release the text.
  if (this != &other) {
    Release();
    m_pchData = other.m_pchData;
    other.m_pchData = EmptyData();
  }
  return *this;
}

CString& CString::operator=(const char* text) {
  AssignCopy(text == nullptr ? "" : text, text == nullptr ? 0 : static_cast<int>(std::strlen(text)));
  return *this;
}

CString& CString::operator=(char ch) {
  AssignCopy(&ch, 1);
  return *this;
}

void CString::Empty() { Release(); }

void CString::SetAt(int index, char ch) {
  // Also turns away empty text, which CopyBeforeWrite would leave on the shared block.
  if (index < 0 || index >= GetLength()) return;
  CopyBeforeWrite();
  m_pchData[index] = ch;
}

void CString::ConcatInPlace(const char* text, int length) {
  if (length <= 0) return;
  int old_len = GetLength();
  CStringData* d = GetData();
  // Appending in place needs both a sole owner and enough room; otherwise the text moves to a new
  // block.
  if (d->nRefs == 1 && old_len + length <= d->nAllocLength) {
    std::memmove(m_pchData + old_len, text, static_cast<size_t>(length));
    d->nDataLength = old_len + length;
    m_pchData[old_len + length] = '\0';
    return;
  }
  // Grow geometrically so repeated appends stay linear.
  int want = old_len + length;
  // Adding 6 bytes to 10 gives want 16 and a capacity of 16 + 8 + 8 = 32.
  int alloc = want + want / 2 + 8;
  char* old = m_pchData;
  CStringData* od = d;
  void* block = std::malloc(sizeof(CStringData) + static_cast<size_t>(alloc) + 1);
  if (block == nullptr) throw std::bad_alloc();
  CStringData* nd = static_cast<CStringData*>(block);
  nd->nRefs = 1;
  nd->nDataLength = want;
  nd->nAllocLength = alloc;
  std::memcpy(nd->data(), old, static_cast<size_t>(old_len));
  std::memmove(nd->data() + old_len, text, static_cast<size_t>(length));
  nd->data()[want] = '\0';
  m_pchData = nd->data();
  // Comes last because the copies above still read from the old block.
  ReleaseData(od);
}

CString& CString::operator+=(const CString& s) {
  // For s += s this extra reference rules out appending in place, so the source is not overwritten
  // while it is read.
  CString keep(s);
  ConcatInPlace(keep.m_pchData, keep.GetLength());
  return *this;
}

CString& CString::operator+=(const char* s) {
  if (s != nullptr) {
    CString keep(*this);  // s may point into our buffer
    ConcatInPlace(s, static_cast<int>(std::strlen(s)));
  }
  return *this;
}

CString& CString::operator+=(char ch) {
  ConcatInPlace(&ch, 1);
  return *this;
}

CString operator+(const CString& a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(const CString& a, const char* b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(const char* a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(const CString& a, char b) {
  CString r(a);
  r += b;
  return r;
}

int CString::Compare(const char* other) const { return CompareMultiByte(m_pchData, other == nullptr ? "" : other); }

// Upper-cases two copies; copy on write leaves the originals alone. A null argument compares as
// empty text.
int CString::CompareNoCase(const char* other) const {
  CString a(*this), b(other);
  a.MakeUpper();
  b.MakeUpper();
  return a.Compare(b);
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
  int len = GetLength();
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  if (first > len) first = len;
  // With length 6, Mid(4, 10) is cut to 2 characters. Testing against len - first avoids the sum
  // first + count, which could overflow.
  if (count > len - first) count = len - first;
  // The whole text comes back as another reference to the same block.
  if (first == 0 && count == len) return *this;
  return CString(m_pchData + first, count);
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Right(int count) const {
  int len = GetLength();
  if (count < 0) count = 0;
  if (count > len) count = len;
  return Mid(len - count, count);
}

int CString::Find(char ch, int start) const {
  int len = GetLength();
  if (start < 0) start = 0;
  if (start >= len) return -1;
  // Searches by length and so sees past an embedded zero byte, where strstr in the other overload
  // stops.
  const void* p = std::memchr(m_pchData + start, ch, static_cast<size_t>(len - start));
  return p == nullptr ? -1 : static_cast<int>(static_cast<const char*>(p) - m_pchData);
}

int CString::Find(const char* sub, int start) const {
  int len = GetLength();
  if (start < 0) start = 0;
  // A start equal to the length is allowed here, so an empty sub is found at the end.
  if (start > len || sub == nullptr) return -1;
  const char* p = std::strstr(m_pchData + start, sub);
  return p == nullptr ? -1 : static_cast<int>(p - m_pchData);
}

int CString::ReverseFind(char ch) const {
  const char* p = std::strrchr(m_pchData, ch);
  return p == nullptr ? -1 : static_cast<int>(p - m_pchData);
}

int CString::FindOneOf(const char* chars) const {
  // strcspn stops at the terminator when nothing matches, hence the test that follows.
  size_t n = std::strcspn(m_pchData, chars);
  return m_pchData[n] == '\0' ? -1 : static_cast<int>(n);
}

void CString::MakeUpper() {
  if (IsEmpty()) return;
  CopyBeforeWrite();
  CharUpperA(m_pchData);
}

void CString::MakeLower() {
  if (IsEmpty()) return;
  CopyBeforeWrite();
  for (int i = 0; i < GetLength(); ++i) {
    unsigned char c = static_cast<unsigned char>(m_pchData[i]);
    // A trail byte can have the value of a capital letter, so a double-byte character is skipped
    // whole.
    if (IsDBCSLeadByte(c) && i + 1 < GetLength()) {
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      m_pchData[i] = static_cast<char>(c + 32);
    }
  }
}

void CString::TrimLeft() {
  int n = 0, len = GetLength();
  while (n < len && IsBlank(static_cast<unsigned char>(m_pchData[n]))) ++n;
  if (n == 0) return;
  CopyBeforeWrite();
  // Moves the terminator too: for two blanks before "ab", len - n + 1 is 3 bytes.
  std::memmove(m_pchData, m_pchData + n, static_cast<size_t>(len - n + 1));
  GetData()->nDataLength = len - n;
}

void CString::TrimRight() {
  int len = GetLength();
  // A trail byte of a double-byte character is never a blank, so scanning
  // bytes from the end cannot split a character.
  int n = len;
  while (n > 0 && IsBlank(static_cast<unsigned char>(m_pchData[n - 1]))) --n;
  if (n == len) return;
  CopyBeforeWrite();
  m_pchData[n] = '\0';
  GetData()->nDataLength = n;
}

// Builds the result separately and searches only the unchanged original, so inserted text is not
// matched again. Matches do not overlap: "aaa" with "aa" replaced by "b" gives "ba" and returns 1.
int CString::Replace(const char* old_text, const char* new_text) {
  if (old_text == nullptr || *old_text == '\0') return 0;
  if (new_text == nullptr) new_text = "";
  int old_len = static_cast<int>(std::strlen(old_text));
  int count = 0;
  CString out;
  int pos = 0;
  for (;;) {
    int hit = Find(old_text, pos);
    if (hit < 0) break;
    out += Mid(pos, hit - pos);
    out += new_text;
    pos = hit + old_len;
    ++count;
  }
  if (count > 0) {
    out += Mid(pos);
    *this = out;
  }
  return count;
}

int CString::Delete(int index, int count) {
  int len = GetLength();
  if (index < 0) index = 0;
  if (count <= 0 || index >= len) return len;
  if (count > len - index) count = len - index;
  CopyBeforeWrite();
  // Deleting 2 at index 1 of "ABCDE" moves 5 - 1 - 2 + 1 = 3 bytes, "DE" and the terminator,
  // giving "ADE".
  std::memmove(m_pchData + index, m_pchData + index + count, static_cast<size_t>(len - index - count + 1));
  GetData()->nDataLength = len - count;
  return len - count;
}

// Assembles the new text before assigning it, so text may point into this string. Returns the new
// length.
int CString::Insert(int index, const char* text) {
  int len = GetLength();
  if (index < 0) index = 0;
  if (index > len) index = len;
  *this = Left(index) + text + Mid(index);
  return GetLength();
}

void CString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CString::FormatV(const char* format, va_list args) {
  // Most texts fit a small buffer and are formatted once.
  char small[256];
  va_list copy;
  // Formatting uses up an argument list, and a long result needs args again for the second pass.
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  // A formatting error and an empty result both leave the string empty.
  if (n <= 0) {
    Empty();
    return;
  }
  if (n < static_cast<int>(sizeof small)) {
    AssignCopy(small, n);
    return;
  }
  CString out;
  out.AllocBuffer(n);
  std::vsnprintf(out.m_pchData, static_cast<size_t>(n) + 1, format, args);
  *this = std::move(out);
}

BOOL CString::LoadString(UINT id) {
  // Grow until the text fits: the loader gives at most size - 1 bytes.
  for (int size = 256; size <= (1 << 20); size *= 4) {
    char* buf = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
    if (buf == nullptr) throw std::bad_alloc();
    int n = ::LoadStringA(AfxGetResourceHandle(), id, buf, size);
    // A result of size - 1 may have been cut off, so 255 bytes from the 256-byte buffer lead to
    // another try with 1024.
    if (n < size - 1) {
      if (n > 0) {
        AssignCopy(buf, n);
      } else {
        Empty();
      }
      std::free(buf);
      // An empty resource string gives FALSE just as a failed load does.
      return n > 0;
    }
    std::free(buf);
  }
  Empty();
  return FALSE;
}

// Returns characters that no other string shares, with room for min_length plus a terminator and
// the old text kept. The stored length does not follow what the caller writes until ReleaseBuffer
// is called.
char* CString::GetBuffer(int min_length) {
  if (min_length < 0) min_length = 0;
  CStringData* d = GetData();
  if (d->nRefs > 1 || d->nRefs < 0 || min_length > d->nAllocLength) {
    int len = d->nDataLength;
    int alloc = min_length > len ? min_length : len;
    char* old = m_pchData;
    CStringData* od = d;
    if (alloc == 0) {
      // Callers write at least the terminator.
      alloc = 1;
    }
    void* block = std::malloc(sizeof(CStringData) + static_cast<size_t>(alloc) + 1);
    if (block == nullptr) throw std::bad_alloc();
    CStringData* nd = static_cast<CStringData*>(block);
    nd->nRefs = 1;
    nd->nDataLength = len;
    nd->nAllocLength = alloc;
    std::memcpy(nd->data(), old, static_cast<size_t>(len) + 1);
    m_pchData = nd->data();
    ReleaseData(od);
  }
  return m_pchData;
}

void CString::ReleaseBuffer(int new_length) {
  CStringData* d = GetData();
  if (d->nRefs < 0) return;
  // With no length given, the terminator is searched for, but no further than the capacity, so the
  // write below stays inside the block.
  if (new_length < 0) new_length = static_cast<int>(strnlen(m_pchData, static_cast<size_t>(d->nAllocLength)));
  if (new_length > d->nAllocLength) new_length = d->nAllocLength;
  d->nDataLength = new_length;
  m_pchData[new_length] = '\0';
  // Returns empty text to the shared block and frees the buffer, so the pointer from GetBuffer is
  // no longer valid.
  if (new_length == 0) Release();
}

// Sets the length at once, so no ReleaseBuffer is needed; characters beyond the old text are unset
// until the caller fills them.
char* CString::GetBufferSetLength(int length) {
  GetBuffer(length);
  if (GetData()->nRefs >= 0) {
    GetData()->nDataLength = length;
    m_pchData[length] = '\0';
  }
  return m_pchData;
}
