/*
 * Replaces $(...) tokens with directories, registry values, environment variables or INI entries,
 * one token per pass. ExpandFirstMacro picks the token by the order of the kind table, and
 * ExpandToken works out its replacement and how much of the text it uses up. ExpandMacros feeds
 * each result back in until nothing changes, so a replacement may itself hold tokens. Limits on
 * passes and length end expansions that cycle or keep growing.
 */
#include "sysutil/macro_expand.h"

#include <cstring>
#include <memory>
#include <new>

#include "platform/win_kernel.h"
#include "platform/win_profile.h"
#include "sysutil/install_path.h"
#include "sysutil/registry_key.h"
#include "sysutil/windows_dir.h"

const char kNotFoundMarker[] = "%NOTFOUND%";

namespace {

// The kinds in the order they are tried, which is also their priority.
enum class Kind {
  // ExpandToken takes each kind before kReg as a fixed token, so a new fixed kind belongs above
  // it.
  kWinDir,
  kWinSys,
  kWinTmp,
  kUnknown,
  kQelvDir,
  kQelvExecDrv,
  kCommonDocs,
  kProgramFiles,
  kReg,
  kReg2,
  kRegEx,
  kEnv,
  kIniEx,
};

struct TokenKind {
  const char* prefix;  // the whole token for the fixed kinds
  Kind kind;
};

// Priority goes by this order, not by position in the text: in "$(ENV_X)$(WINDIR)" the second
// token is expanded first.
const TokenKind kKinds[] = {
    {"$(WINDIR)", Kind::kWinDir},
    {"$(WINSYS)", Kind::kWinSys},
    {"$(WINTMP)", Kind::kWinTmp},
    {"$(UNKNOWN)", Kind::kUnknown},
    {"$(QELVDIR)", Kind::kQelvDir},
    {"$(QELVEXECDRV)", Kind::kQelvExecDrv},
    {"$(COMMONDOCS)", Kind::kCommonDocs},
    {"$(PROGRAMFILES)", Kind::kProgramFiles},
    {"$(REG_", Kind::kReg},
    {"$(REG2_", Kind::kReg2},
    {"$(REGEX_", Kind::kRegEx},
    {"$(ENV_", Kind::kEnv},
    {"$(INIEX_", Kind::kIniEx},
};

const char kShellFoldersKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char kCurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
// Passed as the default of the profile call: getting it back means the entry is missing, while an
// empty entry stays a valid empty text.
const char kIniMissing[] = "QELVEMPTY";

// What one token became.
struct Expansion {
  CString text;
  int consumed = 0;            // from the token start
  bool lookup_failed = false;  // the backslash rule applies
  bool unclosed = false;       // no ")": the text stays as it is
};

CString Cut(const CString& text) {
  return text.GetLength() > kMaxTokenExpansion ? text.Left(kMaxTokenExpansion) : text;
}

// Exact equality of bytes, which is how ExpandMacros knows that a pass changed nothing.
bool SameText(const CString& a, const CString& b) {
  return a.GetLength() == b.GetLength() && std::memcmp(a.c_str(), b.c_str(), static_cast<size_t>(a.GetLength())) == 0;
}

// A directory call's text; the empty text when it failed or did not fit.
CString DirectoryText(DWORD result, const char* buffer) {
  // When the buffer is too small, the system calls return the size they need, which is above
  // kMaxTokenExpansion; on success they return the length without the NUL.
  if (result == 0 || result > static_cast<DWORD>(kMaxTokenExpansion)) return CString();
  return CString(buffer);
}

HKEY RootKey(const CString& name) {
  if (std::strcmp(name, "HKCU") == 0) return HKEY_CURRENT_USER;
  if (std::strcmp(name, "HKCR") == 0) return HKEY_CLASSES_ROOT;
  if (std::strcmp(name, "HKU") == 0) return HKEY_USERS;
  // Also the root for "HKLM" and for names not listed above; the comparison is case-sensitive.
  return HKEY_LOCAL_MACHINE;
}

// The cut rule: every occurrence of cut taken out, keeping the piece
// between the last two occurrences and what follows the last one.
CString ApplyCut(const CString& value, const CString& cut) {
  // With ";" cut from "a;b;c", the first round gives "ab;c" and leaves "b;c", the second gives
  // "bc" and leaves "c", and the third finds nothing and returns "bc". Callers pass only a
  // non-empty cut, as an empty one would not shorten rest.
  CString result, rest = value;
  for (;;) {
    const int at = rest.Find(cut);
    if (at < 0) return result;
    result = rest.Left(at);
    CString following = rest.Mid(at + cut.GetLength());
    if (following.IsEmpty()) {
      rest.Empty();
    } else {
      result += following;
      rest = following;
    }
  }
}

// "$(REG_root_subkey_value)" and "$(REG2_root;subkey;value)": the fields
// of inner, by the clamped cutting rule.
void SplitRegFields(const CString& inner, char separator, CString* root, CString* sub_key, CString* value) {
  // Only the first two separators count, so the value name may contain one but the subkey may not.
  // With ";", "HKLM;Software;a;b" gives the value name "a;b".
  const int first = inner.Find(separator);
  *root = inner.Left(first);
  const CString rest = inner.Mid(first + 1);
  const int second = rest.Find(separator);
  *sub_key = rest.Left(second);
  *value = rest.Mid(second + 1);
}

// "SEP_a SEP b SEP c [SEP cut]" with SEP declared first ("<US>": "_").
void SplitDeclaredFields(const CString& inner, CString* a, CString* b, CString* c, CString* cut) {
  // The first underscore ends the declaration: ";_HKLM;Software;Path;bin" declares ";" and yields
  // HKLM, Software, Path and the cut "bin". An underscore cannot declare itself, hence "<US>".
  const int declared = inner.Find('_');
  CString separator = inner.Left(declared);
  if (separator == "<US>") separator = "_";
  // A separator may be longer than one character, so each step skips its whole length.
  const int step = separator.GetLength();
  CString rest = inner.Mid(declared + 1);
  int at = rest.Find(separator);
  *a = rest.Left(at);
  rest = rest.Mid(at + step);
  at = rest.Find(separator);
  *b = rest.Left(at);
  rest = rest.Mid(at + step);
  at = rest.Find(separator);
  // The fourth field is optional; without it the value is used uncut.
  if (at < 0) {
    *c = rest;
    cut->Empty();
  } else {
    *c = rest.Left(at);
    *cut = rest.Mid(at + step);
  }
  if (*cut == "<EMPTY>") cut->Empty();
}

void ExpandFixed(Kind kind, Expansion* e) {
  char buffer[kMaxTokenExpansion + 1] = {0};
  switch (kind) {
    case Kind::kWinDir:
      e->text = DirectoryText(GetWindowsDir(buffer, sizeof(buffer)), buffer);
      return;
    case Kind::kWinSys:
      e->text = DirectoryText(GetSystemDirectoryA(buffer, sizeof(buffer)), buffer);
      return;
    case Kind::kWinTmp: {
      CString folder = DirectoryText(GetTempPathA(sizeof(buffer), buffer), buffer);
      const int length = folder.GetLength();
      // GetTempPathA ends its path with a backslash. It is dropped so that "$(WINTMP)\x" does not
      // get two.
      if (length > 0 && folder[length - 1] == '\\') folder = folder.Left(length - 1);
      e->text = folder;
      return;
    }
    case Kind::kUnknown:
      return;
    case Kind::kQelvDir:
      e->text = Cut(GetInstallPath());
      return;
    case Kind::kQelvExecDrv: {
      const CString path = GetInstallPath();
      e->text = path.GetLength() >= 2 && path[1] == ':' ? Cut(path) : CString("C:");
      return;
    }
    case Kind::kCommonDocs:
    case Kind::kProgramFiles: {
      const bool docs = kind == Kind::kCommonDocs;
      CString value;
      switch (ReadRegistryText(HKEY_LOCAL_MACHINE, docs ? kShellFoldersKey : kCurrentVersionKey,
                               docs ? "Common Documents" : "ProgramFilesDir", kRegistryValueBytes, &value)) {
        case RegTextResult::kRead:
          e->text = Cut(value);
          return;
        case RegTextResult::kNoKey:
          e->text = kNotFoundMarker;
          e->lookup_failed = true;
          return;
        // A key without the value gives empty text, not the marker, yet still takes the following
        // backslash.
        case RegTextResult::kNoValue:
          e->lookup_failed = true;
          return;
      }
      return;
    }
    default:
      return;
  }
}

void ExpandRegistry(HKEY root, const CString& sub_key, const CString& value_name, const CString& cut, Expansion* e) {
  CString value;
  // With lookup_failed set, "$(REG2_HKLM;Software;Path)\bin" becomes "%NOTFOUND%bin" when the
  // value cannot be read.
  if (ReadRegistryText(root, sub_key, value_name, kRegistryValueBytes, &value) != RegTextResult::kRead) {
    e->text = kNotFoundMarker;
    e->lookup_failed = true;
    return;
  }
  // The cut rule comes before the length limit, so it sees the whole value.
  e->text = Cut(cut.IsEmpty() ? value : ApplyCut(value, cut));
}

void ExpandIni(const CString& file, const CString& section, const CString& key, const CString& cut, Expansion* e) {
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kIniEntryBytes]);
  if (buffer == nullptr) {
    e->text = kNotFoundMarker;
    return;
  }
  buffer[0] = '\0';
  GetPrivateProfileStringA(section, key, kIniMissing, buffer.get(), kIniEntryBytes, file);
  buffer[kIniEntryBytes - 1] = '\0';
  const CString entry(buffer.get());
  if (std::strcmp(entry, kIniMissing) == 0) {
    // lookup_failed stays false here, so a backslash after the token is kept.
    e->text = kNotFoundMarker;
    return;
  }
  e->text = Cut(cut.IsEmpty() ? entry : ApplyCut(entry, cut));
}

