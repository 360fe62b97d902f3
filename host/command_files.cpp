/*
 * Reads the information record of each path and prints all of them as text blocks or one JSON
 * array. FilesMain reuses a single Record, so each file is rendered before the next one is read.
 * The flags returned by GetFileInformation decide which fields are shown; a value without its flag
 * is left out rather than printed. Paths that cannot be opened are collected, do not stop the
 * others, and are reported on standard error after the output.
 */
#include "host/command_files.h"

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/command_args.h"
#include "platform/codepage.h"
#include "platform/win_file.h"
#include "platform/win_kernel.h"
#include "sysutil/version_resource.h"

namespace qelv::host {
namespace {

// A version text fits: a version resource is at most 64 KiB.
constexpr int kTextCapacity = 65536;

// The default covers EXE_KIND_NONE and any value not listed.
const char* KindName(int kind) {
  switch (kind) {
    case EXE_KIND_DOS:
      return "DOS executable";
    case EXE_KIND_NE:
      return "16-bit Windows executable (NE)";
    case EXE_KIND_LE:
      return "linear executable (LE)";
    case EXE_KIND_PE:
      return "Win32 executable (PE)";
    default:
      return "not an executable";
  }
}

// The record with its own text buffers, reused from file to file.
class Record {
 public:
  // One buffer for each of the twelve text slots. The record keeps raw pointers into them, so the
  // buffers must not be resized after construction.
  Record() : buffers_(12, std::vector<char>(kTextCapacity)) {
    // The order here only pairs a slot with a buffer; the output finds its texts through
    // kFileInfoTextKeys.
    FileInfoText* slots[] = {&info_.comments,        &info_.companyName,     &info_.productName,
                             &info_.legalCopyright,  &info_.fileDescription, &info_.internalName,
                             &info_.legalTrademarks, &info_.reserved,        &info_.privateBuild,
                             &info_.specialBuild,    &info_.fileVersion,     &info_.productVersion};
    for (size_t i = 0; i < 12; ++i) *slots[i] = FileInfoText{buffers_[i].data(), kTextCapacity};
  }
  // The same record for every file: take what is needed from it before the next GetFileInformation
  // call.
  FileInformation* get() { return &info_; }

