// Binary archive over a file object. Writes go straight to the file, so
// what was written before a failure stays there; a failure throws the
// file's CFileException.
#pragma once

#include "framework/cstring.h"
#include "framework/file.h"

#if defined(__clang__) || defined(__GNUC__)
#define QELV_FOREIGN_OBJECT __attribute__((no_sanitize("vptr")))
#else
#define QELV_FOREIGN_OBJECT
#endif

class CArchive {
 public:
  enum Mode { store = 0, load = 1 };
  CArchive(CFile* file, UINT mode) : m_pFile(file), m_nMode(mode) {}
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  BOOL IsLoading() const { return (m_nMode & load) != 0; }
  BOOL IsStoring() const { return (m_nMode & load) == 0; }
  CFile* GetFile() const { return m_pFile; }

  // The file may be a host's own object: its table of slots is the
  // contract's, with no C++ type information for a type check to read.
  QELV_FOREIGN_OBJECT void Write(const void* buffer, UINT count) { m_pFile->Write(buffer, count); }
  QELV_FOREIGN_OBJECT UINT Read(void* buffer, UINT count) { return m_pFile->Read(buffer, count); }
  QELV_FOREIGN_OBJECT void Flush() { m_pFile->Flush(); }
  void Close() { Flush(); }

  // Integers little-endian.
  CArchive& operator<<(BYTE v);
  CArchive& operator<<(WORD v);
  CArchive& operator<<(DWORD v);
  CArchive& operator<<(LONG v);
  // The string form: a length of 1, 3 or 7 bytes (0xFF escapes), then
  // the bytes as held.
  CArchive& operator<<(const CString& s);

 private:
  CFile* m_pFile;
  UINT m_nMode;
};