// "%names%" through the environment, cut to what an expansion holds.
CString ExpandEnvironment(const CString& names) {
  // The added signs complete a list as well: "A%\%B" becomes "%A%\%B%". Windows leaves an
  // undefined variable as it stands, with its percent signs.
  const CString source = "%" + names + "%";
  char buffer[kMaxTokenExpansion + 1] = {0};
  const DWORD needed = ExpandEnvironmentStringsA(source, buffer, sizeof(buffer));
  if (needed == 0) return CString();
  if (needed <= sizeof(buffer)) return CString(buffer);
  std::unique_ptr<char[]> whole(new (std::nothrow) char[needed]);
  if (whole == nullptr) return CString();
  const DWORD again = ExpandEnvironmentStringsA(source, whole.get(), needed);
  // The environment may have grown between the two calls, and then the text would not fit.
  if (again == 0 || again > needed) return CString();
  return Cut(CString(whole.get()));
}

// The ")" that closes an environment token: parentheses nest, and a
// double-byte character's trail byte is never taken for one. -1 when the
// token runs to the end of the text.
int FindEnvClose(const CString& text, int start) {
  const int length = text.GetLength();
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text.c_str());
  // start is at the "$", so the token's own parenthesis raises the depth to 1. In
  // "$(ENV_ProgramFiles(x86))" the first ")" lowers it from 2 to 1 and the second ends the token.
  int depth = 0;
  for (int i = start; i < length; ++i) {
    if (IsDBCSLeadByte(s[i])) {
      ++i;
      continue;
    }
    if (s[i] == '(') {
      ++depth;
    } else if (s[i] == ')' && --depth == 0) {
      return i;
    }
  }
  return -1;
}

