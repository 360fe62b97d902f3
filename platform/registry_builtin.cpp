#include "platform/registry_builtin.h"

#include <cstdio>
#include <string>

#include "platform/win_registry.h"

namespace qelv::registry {
namespace {

std::string Sz(const std::string& text) { return text + std::string(1, '\0'); }

std::string Dword(uint32_t v) {
  std::string d(4, '\0');
  for (int i = 0; i < 4; ++i) d[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return d;
}

void AppendRegister(std::string* out, uint32_t r) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((r >> (8 * i)) & 0xFF));
}

// Text of a register block up to its first zero byte.
std::string CutAtZero(const std::string& s) { return s.substr(0, s.find('\0')); }

// Windows numbers a processor by its display family and model: the
// extended fields count for family 15 (and the model's also for family 6).
std::string Identifier(const ProcessorFacts& f) {
  unsigned family, model = 0, stepping = 0;
  if (f.probe == kProbeCpuid) {
    uint32_t eax = f.leaf1.eax;
    family = (eax >> 8) & 0xF;
    model = (eax >> 4) & 0xF;
    stepping = eax & 0xF;
    if (family == 0xF) family += (eax >> 20) & 0xFF;
    if (family == 0x6 || family >= 0xF) model += ((eax >> 16) & 0xF) << 4;
  } else {
    family = f.probe == kProbeNoAlignmentCheck ? 3 : 4;
  }
  char buf[96];
  std::snprintf(buf, sizeof buf, "x86 Family %u Model %u Stepping %u", family, model, stepping);
  return buf;
}

// At most this many CentralProcessor keys, whatever a dump claims.
constexpr unsigned kMaxProcessorKeys = 1024;

void AddProcessorKeys(RegistryTree* tree, const ProcessorFacts& f) {
  std::string vendor, brand;
  bool has_brand = false;
  if (f.probe == kProbeCpuid) {
    AppendRegister(&vendor, f.leaf0.ebx);
    AppendRegister(&vendor, f.leaf0.edx);
    AppendRegister(&vendor, f.leaf0.ecx);
    vendor = CutAtZero(vendor);
    if (f.ext0.eax >= 0x80000004u) {
      has_brand = true;
      for (const CpuidRegs& r : f.brand) {
        AppendRegister(&brand, r.eax);
        AppendRegister(&brand, r.ebx);
        AppendRegister(&brand, r.ecx);
        AppendRegister(&brand, r.edx);
      }
      brand = CutAtZero(brand);
      size_t first = brand.find_first_not_of(' ');
      brand.erase(0, first == std::string::npos ? brand.size() : first);
    }
  }
  unsigned count = f.count == 0 ? 1 : (f.count > kMaxProcessorKeys ? kMaxProcessorKeys : f.count);
  std::string identifier = Identifier(f);
  for (unsigned n = 0; n < count; ++n) {
    RegistryTree::Key* key = tree->Create(
        RegRoot::kLocalMachine, {"HARDWARE", "DESCRIPTION", "System", "CentralProcessor", std::to_string(n)}, nullptr);
    if (f.mhz != 0) tree->SetValue(key, "~MHz", REG_DWORD, Dword(f.mhz));
    tree->SetValue(key, "Identifier", REG_SZ, Sz(identifier));
    if (has_brand) tree->SetValue(key, "ProcessorNameString", REG_SZ, Sz(brand));
    if (f.probe == kProbeCpuid) tree->SetValue(key, "VendorIdentifier", REG_SZ, Sz(vendor));
  }
}

void SetSz(RegistryTree* tree, RegRoot root, const std::string& path, const char* name, const char* text) {
  std::vector<std::string> parts = SplitKeyPath(path);
  tree->SetValue(tree->Create(root, parts, nullptr), name, REG_SZ, Sz(text));
}

// The keys of a default Windows 10 Pro installation (NT 10.0, build
// 19045) used by one user named "user".
void AddSystemKeys(RegistryTree* tree) {
  const RegRoot lm = RegRoot::kLocalMachine;
  const char* options = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
  SetSz(tree, lm, options, "ProductType", "WinNT");
  tree->SetValue(tree->Create(lm, SplitKeyPath(options), nullptr), "ProductSuite", REG_MULTI_SZ, std::string(1, '\0'));

  const char* cv = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  SetSz(tree, lm, cv, "ProgramFilesDir", "C:\\Program Files");
  SetSz(tree, lm, cv, "CommonFilesDir", "C:\\Program Files\\Common Files");

  const char* nt = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  SetSz(tree, lm, nt, "CurrentVersion", "6.3");
  SetSz(tree, lm, nt, "CurrentBuild", "19045");
  SetSz(tree, lm, nt, "CurrentBuildNumber", "19045");
  RegistryTree::Key* ntkey = tree->Create(lm, SplitKeyPath(nt), nullptr);
  tree->SetValue(ntkey, "CurrentMajorVersionNumber", REG_DWORD, Dword(10));
  tree->SetValue(ntkey, "CurrentMinorVersionNumber", REG_DWORD, Dword(0));
  SetSz(tree, lm, nt, "ProductName", "Windows 10 Pro");
  SetSz(tree, lm, nt, "EditionID", "Professional");
  SetSz(tree, lm, nt, "InstallationType", "Client");
  SetSz(tree, lm, nt, "SystemRoot", "C:\\WINDOWS");
  SetSz(tree, lm, nt, "PathName", "C:\\WINDOWS");

  static const char* const kCommon[][2] = {
      {"Common AppData", "C:\\ProgramData"},
      {"Common Desktop", "C:\\Users\\Public\\Desktop"},
      {"Common Documents", "C:\\Users\\Public\\Documents"},
      {"Common Programs", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
      {"Common Start Menu", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu"},
      {"Common Startup", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
      {"Common Templates", "C:\\ProgramData\\Microsoft\\Windows\\Templates"},
      {"CommonMusic", "C:\\Users\\Public\\Music"},
      {"CommonPictures", "C:\\Users\\Public\\Pictures"},
      {"CommonVideo", "C:\\Users\\Public\\Videos"},
  };
  for (const auto& v : kCommon) {
    SetSz(tree, lm, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", v[0], v[1]);
  }

  static const char* const kUser[][2] = {
      {"AppData", "C:\\Users\\user\\AppData\\Roaming"},
      {"Cache", "C:\\Users\\user\\AppData\\Local\\Microsoft\\Windows\\INetCache"},
      {"Cookies", "C:\\Users\\user\\AppData\\Local\\Microsoft\\Windows\\INetCookies"},
      {"Desktop", "C:\\Users\\user\\Desktop"},
      {"Favorites", "C:\\Users\\user\\Favorites"},
      {"Fonts", "C:\\WINDOWS\\Fonts"},
      {"History", "C:\\Users\\user\\AppData\\Local\\Microsoft\\Windows\\History"},
      {"Local AppData", "C:\\Users\\user\\AppData\\Local"},
      {"My Music", "C:\\Users\\user\\Music"},
      {"My Pictures", "C:\\Users\\user\\Pictures"},
      {"My Video", "C:\\Users\\user\\Videos"},
      {"NetHood", "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Network Shortcuts"},
      {"Personal", "C:\\Users\\user\\Documents"},
      {"PrintHood", "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Printer Shortcuts"},
      {"Programs", "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
      {"Recent", "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Recent"},
      {"SendTo", "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\SendTo"},
      {"Start Menu", "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu"},
      {"Startup", "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
      {"Templates", "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Templates"},
      {"{374DE290-123F-4565-9164-39C4925E467B}", "C:\\Users\\user\\Downloads"},
  };
  for (const auto& v : kUser) {
    SetSz(tree, RegRoot::kCurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", v[0],
          v[1]);
  }
}

}  // namespace

ProcessorFacts ReadProcessorFacts() {
  Processor& p = ActiveProcessor();
  ProcessorFacts f;
  f.probe = p.ProbeFlags();
  f.count = p.LogicalProcessorCount();
  f.mhz = p.NominalClockMhz();
  if (f.probe == kProbeCpuid) {
    f.leaf0 = p.Cpuid(0);
    if (f.leaf0.eax >= 1) f.leaf1 = p.Cpuid(1);
    f.ext0 = p.Cpuid(0x80000000u);
    if (f.ext0.eax >= 0x80000004u) {
      for (uint32_t i = 0; i < 3; ++i) f.brand[i] = p.Cpuid(0x80000002u + i);
    }
  }
  return f;
}

void AddBuiltinKeys(RegistryTree* tree, const ProcessorFacts& facts) {
  AddProcessorKeys(tree, facts);
  AddSystemKeys(tree);
}

}  // namespace qelv::registry
