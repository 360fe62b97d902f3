/*
 * Stores integers low byte first, whatever the machine's own byte order, and strings behind a
 * length prefix of variable size.
 */
#include "framework/archive.h"

namespace {
void PutLE(CArchive& ar, uint32_t v, int bytes) {
  BYTE b[4];
  for (int i = 0; i < bytes; ++i) b[i] = static_cast<BYTE>(v >> (8 * i));
  ar.Write(b, static_cast<UINT>(bytes));
}
}  // namespace

CArchive& CArchive::operator<<(BYTE v) {
  PutLE(*this, v, 1);
  return *this;
}
CArchive& CArchive::operator<<(WORD v) {
  PutLE(*this, v, 2);
  return *this;
}
CArchive& CArchive::operator<<(DWORD v) {
  PutLE(*this, v, 4);
  return *this;
}
CArchive& CArchive::operator<<(LONG v) {
  PutLE(*this, static_cast<uint32_t>(v), 4);
  return *this;
}

CArchive& CArchive::operator<<(const CString& s) {
  uint32_t len = static_cast<uint32_t>(s.GetLength());
  // 0xFF announces a longer form, so 254 is the last one-byte length. A length of 300 is stored as
  // FF 2C 01, and 0xFFFE already takes seven bytes.
  if (len < 255) {
    *this << static_cast<BYTE>(len);
  } else if (len < 0xFFFE) {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(len);
  } else {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(len);
  }
  Write(s.c_str(), len);
  return *this;
}