 private:
  std::vector<std::vector<char>> buffers_;
  FileInformation info_{};
};

// What the module is handed: a POSIX absolute path as it is, anything
// else (Windows paths, relative paths) in the module's code page.
std::string ModulePath(const std::string& arg) { return !arg.empty() && arg[0] == '/' ? arg : Utf8ToCp932(arg); }

// Why a path that could not be opened was not, in a few words.
std::string WhyNotOpened(const std::string& path) {
  // The tests run from the most specific reason to the least: length, existence, directory, and
  // what remains is a file that is there but does not open.
  if (path.size() > static_cast<size_t>(kMaxFilePath)) return "path longer than 260 characters";
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return "not found";
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "a directory";
  return "cannot be opened for reading";
}

// What is known of one path beside the record. The defaults describe a file about which nothing
// was learned.
struct Result {
  std::string path;  // as given
  int flags = 0;
  int kind = EXE_KIND_NONE;
  std::string error;  // why it could not be opened
};

std::string DateText(const FileInformation& f) {
  char text[40];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", f.nYear, f.nMonth, f.nDay, f.nHour, f.nMinute,
                f.nSecond);
  return text;
}

// -1 has every bit set, so without the first test a failed result would seem to have every field.
bool Has(int flags, DWORD flag) { return flags != -1 && (static_cast<DWORD>(flags) & flag) != 0; }

// The path, flags and kind are put in for every file, with flags as the raw number, -1 included;
// the other keys appear only when their flag is set.
nlohmann::ordered_json ToJsonObject(const Result& r, const FileInformation& f) {
  nlohmann::ordered_json o;
  o["path"] = r.path;
  o["flags"] = r.flags;
  o["kind"] = r.kind;
  if (Has(r.flags, FILEINFO_SIZE)) o["size"] = f.dwFileSize;
  if (Has(r.flags, FILEINFO_DATE_TIME)) o["date"] = DateText(f);
  if (Has(r.flags, FILEINFO_CHECKSUM)) o["checksum"] = f.dwChecksum;
  if (Has(r.flags, FILEINFO_LINK_TIME)) o["link_time"] = f.dwLinkTime;
  if (Has(r.flags, FILEINFO_FILE_VERSION)) {
    o["file_version"] = {f.nFileVersion[0], f.nFileVersion[1], f.nFileVersion[2], f.nFileVersion[3]};
  }
  if (Has(r.flags, FILEINFO_PRODUCT_VERSION)) {
    o["product_version"] = {f.nProductVersion[0], f.nProductVersion[1], f.nProductVersion[2], f.nProductVersion[3]};
  }
  if (Has(r.flags, FILEINFO_TRANSLATION)) {
    o["language"] = f.wLanguage;
    o["code_page"] = f.wCodePage;
  }
  // Gathered in its own object and attached below only when the translation flag is set; it may
  // then be empty.
  nlohmann::ordered_json texts = nlohmann::ordered_json::object();
  for (const FileInfoTextKey& k : kFileInfoTextKeys) {
    // Each table entry ties a flag and a name to a member pointer, so one loop serves all the
    // texts. They are converted from code page 932, as JSON needs UTF-8.
    if (Has(r.flags, k.flag)) texts[k.name] = Cp932ToUtf8((f.*k.slot).pszText);
  }
  if (Has(r.flags, FILEINFO_TRANSLATION)) o["texts"] = texts;
  return o;
}

// Leaves early twice: after the reason when the file could not be opened, and after the kind when
// flags is -1. The lines below can therefore rely on real flags.
std::string ToTextBlock(const Result& r, const FileInformation& f) {
  std::string out = r.path + "\n";
  char line[160];
  auto add = [&out](const std::string& name, const std::string& value) { out += "  " + name + ": " + value + "\n"; };
  if (!r.error.empty()) {
    add("error", r.error);
    return out;
  }
  std::snprintf(line, sizeof(line), "%d, %s", r.kind, KindName(r.kind));
  add("kind", line);
  if (r.flags == -1) {
    add("error", "the new header is out of reach (an invalid file)");
    return out;
  }
  // Padded to at least five hexadecimal digits: 31 prints as 0x0001F.
  std::snprintf(line, sizeof(line), "0x%05X", static_cast<unsigned>(r.flags));
  add("flags", line);
  // The size is the one field whose absence is spelled out, since the cases with no record have
  // already returned.
  if (Has(r.flags, FILEINFO_SIZE)) {
    add("size", std::to_string(f.dwFileSize) + " bytes");
  } else {
    add("size", "not held in 32 bits (4 GiB or more)");
  }
  if (Has(r.flags, FILEINFO_DATE_TIME)) add("date", DateText(f));
  if (Has(r.flags, FILEINFO_CHECKSUM)) {
    std::snprintf(line, sizeof(line), "0x%08X", f.dwChecksum);
    add("checksum", line);
  }
  if (Has(r.flags, FILEINFO_LINK_TIME)) {
    std::snprintf(line, sizeof(line), "0x%08X", f.dwLinkTime);
    add("link time", line);
  }
  if (Has(r.flags, FILEINFO_FILE_VERSION)) {
    std::snprintf(line, sizeof(line), "%d.%d.%d.%d", f.nFileVersion[0], f.nFileVersion[1], f.nFileVersion[2],
                  f.nFileVersion[3]);
    add("file version", line);
  }
  if (Has(r.flags, FILEINFO_PRODUCT_VERSION)) {
    std::snprintf(line, sizeof(line), "%d.%d.%d.%d", f.nProductVersion[0], f.nProductVersion[1], f.nProductVersion[2],
                  f.nProductVersion[3]);
    add("product version", line);
  }
  if (Has(r.flags, FILEINFO_TRANSLATION)) {
    // Shows the language in decimal and hexadecimal: 1041 prints as 1041 (0x0411).
    std::snprintf(line, sizeof(line), "%u (0x%04X), code page %u", f.wLanguage, f.wLanguage, f.wCodePage);
    add("language", line);
  }
  for (const FileInfoTextKey& k : kFileInfoTextKeys) {
    if (Has(r.flags, k.flag)) add(k.name, Cp932ToUtf8((f.*k.slot).pszText));
  }
  return out;
}

}  // namespace

int FilesMain(int argc, char** argv) {
  CLI::App app{
      "The file-information record of each file: size, date, executable kind, PE checksum and link "
      "time, version numbers, language and the version texts."};
  std::vector<std::string> paths;
  std::string format = "text";
  app.add_option("PATH", paths, "a file: a POSIX path, or a Windows path (C: as QELV_DRIVE_C maps it, Z: is /)")
      ->required();
  app.add_option("--format", format, "text (default) or json")->type_name("text|json");
  if (int status = ParseCommandArgs(app, argc, argv); status >= 0) return status;
  if (!CommandOneOf(argv[0], "--format", format, {"text", "json"})) return 2;

  Record record;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  std::string text;
  std::vector<std::string> failures;
  for (const std::string& arg : paths) {
    Result r;
    r.path = arg;
    const std::string path = ModulePath(arg);
    r.flags = GetFileInformation(path.c_str(), record.get());
    r.kind = GetExecutableKind(path.c_str());
    // Flags of 0 alone are not taken as a failure: the file must also fail the existence check
    // before a reason is looked up.
    if (r.flags == 0 && !FileExists(path.c_str())) {
      r.error = WhyNotOpened(path);
      failures.push_back(arg + ": " + r.error);
    }
    if (format == "json") {
      list.push_back(ToJsonObject(r, *record.get()));
    } else {
      text += ToTextBlock(r, *record.get());
    }
  }
  if (format == "json") text = CommandJson(list);
  // The results go out before the failure lines. If they cannot be written, the command ends with
  // that message alone.
  if (!CommandWrite(text)) return 1;
  // CommandFail's own status is ignored here; the return below gives 1 if even one path failed.
  for (const std::string& f : failures) CommandFail(f);
  return failures.empty() ? 0 : 1;
}

}  // namespace qelv::host
