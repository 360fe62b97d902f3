// What can be learned about one file on disk without loading it: whether
// it exists, its size and last-write time, its executable kind, two PE
// header fields and the contents of its version resource. Each function
// opens and closes the file by itself; true is 1 and false 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"

// Longest path the readers take; a longer one is refused, never cut.
constexpr int kMaxFilePath = 260;

// Executable kinds of GetExecutableKind.
enum : int {
  EXE_KIND_NONE = -1,  // not opened, no "MZ", or the new header out of reach
  EXE_KIND_DOS = 0,
  EXE_KIND_NE = 1,
  EXE_KIND_LE = 2,
  EXE_KIND_PE = 3,
};

// Result flags of GetFileInformation: a bit is set when that part was obtained.
enum : DWORD {
  FILEINFO_DATE_TIME = 0x00001,
  FILEINFO_FILE_VERSION = 0x00002,
  FILEINFO_PRODUCT_VERSION = 0x00004,
  FILEINFO_FILE_VERSION_TEXT = 0x00008,
  FILEINFO_PRODUCT_VERSION_TEXT = 0x00010,
  FILEINFO_TRANSLATION = 0x00020,
  FILEINFO_SIZE = 0x00040,
  FILEINFO_CHECKSUM = 0x00080,
  FILEINFO_LINK_TIME = 0x00100,
  FILEINFO_COMMENTS = 0x00200,
  FILEINFO_COMPANY_NAME = 0x00400,
  FILEINFO_PRODUCT_NAME = 0x00800,
  FILEINFO_LEGAL_COPYRIGHT = 0x01000,
  FILEINFO_FILE_DESCRIPTION = 0x02000,  // set also for an empty text
  FILEINFO_INTERNAL_NAME = 0x04000,
  FILEINFO_LEGAL_TRADEMARKS = 0x08000,
  FILEINFO_PRIVATE_BUILD = 0x10000,
  FILEINFO_SPECIAL_BUILD = 0x20000,
};

// A caller's text buffer and its capacity in characters (with the NUL).
struct FileInfoText {
  char* pszText;
  int nCapacity;
};

// The record GetFileInformation fills; the caller owns it and every buffer.
struct FileInformation {
  int32_t nYear, nMonth, nDay, nHour, nMinute, nSecond;  // last write, local time
  int32_t nFileVersion[4];                               // high, low word of MS; high, low word of LS
  int32_t nProductVersion[4];
  WORD wLanguage;
  WORD wCodePage;
  DWORD dwFileSize;  // low 32 bits
  DWORD dwChecksum;
  DWORD dwLinkTime;  // seconds since 1970-01-01 UTC
  FileInfoText comments;
  FileInfoText companyName;
  FileInfoText productName;
  FileInfoText legalCopyright;
  FileInfoText fileDescription;
  FileInfoText internalName;
  FileInfoText legalTrademarks;
  FileInfoText reserved;  // neither read nor written
  FileInfoText privateBuild;
  FileInfoText specialBuild;
  FileInfoText fileVersion;
  FileInfoText productVersion;
};

// The record's layout is the one of the 32-bit library.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#if defined(__i386__)
static_assert(sizeof(FileInfoText) == 8, "a text slot is a pointer and a capacity");
static_assert(offsetof(FileInformation, comments) == 72, "texts follow the 18 numeric words");
static_assert(sizeof(FileInformation) == 168, "the record is 168 bytes on 32-bit x86");
#endif
static_assert(offsetof(FileInformation, nFileVersion) == 24, "versions follow the six date words");
static_assert(offsetof(FileInformation, nProductVersion) == 40, "product version follows the file version");
static_assert(offsetof(FileInformation, wLanguage) == 56, "language follows both versions");
static_assert(offsetof(FileInformation, wCodePage) == 58, "code page is the second half word");
static_assert(offsetof(FileInformation, dwFileSize) == 60, "size follows language and code page");
static_assert(offsetof(FileInformation, dwChecksum) == 64, "checksum follows the size");
static_assert(offsetof(FileInformation, dwLinkTime) == 68, "link time follows the checksum");
static_assert(offsetof(FileInformation, comments) % alignof(void*) == 0, "texts start aligned");
static_assert(offsetof(FileInformation, productVersion) ==
                  offsetof(FileInformation, comments) + 11 * sizeof(FileInfoText),
              "twelve text slots in order");
