// File objects an archive writes into: a real file (over the platform's
// file services) and a growable memory file. Failures throw
// CFileException.
#pragma once

#include <vector>

#include "framework/cstring.h"
#include "framework/object.h"

// Declares the exception types that file operations throw and two file classes behind one virtual
// interface. Code that takes a CFile can write to a platform handle or, through the CMemFile
// overrides, to a byte vector whose contents Data() hands back. Each class names itself in the
// deleting-destructor macro, because the destructors are not virtual and a delete goes through
// that slot.
class CException : public CObject {
 public:
  ~CException() = default;
  QELV_DELETING_DESTRUCTOR(CException)
};

class CFileException : public CException {
 public:
  enum Cause { none = 0, genericException, fileNotFound, badPath, accessDenied, diskFull, endOfFile };
  explicit CFileException(int cause = none, LONG os_error = -1, const char* file = nullptr)
      : m_cause(cause), m_lOsError(os_error), m_strFileName(file) {}
  QELV_DELETING_DESTRUCTOR(CFileException)
  int m_cause;
  LONG m_lOsError;
  CString m_strFileName;
};

class CFile : public CObject {
 public:
  enum OpenFlags : UINT {
    // Zero, so it cannot be tested with a bit mask: reading is the absence of the two write bits.
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareDenyNone = 0x0040,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile();
  ~CFile();
  QELV_DELETING_DESTRUCTOR(CFile)
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  virtual BOOL Open(const char* file_name, UINT flags, CFileException* error = nullptr);
  virtual UINT Read(void* buffer, UINT count);
  virtual void Write(const void* buffer, UINT count);
  virtual uint64_t Seek(int64_t offset, UINT from);
  virtual uint64_t GetLength() const;
  virtual void Flush() {}
  virtual void Close();

 protected:
  HANDLE m_hFile;
};

class CMemFile : public CFile {
 public:
  CMemFile() = default;
  ~CMemFile() = default;
  QELV_DELETING_DESTRUCTOR(CMemFile)

  BOOL Open(const char*, UINT, CFileException* = nullptr) override { return TRUE; }
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  uint64_t Seek(int64_t offset, UINT from) override;
  // The number of bytes held, whatever m_position is.
  uint64_t GetLength() const override { return m_data.size(); }
  // Keeps the bytes, so Data() still returns them after a Close.
  void Close() override {}

  // A reference to the live buffer, not a copy: a later Write can change it.
  const std::vector<BYTE>& Data() const { return m_data; }

 private:
  std::vector<BYTE> m_data;
  size_t m_position = 0;
};
