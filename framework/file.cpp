/*
 * Two byte stores with a current position: CFile passes its calls to a Win32 handle, and CMemFile
 * works on a growing buffer. An open CFile owns its handle, and INVALID_HANDLE_VALUE marks it
 * closed. Open reports failure by its return value, whereas reading, writing and seeking on a
 * CFile throw CFileException.
 */
#include "framework/file.h"

#include <cstring>

#include "platform/win_file.h"
#include "platform/win_kernel.h"

CFile::CFile() : m_hFile(INVALID_HANDLE_VALUE) {}

CFile::~CFile() {
  if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
}

BOOL CFile::Open(const char* file_name, UINT flags, CFileException* error) {
  // An object can be reopened; the earlier handle is closed first, even if the new open then
  // fails.
  Close();
  DWORD access = (flags & modeReadWrite) ? (GENERIC_READ | GENERIC_WRITE)
                 : (flags & modeWrite)   ? GENERIC_WRITE
                                         : GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  // Without modeCreate the file must exist. With it, CREATE_ALWAYS empties an existing file, while
  // modeNoTruncate keeps its contents.
  if (flags & modeCreate) disposition = (flags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
  m_hFile = CreateFileA(file_name, access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (m_hFile == INVALID_HANDLE_VALUE) {
    if (error != nullptr) {
      // Fetched before anything else runs, since a later system call could replace the code.
      DWORD e = GetLastError();
      *error = CFileException(e == ERROR_FILE_NOT_FOUND   ? CFileException::fileNotFound
                              : e == ERROR_ACCESS_DENIED  ? CFileException::accessDenied
                              : e == ERROR_PATH_NOT_FOUND ? CFileException::badPath
                                                          : CFileException::genericException,
                              static_cast<LONG>(e), file_name);
    }
    return FALSE;
  }
  return TRUE;
}

UINT CFile::Read(void* buffer, UINT count) {
  DWORD n = 0;
  if (!ReadFile(m_hFile, buffer, count, &n, nullptr)) {
    throw CFileException(CFileException::genericException, static_cast<LONG>(GetLastError()));
  }
  // May be less than count near the end of the file, and is 0 at the end.
  return n;
}

void CFile::Write(const void* buffer, UINT count) {
  if (count == 0) return;
  DWORD n = 0;
  // A short write counts as a failure too, so a normal return means all bytes were accepted.
  if (!WriteFile(m_hFile, buffer, count, &n, nullptr) || n != count) {
    throw CFileException(CFileException::diskFull, static_cast<LONG>(GetLastError()));
  }
}

uint64_t CFile::Seek(int64_t offset, UINT from) {
  // The offset travels in two halves: 0x100000010 becomes high 1 and low 0x10. The call writes the
  // upper half of the new position back into high.
  LONG high = static_cast<LONG>(offset >> 32);
  DWORD low = SetFilePointer(m_hFile, static_cast<LONG>(offset & 0xFFFFFFFF), &high,
                             from == end       ? FILE_END
                             : from == current ? FILE_CURRENT
                                               : FILE_BEGIN);
  // 0xFFFFFFFF can also be the low half of a valid position, so only the error code settles it.
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) {
    throw CFileException(CFileException::genericException, static_cast<LONG>(GetLastError()));
  }
  return (static_cast<uint64_t>(static_cast<DWORD>(high)) << 32) | low;
}

uint64_t CFile::GetLength() const {
  DWORD high = 0;
  DWORD low = GetFileSize(m_hFile, &high);
  // The same ambiguity as in Seek, but a failure here gives 0 instead of an exception.
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return 0;
  return (static_cast<uint64_t>(high) << 32) | low;
}

void CFile::Close() {
  if (m_hFile != INVALID_HANDLE_VALUE) {
    CloseHandle(m_hFile);
    // Makes a second Close, or the destructor after it, do nothing.
    m_hFile = INVALID_HANDLE_VALUE;
  }
}

UINT CMemFile::Read(void* buffer, UINT count) {
  // A position beyond the end is possible after Seek; returning here also keeps the unsigned
  // subtraction below from wrapping.
  if (m_position >= m_data.size()) return 0;
  size_t n = m_data.size() - m_position;
  if (n > count) n = count;
  std::memcpy(buffer, m_data.data() + m_position, n);
  m_position += n;
  return static_cast<UINT>(n);
}

void CMemFile::Write(const void* buffer, UINT count) {
  if (count == 0) return;
  // Grows only when the write passes the end: size 4, position 10 and count 2 give size 12.
  // Overwriting in the middle keeps the bytes behind it.
  if (m_position + count > m_data.size()) m_data.resize(m_position + count);
  std::memcpy(m_data.data() + m_position, buffer, count);
  m_position += count;
}

uint64_t CMemFile::Seek(int64_t offset, UINT from) {
  int64_t base = from == end       ? static_cast<int64_t>(m_data.size())
                 : from == current ? static_cast<int64_t>(m_position)
                                   : 0;
  // With 10 bytes held, -4 from the end gives 6. Going past the end is allowed and leaves the size
  // alone until the next Write.
  int64_t pos = base + offset;
  if (pos < 0) throw CFileException(CFileException::badPath);
  m_position = static_cast<size_t>(pos);
  return m_position;
}