Expansion ExpandToken(const CString& text, int start, const TokenKind& token) {
  Expansion e;
  const int prefix_length = static_cast<int>(std::strlen(token.prefix));
  if (token.kind < Kind::kReg) {
    ExpandFixed(token.kind, &e);
    e.consumed = prefix_length;
  } else if (token.kind == Kind::kEnv) {
    const int close = FindEnvClose(text, start);
    // Without a closing parenthesis an environment token takes the rest of the text, while the
    // kinds below leave the text alone.
    const int end = close < 0 ? text.GetLength() : close;
    e.text = ExpandEnvironment(text.Mid(start + prefix_length, end - start - prefix_length));
    e.consumed = (close < 0 ? end : close + 1) - start;
  } else {
    // No nesting here: the first ")" ends the token, so no field can contain one.
    const int close = text.Find(')', start);
    if (close < 0) {
      e.unclosed = true;
      return e;
    }
    const CString inner = text.Mid(start + prefix_length, close - start - prefix_length);
    e.consumed = close + 1 - start;
    CString a, b, c, cut;
    if (token.kind == Kind::kReg || token.kind == Kind::kReg2) {
      SplitRegFields(inner, token.kind == Kind::kReg ? '_' : ';', &a, &b, &c);
      ExpandRegistry(RootKey(a), b, c, CString(), &e);
    } else {
      SplitDeclaredFields(inner, &a, &b, &c, &cut);
      if (token.kind == Kind::kRegEx) {
        ExpandRegistry(RootKey(a), b, c, cut, &e);
      } else {
        ExpandIni(a, b, c, cut, &e);
      }
    }
  }
  // The backslash rule: a failed lookup takes a following backslash along.
  if (e.lookup_failed && start + e.consumed < text.GetLength() && text[start + e.consumed] == '\\') ++e.consumed;
  return e;
}

}  // namespace

CString ExpandFirstMacro(const CString& text) {
  for (const TokenKind& token : kKinds) {
    const int start = text.Find(token.prefix);
    if (start < 0) continue;
    const Expansion e = ExpandToken(text, start, token);
    // The text comes back unchanged, which also ends the passes of ExpandMacros.
    if (e.unclosed) return text;
    const CString prefix = text.Left(start);
    CString tail = text.Mid(start + e.consumed);
    // An empty replacement at the start must not leave a path rooted by accident: "$(UNKNOWN)\a"
    // becomes "a", while "x$(UNKNOWN)\a" becomes "x\a".
    if (e.text.IsEmpty() && prefix.IsEmpty() && !tail.IsEmpty() && tail[0] == '\\') tail = tail.Mid(1);
    return prefix + e.text + tail;
  }
  return text;
}

CString ExpandMacros(const CString& text) {
  CString current = text;
  for (int pass = 0; pass < kMaxExpandPasses; ++pass) {
    CString next = ExpandFirstMacro(current);
    if (SameText(next, current)) return next;
    // A pass that grows the text past the limit is discarded; one that shortens a text still above
    // it is kept.
    if (next.GetLength() > kMaxExpandedText && next.GetLength() > current.GetLength()) return current;
    current = next;
  }
  // Reached when the passes run out, as with a value that expands to its own token plus other
  // text.
  return current;
}
