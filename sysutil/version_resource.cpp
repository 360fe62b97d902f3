/*
 * Answers questions about a file by reading two blocks of its headers directly and leaving the
 * version resource to the Windows version API. Header queries go through FileForReading and
 * ReadHeaders, which fills a Headers record. Version queries load the resource into a VersionData,
 * which first checks the executable kind with the same header reader. String table lookups need
 * the language and code page from Translation before StringText can build a key.
 * GetFileInformation combines both routes and reports each part it got as a flag bit.
 */
#include "sysutil/version_resource.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "base/log_sink.h"
#include "platform/win_file.h"
#include "platform/win_kernel.h"
#include "platform/win_version.h"

namespace {

// Bytes read at the file's start and again at its new header.
constexpr DWORD kHeaderBytes = 1024;
// Signatures are compared as little-endian numbers, so 0x5A4D is 'M' then 'Z' in file order.
constexpr DWORD kMzSignature = 0x5A4D;
constexpr DWORD kNewHeaderField = 0x3C;
constexpr DWORD kPeSignature = 0x00004550;
constexpr DWORD kNeSignature = 0x454E;
constexpr DWORD kLeSignature = 0x454C;
// Offsets from the PE signature: 4 bytes of signature and 4 into the file header make 0x08; 4
// bytes of signature, the 20-byte file header and 64 into the optional header make 0x58.
constexpr DWORD kPeLinkTimeField = 0x08;
constexpr DWORD kPeChecksumField = 0x58;

// The scan stops after 261 characters, however long the path is; exactly 260 still pass.
bool PathFits(const char* path) { return path != nullptr && strnlen(path, kMaxFilePath + 1) <= kMaxFilePath; }

// An open file, closed when it goes.
class FileForReading {
 public:
  // A refused path leaves the same INVALID_HANDLE_VALUE as a failed open, so is_open covers both.
  explicit FileForReading(const char* path)
      : handle_(PathFits(path) ? CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr)
                               : INVALID_HANDLE_VALUE) {}
  ~FileForReading() {
    if (is_open()) CloseHandle(handle_);
  }
  // A copy would close the same handle twice.
  FileForReading(const FileForReading&) = delete;
  FileForReading& operator=(const FileForReading&) = delete;

  bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Joining single bytes needs no alignment of p; the bytes 4D 5A give 0x5A4D.
DWORD Word16(const BYTE* p) { return static_cast<DWORD>(p[0] | (p[1] << 8)); }
DWORD Word32(const BYTE* p) { return Word16(p) | (Word16(p + 2) << 16); }

// What the headers tell; only bytes actually read take part.
struct Headers {
  int kind = EXE_KIND_NONE;
  bool has_checksum = false;
  bool has_link_time = false;
  DWORD checksum = 0;
  DWORD link_time = 0;
};

// Reads up to kHeaderBytes at offset. Near the end of the file count is smaller, and past it 0
// with a true result, so callers must check count before they use a field.
bool ReadAt(HANDLE file, DWORD offset, BYTE* buffer, DWORD* count) {
  // With a high half given, the low half counts as unsigned, so an offset of 2 GiB or more is not
  // taken as a negative move.
  LONG high = 0;
  *count = 0;
  // INVALID_SET_FILE_POINTER can also be the low half of a valid position, so the last error
  // decides; clearing it first keeps an older error from counting.
  SetLastError(ERROR_SUCCESS);
  if (SetFilePointer(file, static_cast<LONG>(offset), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
      GetLastError() != ERROR_SUCCESS) {
    return false;
  }
  return ReadFile(file, buffer, kHeaderBytes, count, nullptr) != FALSE;
}

// False when the file is an MZ file whose new header cannot be reached
// (the offset field not in the file, or nothing there to read).
bool ReadHeaders(HANDLE file, Headers* h) {
  BYTE buffer[kHeaderBytes];
  DWORD n = 0;
  // A file that cannot be read or is not MZ is an answer, not a failure: kind stays EXE_KIND_NONE.
  if (!ReadAt(file, 0, buffer, &n) || n < 2 || Word16(buffer) != kMzSignature) return true;
  if (n < kNewHeaderField + 4) return false;
  const DWORD offset = Word32(buffer + kNewHeaderField);
  // The buffer is reused: from here it holds the bytes at the new header and n counts those, so
  // the field offsets below start at the signature.
  if (!ReadAt(file, offset, buffer, &n) || n == 0) return false;
  // Stays the answer when the new header's signature is none of the three below.
  h->kind = EXE_KIND_DOS;
  if (n >= 4 && Word32(buffer) == kPeSignature) {
    h->kind = EXE_KIND_PE;
    // The file may end inside the header, so each field has its own check: the link time needs 12
    // bytes, the checksum 92.
    if (n >= kPeLinkTimeField + 4) {
      h->has_link_time = true;
      h->link_time = Word32(buffer + kPeLinkTimeField);
    }
    if (n >= kPeChecksumField + 4) {
      h->has_checksum = true;
      h->checksum = Word32(buffer + kPeChecksumField);
    }
  } else if (n >= 2 && Word16(buffer) == kNeSignature) {
    h->kind = EXE_KIND_NE;
  } else if (n >= 2 && Word16(buffer) == kLeSignature) {
    h->kind = EXE_KIND_LE;
  }
  return true;
}

// The headers of path, the invalid-file line logged when they are out of
// reach. False when the file cannot be opened or its header not reached.
bool ReadFileHeaders(const char* path, Headers* h, bool* unreachable) {
  *unreachable = false;
  FileForReading file(path);
  if (!file.is_open()) return false;
  if (!ReadHeaders(file.get(), h)) {
    LogDebugF("  File %s is invalid file", path);
    *unreachable = true;
    return false;
  }
  return true;
}

// The DOS time packs 5 bits of hour, 6 of minute and 5 of two-second units: 0x6C8F gives 13, 36
// and 15, that is 13:36:30. The date packs 7 bits of years since 1980, 4 of month and 5 of day.
// The outputs are written only on success.
bool ReadDateTime(HANDLE file, int* year, int* month, int* day, int* hour, int* minute, int* second) {
  FILETIME written, local;
  WORD date = 0, time = 0;
  if (!GetFileTime(file, nullptr, nullptr, &written) || !FileTimeToLocalFileTime(&written, &local) ||
      !FileTimeToDosDateTime(&local, &date, &time)) {
    return false;
  }
  *year = 1980 + (date >> 9);
  *month = (date >> 5) & 0x0F;
  *day = date & 0x1F;
  *hour = time >> 11;
  *minute = (time >> 5) & 0x3F;
  *second = 2 * (time & 0x1F);
  return true;
}

bool ReadSize(HANDLE file, DWORD* size) {
  DWORD high = 0;
  // A low half of 0xFFFFFFFF looks the same as a failure, so the last error has to be clean before
  // the call.
  SetLastError(ERROR_SUCCESS);
  const DWORD low = GetFileSize(file, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return false;
  if (high != 0) return false;  // 32 bits cannot hold it
  *size = low;
  return true;
}

// A file's version resource, read once and queried in place.
class VersionData {
 public:
  // Only executables of a kind with resources are asked.
  bool Load(const char* path) {
    // The kinds are ordered, so one comparison turns away EXE_KIND_NONE (-1) and EXE_KIND_DOS (0).
    if (GetExecutableKind(path) <= EXE_KIND_DOS) return false;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0) return false;
    block_.reset(new (std::nothrow) BYTE[size]);
    if (!block_) return false;
    if (!GetFileVersionInfoA(path, handle, size, block_.get())) {
      block_.reset();
      return false;
    }
    return true;
  }

  // This and the queries below need a Load that returned true. The result points into block_ and
  // must not outlive this object.
  const VS_FIXEDFILEINFO* Fixed() const {
    LPVOID p = nullptr;
    UINT len = 0;
    if (!VerQueryValueA(block_.get(), "\\", &p, &len) || p == nullptr || len < sizeof(VS_FIXEDFILEINFO)) {
      return nullptr;
    }
    return static_cast<const VS_FIXEDFILEINFO*>(p);
  }

  // The text under key, its length counted within what the query gave:
  // a text not terminated there ends at the query's length.
  bool Text(const char* key, const char** text, size_t* length) const {
    // The text is not copied: it points into block_ and may lack a NUL, so callers must go by the
    // length.
    LPVOID p = nullptr;
    UINT len = 0;
    if (!VerQueryValueA(block_.get(), key, &p, &len) || p == nullptr) return false;
    *text = static_cast<const char*>(p);
    *length = strnlen(*text, len);
    return true;
  }

  bool StringText(int language, int code_page, const char* name, const char** text, size_t* length) const {
    // Masking to 16 bits keeps the two numbers at eight hex digits: 1033 and 1252 with FileVersion
    // give "\StringFileInfo\040904e4\FileVersion". wsprintfA does not know the size of key; the
    // fixed part takes 25 characters, which leaves room for a name of at most 70.
    char key[96];
    wsprintfA(key, "\\StringFileInfo\\%04x%04x\\%s", language & 0xFFFF, code_page & 0xFFFF, name);
    return Text(key, text, length);
  }

  // The translation's first pair, or the first FileVersion key of the
  // probed pairs; otherwise false with 1033 and 0.
  bool Translation(int* language, int* code_page) const {
    LPVOID p = nullptr;
    UINT len = 0;
    // A pair is two 16-bit words, language first: the bytes 09 04 B0 04 give 0x0409 and 0x04B0.
    if (VerQueryValueA(block_.get(), "\\VarFileInfo\\Translation", &p, &len) && p != nullptr && len >= 4) {
      const BYTE* pair = static_cast<const BYTE*>(p);
      *language = static_cast<int>(Word16(pair));
      *code_page = static_cast<int>(Word16(pair + 2));
      return true;
    }
    *language = 0x0409;
    // Without a translation entry, US English is tried with code pages 1252, 1200 (Unicode) and 0,
    // in that order.
    for (int cp : {0x04E4, 0x04B0, 0}) {
      const char* text = nullptr;
      size_t length = 0;
      if (StringText(0x0409, cp, "FileVersion", &text, &length)) {
        *code_page = cp;
        return true;
      }
    }
    *code_page = 0;
    return false;
  }

 private:
  std::unique_ptr<BYTE[]> block_;
};

// Keeps at most capacity - 1 characters and adds the NUL: 10 characters into a capacity of 8 leave
// 7. A null buffer or a capacity below 1 is skipped.
void CopyCut(const char* text, size_t length, char* buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) return;
  const size_t n = length < static_cast<size_t>(capacity - 1) ? length : static_cast<size_t>(capacity - 1);
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

// The single-text getters all end here. TRUE means that the key exists, even when its text is
// empty or cut or the buffer is null; on FALSE the buffer is left untouched.
int ReadStringKey(const char* path, const char* name, char* buffer, int capacity) {
  VersionData data;
  int language = 0, code_page = 0;
  if (!data.Load(path) || !data.Translation(&language, &code_page)) return FALSE;
  const char* text = nullptr;
  size_t length = 0;
  if (!data.StringText(language, code_page, name, &text, &length)) return FALSE;
  CopyCut(text, length, buffer, capacity);
  return TRUE;
}

// The integer at the start of text[0, length): blanks, a sign, digits;
// held within 32 bits as the C library's conversion holds it.
int LeadingValue(const char* text, size_t length) {
  // Text with no digits after the blanks and sign, or of length 0, gives 0.
  size_t i = 0;
  while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t v = 0;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // Holding v at 2147483648, one past INT_MAX, after each digit keeps it from overflowing
    // however many follow, and still lets INT_MIN come out exactly.
    if (v > static_cast<int64_t>(INT_MAX) + 1) v = static_cast<int64_t>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

const char* FindDot(const char* text, size_t length) {
  return static_cast<const char*>(std::memchr(text, '.', length));
}

}  // namespace

int FileExists(const char* path) {
  FileForReading file(path);
  return file.is_open() ? TRUE : FALSE;
}

int PathExists(const char* path) {
  if (!PathFits(path)) return FALSE;
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE;
}

int GetFileSizeBytes(const char* path, DWORD* size) {
  *size = 0;
  FileForReading file(path);
  // ReadSize writes size only on success, so the 0 set above stands after a failure.
  return file.is_open() && ReadSize(file.get(), size) ? TRUE : FALSE;
}

int GetFileDateTime(const char* path, int* year, int* month, int* day, int* hour, int* minute, int* second) {
  *year = *month = *day = *hour = *minute = *second = 0;
  FileForReading file(path);
  if (file.is_open() && ReadDateTime(file.get(), year, month, day, hour, minute, second)) return TRUE;
  *year = *month = *day = *hour = *minute = *second = 0;
  return FALSE;
}

int GetExecutableKind(const char* path) {
  Headers h;
  bool unreachable = false;
  if (!ReadFileHeaders(path, &h, &unreachable)) return EXE_KIND_NONE;
  return h.kind;
}

int GetPEChecksum(const char* path, DWORD* checksum) {
  *checksum = 0;
  Headers h;
  bool unreachable = false;
  // ReadHeaders sets has_checksum for PE files only, so the kind needs no check of its own.
  if (!ReadFileHeaders(path, &h, &unreachable) || !h.has_checksum) return FALSE;
  *checksum = h.checksum;
  return TRUE;
}

int GetPELinkTime(const char* path, DWORD* time_stamp) {
  *time_stamp = 0;
  Headers h;
  bool unreachable = false;
  if (!ReadFileHeaders(path, &h, &unreachable) || !h.has_link_time) return FALSE;
  *time_stamp = h.link_time;
  return TRUE;
}

int GetFixedFileVersion(const char* path, int* major, int* minor, int* third, int* fourth) {
  *major = *minor = *third = *fourth = 0;
  VersionData data;
  // fixed points into data's block, so data has to live until the words are split. For example, an
  // MS of 0x0005000A gives 5 and 10.
  const VS_FIXEDFILEINFO* fixed = data.Load(path) ? data.Fixed() : nullptr;
  if (fixed == nullptr) return FALSE;
  *major = static_cast<int>(fixed->dwFileVersionMS >> 16);
  *minor = static_cast<int>(fixed->dwFileVersionMS & 0xFFFF);
  *third = static_cast<int>(fixed->dwFileVersionLS >> 16);
  *fourth = static_cast<int>(fixed->dwFileVersionLS & 0xFFFF);
  return TRUE;
}

// For "5.00.2195.1" the loop takes "5." and "00.", giving 5 and 0, and the rest "2195.1" splits
// into 2195 and 1. Fewer dots move the last number to the third place: "4.5" gives 4, 0, 5, 0.
void ParseVersionNumbers(const char* text, size_t length, int* a, int* b, int* c, int* d) {
  int* first_two[] = {a, b};
  for (int* out : first_two) {
    // The value of the text through the first dot; without a dot that
    // text is empty and the rest stays whole.
    const char* dot = FindDot(text, length);
    const size_t upto = dot != nullptr ? static_cast<size_t>(dot - text) + 1 : 0;
    *out = LeadingValue(text, upto);
    text += upto;
    length -= upto;
  }
  const char* dot = FindDot(text, length);
  if (dot == nullptr) {
    *c = LeadingValue(text, length);
    *d = 0;
    return;
  }
  // The fourth value ends at its first non-digit, so later dots and words do not matter: "0
  // (xpsp.080413-2111)" gives 0.
  const size_t upto = static_cast<size_t>(dot - text);
  *c = LeadingValue(text, upto);
  *d = LeadingValue(dot + 1, length - upto - 1);
}

// Parses the string table's text, not the fixed block, so the result can differ from
// GetFixedFileVersion's.
int GetFileVersionNumbers(const char* path, int* a, int* b, int* c, int* d) {
  *a = *b = *c = *d = 0;
  VersionData data;
  int language = 0, code_page = 0;
  if (!data.Load(path) || !data.Translation(&language, &code_page)) return FALSE;
  const char* text = nullptr;
  size_t length = 0;
  if (!data.StringText(language, code_page, "FileVersion", &text, &length)) return FALSE;
  ParseVersionNumbers(text, length, a, b, c, d);
  return TRUE;
}

int GetVersionTranslation(const char* path, int* language, int* code_page) {
  *language = 0x0409;
  *code_page = 0;
  VersionData data;
  // The defaults above serve a failed Load; a failed Translation leaves the same pair.
  if (!data.Load(path)) return FALSE;
  return data.Translation(language, code_page) ? TRUE : FALSE;
}

int GetVersionComments(const char* path, char* buffer, int capacity) {
  return ReadStringKey(path, "Comments", buffer, capacity);
}
int GetVersionFileDescription(const char* path, char* buffer, int capacity) {
  return ReadStringKey(path, "FileDescription", buffer, capacity);
}
int GetVersionCompanyName(const char* path, char* buffer, int capacity) {
  return ReadStringKey(path, "CompanyName", buffer, capacity);
}
int GetVersionProductName(const char* path, char* buffer, int capacity) {
  return ReadStringKey(path, "ProductName", buffer, capacity);
}
int GetVersionLegalCopyright(const char* path, char* buffer, int capacity) {
  return ReadStringKey(path, "LegalCopyright", buffer, capacity);
}

// Only the numeric fields are cleared. The caller must set the pointer and capacity of each text
// slot but reserved beforehand, and a buffer whose key is not found keeps its old content, so the
// flags have to be checked first.
int GetFileInformation(const char* path, FileInformation* info) {
  info->nYear = info->nMonth = info->nDay = info->nHour = info->nMinute = info->nSecond = 0;
  for (int i = 0; i < 4; ++i) info->nFileVersion[i] = info->nProductVersion[i] = 0;
  info->wLanguage = info->wCodePage = 0;
  info->dwFileSize = info->dwChecksum = info->dwLinkTime = 0;
  DWORD flags = 0;
  {
    // The enclosing block closes this handle before VersionData goes back to the file by its path.
    FileForReading file(path);
    if (file.is_open()) {
      if (ReadDateTime(file.get(), &info->nYear, &info->nMonth, &info->nDay, &info->nHour, &info->nMinute,
                       &info->nSecond)) {
        flags |= FILEINFO_DATE_TIME;
      }
      if (ReadSize(file.get(), &info->dwFileSize)) flags |= FILEINFO_SIZE;
      Headers h;
      if (!ReadHeaders(file.get(), &h)) {
        LogDebugF("  File %s is invalid file", path);
        // Date, time and size may already be in the record here, but -1 takes the place of their
        // flags.
        return -1;
      }
      if (h.kind == EXE_KIND_PE && h.has_checksum) {
        info->dwChecksum = h.checksum;
        flags |= FILEINFO_CHECKSUM;
      }
      if (h.kind == EXE_KIND_PE && h.has_link_time) {
        info->dwLinkTime = h.link_time;
        flags |= FILEINFO_LINK_TIME;
      }
    }
  }
  VersionData data;
  // A file without version data ends here with the flags gathered so far; for a plain text file
  // these are at most date and size.
  if (!data.Load(path)) return static_cast<int>(flags);
  if (const VS_FIXEDFILEINFO* fixed = data.Fixed()) {
    info->nFileVersion[0] = static_cast<int32_t>(fixed->dwFileVersionMS >> 16);
    info->nFileVersion[1] = static_cast<int32_t>(fixed->dwFileVersionMS & 0xFFFF);
    info->nFileVersion[2] = static_cast<int32_t>(fixed->dwFileVersionLS >> 16);
    info->nFileVersion[3] = static_cast<int32_t>(fixed->dwFileVersionLS & 0xFFFF);
    info->nProductVersion[0] = static_cast<int32_t>(fixed->dwProductVersionMS >> 16);
    info->nProductVersion[1] = static_cast<int32_t>(fixed->dwProductVersionMS & 0xFFFF);
    info->nProductVersion[2] = static_cast<int32_t>(fixed->dwProductVersionLS >> 16);
    info->nProductVersion[3] = static_cast<int32_t>(fixed->dwProductVersionLS & 0xFFFF);
    flags |= FILEINFO_FILE_VERSION | FILEINFO_PRODUCT_VERSION;
  }
  int language = 0, code_page = 0;
  const bool translated = data.Translation(&language, &code_page);
  // No string key can be built without a pair; fixed versions found above still count.
  if (!translated) return static_cast<int>(flags);
  info->wLanguage = static_cast<WORD>(language);
  info->wCodePage = static_cast<WORD>(code_page);
  flags |= FILEINFO_TRANSLATION;

  for (const FileInfoTextKey& k : kFileInfoTextKeys) {
    const char* text = nullptr;
    size_t length = 0;
    if (!data.StringText(language, code_page, k.name, &text, &length)) continue;
    // The slot is a pointer to member, so the table alone decides which buffer and flag belong to
    // a key.
    const FileInfoText& slot = info->*k.slot;
    CopyCut(text, length, slot.pszText, slot.nCapacity);
    // The full length is tested, so a cut text still counts. An empty one is copied as "" but sets
    // its flag only where empty_counts is true, as for FileDescription.
    if (length > 0 || k.empty_counts) flags |= k.flag;
  }
  return static_cast<int>(flags);
}