#pragma GCC diagnostic pop

// The version texts of the record in the order GetFileInformation reads
// them: the string-table key, the slot it fills and the flag it sets.
struct FileInfoTextKey {
  const char* name;
  FileInfoText FileInformation::*slot;
  DWORD flag;
  bool empty_counts;  // an empty text sets the flag too
};
inline constexpr FileInfoTextKey kFileInfoTextKeys[] = {
    {"Comments", &FileInformation::comments, FILEINFO_COMMENTS, false},
    {"CompanyName", &FileInformation::companyName, FILEINFO_COMPANY_NAME, false},
    {"FileDescription", &FileInformation::fileDescription, FILEINFO_FILE_DESCRIPTION, true},
    {"InternalName", &FileInformation::internalName, FILEINFO_INTERNAL_NAME, false},
    {"LegalCopyright", &FileInformation::legalCopyright, FILEINFO_LEGAL_COPYRIGHT, false},
    {"LegalTrademarks", &FileInformation::legalTrademarks, FILEINFO_LEGAL_TRADEMARKS, false},
    {"ProductName", &FileInformation::productName, FILEINFO_PRODUCT_NAME, false},
    {"PrivateBuild", &FileInformation::privateBuild, FILEINFO_PRIVATE_BUILD, false},
    {"SpecialBuild", &FileInformation::specialBuild, FILEINFO_SPECIAL_BUILD, false},
    {"FileVersion", &FileInformation::fileVersion, FILEINFO_FILE_VERSION_TEXT, false},
    {"ProductVersion", &FileInformation::productVersion, FILEINFO_PRODUCT_VERSION_TEXT, false},
};

// True when the file can be opened for reading (so false for a directory).
int FileExists(const char* path);
// True when the attributes can be read: files and directories.
int PathExists(const char* path);
// Low 32 bits of the size; false when the file cannot be opened or is
// 4 GiB or larger, where those bits are not its size.
int GetFileSizeBytes(const char* path, DWORD* size);
// Last-write time in local time, seconds in the DOS format's two-second
// steps. False, all outputs 0, when it cannot be read.
int GetFileDateTime(const char* path, int* year, int* month, int* day, int* hour, int* minute, int* second);
// EXE_KIND_*.
int GetExecutableKind(const char* path);
// The optional header's CheckSum and the file header's TimeDateStamp; true
// for a PE file whose header holds the field.
int GetPEChecksum(const char* path, DWORD* checksum);
int GetPELinkTime(const char* path, DWORD* time_stamp);
// The fixed file version; all outputs 0 when not found.
int GetFixedFileVersion(const char* path, int* major, int* minor, int* third, int* fourth);
// Four numbers cut at the dots of the FileVersion text; all 0 when not found.
int GetFileVersionNumbers(const char* path, int* a, int* b, int* c, int* d);
// The language and code page of the string table keys.
int GetVersionTranslation(const char* path, int* language, int* code_page);
// One text of the string table, cut to the capacity; true when the key exists.
int GetVersionComments(const char* path, char* buffer, int capacity);
int GetVersionFileDescription(const char* path, char* buffer, int capacity);
int GetVersionCompanyName(const char* path, char* buffer, int capacity);
int GetVersionProductName(const char* path, char* buffer, int capacity);
int GetVersionLegalCopyright(const char* path, char* buffer, int capacity);
// Fills the record; the FILEINFO_* flags of what was obtained, 0 when the
// file cannot be opened, -1 when its new header is out of reach.
int GetFileInformation(const char* path, FileInformation* info);

// The four numbers of a version text ("5.00.2195.1", "4.00.950",
// "6.0.2600.0 (xpsp.080413-2111)"), read only within its length.
void ParseVersionNumbers(const char* text, size_t length, int* a, int* b, int* c, int* d);
