/*
 * Turns a comma-separated list of driver names into child items of a parent. GetDriverInfo splits
 * the list and passes each trimmed entry to one of two resolvers: the listed mode settles on a
 * single path and reports it even when the file is missing, while the other modes report the
 * candidates that exist and skip repeats. Both end in GetDriverInfoCore, which fills an item and
 * then hands its ownership to AppendChild.
 */
#include "sysutil/driver_info.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "base/app.h"
#include "base/log_sink.h"
#include "infotree/info_item.h"
#include "platform/win_kernel.h"
#include "platform/win_locale.h"
#include "res/labels.h"
#include "sysutil/version_resource.h"
#include "sysutil/windows_dir.h"

namespace {

constexpr int kLabelChars = 512;
constexpr int kTextChars = 1024;
constexpr int kPathChars = 261;

// The suffixes the search tries, in order.
const char* const kSearchSuffixes[] = {"", ".sys", ".drv", ".dll", ".exe"};

CString Label(UINT id) {
  char buffer[kLabelChars];
  // Emptied first, so the text is defined even if the load writes nothing.
  buffer[0] = '\0';
  LoadLabel(buffer, kLabelChars, id);
  return CString(buffer);
}

// Position of the first backslash that is a character of its own, or -1:
// the trail byte of a double-byte character may be 0x5C.
int FindBackslash(const CString& text) {
  for (int i = 0; i < text.GetLength(); ++i) {
    const BYTE b = static_cast<BYTE>(text[i]);
    // A lead byte that ends the text has no trail byte to skip and is tested like any other.
    if (IsDBCSLeadByte(b) && i + 1 < text.GetLength()) {
      ++i;
    } else if (b == '\\') {
      return i;
    }
  }
  return -1;
}

// Callers rule out a slash of -1 first. The upper-case copy makes their folder comparison ignore
// case, while entry keeps its spelling for the path.
CString FirstComponentUpper(const CString& entry, int slash) {
  CString first = entry.Left(slash);
  first.MakeUpper();
  return first;
}

bool IsDriveQualified(const CString& entry) { return entry.GetLength() >= 2 && entry[1] == ':'; }

// The order of the calls is the order of the children. A detail whose reading fails is left out
// and does not stop the later ones.
void AddFileChildren(CInfoItem* item, const char* path) {
  CString value;
  int year, month, day, hour, minute, second;
  if (GetFileDateTime(path, &year, &month, &day, &hour, &minute, &second)) {
    value.Format("%d/%02d/%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    item->AddChild(Label(IDS_FILE_DATE), value);
  }
  DWORD size = 0;
  if (GetFileSizeBytes(path, &size)) {
    // Unsigned: a file of 2 GiB or more has no negative size.
    value.Format("%u Byte(s)", size);
    item->AddChild(Label(IDS_SIZE), value);
  }
  DWORD link_time = 0;
  if (GetPELinkTime(path, &link_time)) {
    value.Format("%08X", link_time);
    item->AddChild("Link Date", value);
  }
  int v[4];
  if (GetFixedFileVersion(path, &v[0], &v[1], &v[2], &v[3])) {
    value.Format("%d.%d.%d.%d", v[0], v[1], v[2], v[3]);
    item->AddChild(Label(IDS_FIXED_FILE_VERSION), value);
  }
  int language = 0, code_page = 0;
  if (GetVersionTranslation(path, &language, &code_page)) {
    char native[kTextChars];
    native[0] = '\0';
    // Without a native name the numbers still show: language 1033 with code page 1252 gives
    // "(1033-1252)".
    if (GetLocaleInfoA(MAKELCID(language, SORT_DEFAULT), LOCALE_SNATIVELANGNAME, native, kTextChars) == 0) {
      native[0] = '\0';
    }
    value.Format("%s(%d-%d)", native, language, code_page);
    item->AddChild(Label(IDS_LANGUAGE), value);
  }
  if (GetFileVersionNumbers(path, &v[0], &v[1], &v[2], &v[3])) {
    value.Format("%d.%d.%d.%d", v[0], v[1], v[2], v[3]);
    item->AddChild(Label(IDS_FILE_VERSION_TEXT), value);
  }
  struct Text {
    int (*read)(const char*, char*, int);
    UINT label;  // 0: the fixed name
    const char* name;
  };
  static const Text kTexts[] = {
      {GetVersionCompanyName, IDS_COMPANY, nullptr},         {GetVersionLegalCopyright, 0, "Copyright"},
      {GetVersionProductName, IDS_PRODUCT, nullptr},         {GetVersionComments, IDS_COMMENTS, nullptr},
      {GetVersionFileDescription, IDS_DESCRIPTION, nullptr},
  };
  for (const Text& t : kTexts) {
    char text[kTextChars];
    text[0] = '\0';
    if (t.read(path, text, kTextChars)) item->AddChild(t.label != 0 ? Label(t.label) : CString(t.name), text);
  }
}

// Mode 1: one of the listed places, or the missing-file item.
void ReportListed(CInfoItem* parent, CString entry, const CString& windows) {
  // The branches below put their own separator before the entry.
  if (!entry.IsEmpty() && entry[0] == '\\') entry = entry.Mid(1);
  // An empty entry (",," in the list) names no file.
  if (entry.IsEmpty()) return;
  // Such an entry is shown as it stands, asterisk included, and no file is looked up for it.
  if (entry[0] == '*') {
    parent->AddChild(entry, CString());
    return;
  }
  // All three start alike, so a branch that sets only a leaves b and c at the Windows directory.
  CString a = windows, b = windows, c = windows;
  // What the missing-file item names: the entry as resolved, never the
  // Windows directory itself.
  CString missing = entry;
  if (entry.GetLength() > 2) {
    const int slash = FindBackslash(entry);
    if (IsDriveQualified(entry)) {
      a = entry;
      missing = a;
    } else if (slash >= 0 && FirstComponentUpper(entry, slash) == "SYSTEM") {
      a = windows + "\\" + entry;
      missing = a;
    } else {
      a = windows + "\\system\\" + entry;
      b = windows + "\\system32\\" + entry;
      c = windows + "\\system32\\drivers\\" + entry;
      missing = b;
    }
  }
  // The first hit wins, so an entry gives one item. With C:\WINDOWS, "foo.sys" is tried in system,
  // then system32\drivers, then system32, and a miss is reported under the system32 path.
  if (FileExists(a)) {
    GetDriverInfoCore(parent, a);
  } else if (FileExists(c)) {
    GetDriverInfoCore(parent, c);
  } else {
    GetDriverInfoCore(parent, FileExists(b) ? b : missing);
  }
}

// Every other mode: each existing file of the tried paths, once.
void ReportSearched(CInfoItem* parent, CString entry, const CString& windows, std::vector<CString>* found) {
  // Taken before the suffix is cut: an entry of just ".sys" is empty by the time its first
  // character is tested, hence the second emptiness check.
  const int length = entry.GetLength();
  CString upper = entry;
  upper.MakeUpper();
  // The suffix loop puts ".sys" back, so "foo.sys" is searched as "foo" with each suffix in turn.
  const int sys = upper.Find(".SYS");
  if (sys >= 0) entry = entry.Left(sys);
  if (length > 0) {
    if (!entry.IsEmpty() && entry[0] == '\\') entry = entry.Mid(1);
    const char kRoot[] = "SystemRoot\\";
    const int root = entry.Find(kRoot);
    // sizeof counts the NUL, hence the 1 taken off. "\SystemRoot\system32\drivers\foo.sys" has by
    // now lost its suffix and first backslash, and becomes "system32\drivers\foo".
    if (root >= 0) entry = entry.Mid(root + static_cast<int>(sizeof(kRoot) - 1));
  }
  char expanded[kPathChars];
  // The returned count includes the NUL, so a count equal to kPathChars still fits.
  const DWORD needed = ExpandEnvironmentStringsA(entry, expanded, kPathChars);
  // An expansion that does not fit would be cut into another name.
  if (needed == 0 || needed > static_cast<DWORD>(kPathChars)) return;
  entry = expanded;

  CString base = windows;
  if (entry.GetLength() >= 2) {
    const int slash = FindBackslash(entry);
    if (IsDriveQualified(entry)) {
      // The entry already holds its full path, so nothing may stand before it.
      base.Empty();
    } else if (slash < 0) {
      base += "\\system32\\";
    } else {
      const CString first = FirstComponentUpper(entry, slash);
      // An entry that names its system folder needs only the separator: "system32\foo" goes under
      // the Windows directory directly, while "drivers\foo" gets SYSTEM32 put in between.
      base += first == "SYSTEM32" || first == "SYSTEM" ? "\\" : "\\SYSTEM32\\";
    }
  }
  for (const char* suffix : kSearchSuffixes) {
    // For a bare "foo" these are system32\foo and system32\drivers\foo under the Windows
    // directory, with the current suffix added.
    const CString paths[] = {base + entry + suffix, base + "drivers\\" + entry + suffix};
    for (const CString& path : paths) {
      if (!FileExists(path)) continue;
      // Compared in upper case because the same file can be reached as "system32" and "SYSTEM32",
      // depending on how the entry was written.
      CString key = path;
      key.MakeUpper();
      if (std::find(found->begin(), found->end(), key) != found->end()) continue;
      GetDriverInfoCore(parent, path);
      found->push_back(key);
    }
  }
}

}  // namespace

void GetDriverInfoCore(CInfoItem* parent, CString path) {
  LogDebugF("GetDriverInfoCore %s", path.c_str());
  auto item = std::make_unique<CInfoItem>();
  if (!FileExists(path)) {
    item->SetName(path);
    item->SetValueLabel(IDS_FILE_NOT_FOUND);
    item->m_dwAttribute |= DRIVER_ITEM_MISSING;
    AppendChild(parent, std::move(item));
    LogDebug("Not Found!");
    return;
  }
  LogDebug("Found!");
  item->SetNameValue(path, CString());
  // The children must go in before the move below, which leaves item null.
  AddFileChildren(item.get(), path);
  AppendChild(parent, std::move(item));
}

void GetDriverInfo(CInfoItem* parent, CString names, int mode) {
  LogDebugF("GetDriverInfo %s", names.c_str());
  if (names.IsEmpty()) {
    parent->AddChild(IDS_NO_DRIVER_FILES, CString());
    return;
  }
  char buffer[kPathChars];
  buffer[0] = '\0';
  GetWindowsDir(buffer, kPathChars);
  const CString windows = buffer;
  // The added comma ends the last name as the others end: "a,b" becomes "a,b, " and takes two
  // passes, and the space left over holds no comma and stops the loop.
  CString rest = names + ", ";
  // Shared by the whole list, so a file reached through two entries is reported once.
  std::vector<CString> found;
  for (int comma = rest.Find(','); comma >= 0; comma = rest.Find(',')) {
    CString entry = rest.Left(comma);
    entry.Trim();
    rest = rest.Mid(comma + 1);
    if (mode == DRIVER_INFO_LISTED) {
      ReportListed(parent, entry, windows);
    } else {
      ReportSearched(parent, entry, windows, &found);
    }
  }
}
