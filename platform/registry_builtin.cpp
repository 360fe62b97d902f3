/*
 * Writes the starting keys of the emulated registry into a tree that the caller supplies.
 * ReadProcessorFacts first takes a snapshot of the active processor; AddBuiltinKeys then turns
 * that snapshot, a Windows identity and an install path into values. Values are stored as raw
 * bytes, so text passes through Sz and numbers through Dword on the way in. KeyCache keeps a
 * pointer to the key last written, which is why each cache lives only within one function that
 * adds keys and removes none.
 */
#include "platform/registry_builtin.h"

#include <cstdio>
#include <string>

#include "platform/win_osversion.h"
#include "platform/win_registry.h"
#include "platform/windows_path.h"

namespace qelv::registry {
namespace {

// The terminating zero is part of the stored data, so "Client" takes 7 bytes. It is added as a
// counted string because appending "\0" as a C string would add nothing.
std::string Sz(const std::string& text) { return text + std::string(1, '\0'); }

// Four bytes, lowest first, as REG_DWORD data is laid out: 3000 (0xBB8) becomes B8 0B 00 00.
std::string Dword(uint32_t v) {
  std::string d(4, '\0');
  for (int i = 0; i < 4; ++i) d[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return d;
}

// Lowest byte first, which puts text held in a register in reading order: 0x64636261 appends
// "abcd".
void AppendRegister(std::string* out, uint32_t r) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((r >> (8 * i)) & 0xFF));
}

// Text of a register block up to its first zero byte.
std::string CutAtZero(const std::string& s) { return s.substr(0, s.find('\0')); }

// Windows numbers a processor by its display family and model: the
// extended fields count for family 15 (and the model's also for family 6).
std::string Identifier(const ProcessorFacts& f) {
  // For eax 0x000906EA the base fields are family 6, model 14 and stepping 10. The extended model
  // 9 counts for family 6 and adds 9 * 16, so the text is "x86 Family 6 Model 158 Stepping 10".
  unsigned family, model = 0, stepping = 0;
  if (f.probe == kProbeCpuid) {
    uint32_t eax = f.leaf1.eax;
    family = (eax >> 8) & 0xF;
    model = (eax >> 4) & 0xF;
    stepping = eax & 0xF;
    // The extended family is added, not shifted in: 0x00800F11 gives 15 + 8 = family 23, model 1,
    // stepping 1.
    if (family == 0xF) family += (eax >> 20) & 0xFF;
    // Family has been widened by now, so every family of 15 and up must pass here, not just 15
    // itself.
    if (family == 0x6 || family >= 0xF) model += ((eax >> 16) & 0xF) << 4;
  } else {
    // Without CPUID only the family is told apart, and model and stepping stay 0, as in "x86
    // Family 4 Model 0 Stepping 0".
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
    // CPUID leaf 0 spreads the vendor's twelve letters over ebx, edx and ecx in that order; taking
    // ecx second would scramble the name.
    AppendRegister(&vendor, f.leaf0.ebx);
    AppendRegister(&vendor, f.leaf0.edx);
    AppendRegister(&vendor, f.leaf0.ecx);
    vendor = CutAtZero(vendor);
    // The same test by which ReadProcessorFacts decides to read f.brand. The two must stay alike,
    // or a brand that was not read would be written.
    if (f.ext0.eax >= 0x80000004u) {
      has_brand = true;
      for (const CpuidRegs& r : f.brand) {
        AppendRegister(&brand, r.eax);
        AppendRegister(&brand, r.ebx);
        AppendRegister(&brand, r.ecx);
        AppendRegister(&brand, r.edx);
      }
      brand = CutAtZero(brand);
      // Leading spaces are padding and are cut. A brand of nothing but spaces becomes empty, and
      // its value is still written because has_brand is set.
      size_t first = brand.find_first_not_of(' ');
      brand.erase(0, first == std::string::npos ? brand.size() : first);
    }
  }
  // A count of 0 still gives the key "0", and a count of 5000 is cut to 1024.
  unsigned count = f.count == 0 ? 1 : (f.count > kMaxProcessorKeys ? kMaxProcessorKeys : f.count);
  const std::string identifier = Sz(Identifier(f));
  const std::string mhz = Dword(f.mhz);
  // The terminating zeros go on only after the trimming above, since CutAtZero would take them off
  // again.
  brand = Sz(brand);
  vendor = Sz(vendor);
  // The parent once; each processor's key below it.
  const std::vector<std::string> parent = {"HARDWARE", "DESCRIPTION", "System", "CentralProcessor"};
  // Keeping the parent's pointer saves walking the whole path again for each of up to 1024
  // processors.
  RegistryTree::Key* processors = tree->Create(RegRoot::kLocalMachine, parent, nullptr);
  for (unsigned n = 0; n < count; ++n) {
    RegistryTree::Key* key = tree->CreateSubkey(processors, std::to_string(n), nullptr);
    // A clock of 0 means it was not asked for or is not known, so the value is left out instead of
    // showing 0.
    if (f.mhz != 0) tree->SetValue(key, "~MHz", REG_DWORD, mhz);
    tree->SetValue(key, "Identifier", REG_SZ, identifier);
    if (has_brand) tree->SetValue(key, "ProcessorNameString", REG_SZ, brand);
    if (f.probe == kProbeCpuid) tree->SetValue(key, "VendorIdentifier", REG_SZ, vendor);
  }
}

// The key of a path, made once for all the values written to it.
class KeyCache {
 public:
  explicit KeyCache(RegistryTree* tree) : tree_(tree) {}
  // Remembers one key only, so a run of writes to one path walks it once, and switching between
  // paths costs a walk each time. The pointer belongs to the tree and must not be used after that
  // key is removed or the tree is cleared.
  RegistryTree::Key* Get(RegRoot root, const char* path) {
    // Compares the text of the path and not its address, so equal literals in different places
    // match.
    if (key_ == nullptr || root != root_ || path_ != path) {
      key_ = tree_->Create(root, SplitKeyPath(path), nullptr);
      root_ = root;
      path_ = path;
    }
    return key_;
  }
  RegistryTree* tree() const { return tree_; }

 private:
  RegistryTree* tree_;
  RegistryTree::Key* key_ = nullptr;
  RegRoot root_ = RegRoot::kLocalMachine;
  std::string path_;
};

// The text must not be null, because Sz builds a std::string from it. Callers test optional names
// first.
void SetSz(KeyCache* keys, RegRoot root, const char* path, const char* name, const char* text) {
  keys->tree()->SetValue(keys->Get(root, path), name, REG_SZ, Sz(text));
}

// What a release calls itself; only for an identity that is its preset
// unchanged.
struct ReleaseNames {
  // Matched against OsIdentity::preset in NamesOf.
  const char* preset;
  const char* product_name;
  const char* edition;  // EditionID, null before Vista
};
constexpr ReleaseNames kReleaseNames[] = {
    {"win95", "Microsoft Windows 95", nullptr},
    {"win95osr2", "Microsoft Windows 95", nullptr},
    {"win98", "Microsoft Windows 98", nullptr},
    {"win98se", "Microsoft Windows 98", nullptr},
    {"winme", "Microsoft Windows ME", nullptr},
    {"nt4ws", "Microsoft Windows NT", nullptr},
    {"nt4srv", "Microsoft Windows NT", nullptr},
    {"nt4tse", "Microsoft Windows NT", nullptr},
    {"win2000", "Microsoft Windows 2000", nullptr},
    {"win2000srv", "Microsoft Windows 2000", nullptr},
    {"xphome", "Microsoft Windows XP", nullptr},
    {"xppro", "Microsoft Windows XP", nullptr},
    {"srv2003", "Microsoft Windows Server 2003", nullptr},
    {"vista", "Windows Vista (TM) Business", "Business"},
    {"win7", "Windows 7 Professional", "Professional"},
    // Windows 11 still calls itself Windows 10 here.
    {"win10", "Windows 10 Pro", "Professional"},
    {"win11", "Windows 10 Pro", "Professional"},
    {"srv2022", "Windows Server 2022 Standard", "ServerStandard"},
};

// Parses the preset's name again and compares the result with the whole identity. If any compared
// part was changed, such as the build, the answer is null and no product name is written. The
// pointer returned leads into the static table and is not to be freed.
const ReleaseNames* NamesOf(const OsIdentity& id) {
  OsIdentity preset;
  std::string unused;
  if (!ParseOsVersionSetting(id.preset, &preset, &unused) || preset != id) return nullptr;
  for (const ReleaseNames& r : kReleaseNames) {
    if (id.preset == r.preset) return &r;
  }
  return nullptr;
}

// ProductSuite: the names of the suite bits, "Terminal Server" first as
// Terminal Server Edition wrote it; a multi-string.
std::string ProductSuite(uint32_t mask) {
  // The order of this table is the order of the names in the value, whatever the bits' numeric
  // order.
  static const struct {
    uint32_t bit;
    const char* name;
  } kSuites[] = {
      {VER_SUITE_TERMINAL, "Terminal Server"},
      {VER_SUITE_SMALLBUSINESS, "Small Business"},
      {VER_SUITE_ENTERPRISE, "Enterprise"},
      {VER_SUITE_BACKOFFICE, "BackOffice"},
      {VER_SUITE_COMMUNICATIONS, "CommunicationServer"},
      {VER_SUITE_SMALLBUSINESS_RESTRICTED, "Small Business(Restricted)"},
      {VER_SUITE_EMBEDDEDNT, "EmbeddedNT"},
      {VER_SUITE_DATACENTER, "DataCenter"},
      {VER_SUITE_PERSONAL, "Personal"},
      {VER_SUITE_BLADE, "Blade"},
  };
  std::string out;
  for (const auto& s : kSuites) {
    // Adding the zero as a char keeps it in the string. Terminal and enterprise bits together give
    // "Terminal Server", zero, "Enterprise", zero, and then the closing zero; a mask of 0 gives
    // that closing zero alone.
    if (mask & s.bit) out += std::string(s.name) + '\0';
  }
  return out + '\0';
}

const char* ProductType(uint32_t product_type) {
  switch (product_type) {
    case VER_NT_WORKSTATION:
      return "WinNT";
    case VER_NT_DOMAIN_CONTROLLER:
      return "LanmanNT";
    // Any type other than workstation and domain controller counts as a plain server.
    default:
      return "ServerNT";
  }
}

void AddVersionKeys(RegistryTree* tree, const OsIdentity& id) {
  const RegRoot lm = RegRoot::kLocalMachine;
  KeyCache keys(tree);
  const ReleaseNames* names = NamesOf(id);
  // This branch returns early, so these systems get neither ProductOptions nor the "Windows NT"
  // key.
  if (id.platform != VER_PLATFORM_WIN32_NT) {
    // The Windows 95 family keeps its version beside the program folders.
    char number[32];
    // The minor number is padded to two digits: 4, 0 and 950 give "4.00.950".
    std::snprintf(number, sizeof number, "%u.%02u.%u", id.major, id.minor, id.build);
    const char* cv = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    SetSz(&keys, lm, cv, "VersionNumber", number);
    if (names) SetSz(&keys, lm, cv, "ProductName", names->product_name);
    return;
  }
  const char* options = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
  SetSz(&keys, lm, options, "ProductType", ProductType(id.product_type));
  // Written directly because SetSz makes REG_SZ only, and ProductSuite already carries its own
  // zeros.
  tree->SetValue(keys.Get(lm, options), "ProductSuite", REG_MULTI_SZ, ProductSuite(id.suite_mask));

  const char* nt = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  // Windows 8.1 and later answer 6.3 here and their real version below.
  char version[32];
  std::snprintf(version, sizeof version, "%u.%u", id.major, id.minor);
  SetSz(&keys, lm, nt, "CurrentVersion", id.major >= 10 ? "6.3" : version);
  SetSz(&keys, lm, nt, "CurrentBuild", std::to_string(id.build).c_str());
  SetSz(&keys, lm, nt, "CurrentBuildNumber", std::to_string(id.build).c_str());
  // For 10.0 these hold 10 and 0, while CurrentVersion above says "6.3". Earlier systems do not
  // get the two values at all.
  if (id.major >= 10) {
    RegistryTree::Key* ntkey = keys.Get(lm, nt);
    tree->SetValue(ntkey, "CurrentMajorVersionNumber", REG_DWORD, Dword(id.major));
    tree->SetValue(ntkey, "CurrentMinorVersionNumber", REG_DWORD, Dword(id.minor));
  }
  // With no service pack text the value is absent, not empty.
  if (!id.csd.empty()) SetSz(&keys, lm, nt, "CSDVersion", id.csd.c_str());
  if (names) SetSz(&keys, lm, nt, "ProductName", names->product_name);
  // Both tests are needed: names is null for a changed identity, and edition is null for the older
  // releases.
  if (names && names->edition) SetSz(&keys, lm, nt, "EditionID", names->edition);
  if (id.major >= 6) {
    SetSz(&keys, lm, nt, "InstallationType", id.product_type == VER_NT_WORKSTATION ? "Client" : "Server");
  }
  SetSz(&keys, lm, nt, "SystemRoot", "C:\\WINDOWS");
  SetSz(&keys, lm, nt, "PathName", "C:\\WINDOWS");
}

// The program-files and shell-folder keys of a default installation used
// by one user named "user".
void AddSystemKeys(RegistryTree* tree) {
  // Takes no identity, so the same folders are written whichever Windows is emulated.
  const RegRoot lm = RegRoot::kLocalMachine;
  KeyCache keys(tree);
  const char* cv = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  SetSz(&keys, lm, cv, "ProgramFilesDir", "C:\\Program Files");
  SetSz(&keys, lm, cv, "CommonFilesDir", "C:\\Program Files\\Common Files");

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
    // The path is the same in every round, so the cache walks it once for the whole table.
    SetSz(&keys, lm, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", v[0], v[1]);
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
    // These go under the current user's root; the cache notices the changed root and fetches the
    // other key.
    SetSz(&keys, RegRoot::kCurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", v[0],
          v[1]);
  }
}

}  // namespace

ProcessorFacts ReadProcessorFacts(bool with_clock) {
  Processor& p = ActiveProcessor();
  ProcessorFacts f;
  f.probe = p.ProbeFlags();
  f.count = p.LogicalProcessorCount();
  // Part of the comparison between facts, so a snapshot taken with the clock differs from one
  // without it even when the clock turns out to be 0.
  f.clock_read = with_clock;
  f.mhz = with_clock ? p.NominalClockMhz() : 0;
  // Without CPUID the leaves keep their initial state, and the functions above do not look at
  // them.
  if (f.probe == kProbeCpuid) {
    f.leaf0 = p.Cpuid(0);
    // Leaf 0 gives the highest basic leaf in eax, and leaf 0x80000000 does the same for the
    // extended ones. Each must therefore be read before the leaves that depend on it.
    if (f.leaf0.eax >= 1) f.leaf1 = p.Cpuid(1);
    f.ext0 = p.Cpuid(0x80000000u);
    if (f.ext0.eax >= 0x80000004u) {
      // Three leaves of four registers make up the 48 bytes of brand text.
      for (uint32_t i = 0; i < 3; ++i) f.brand[i] = p.Cpuid(0x80000002u + i);
    }
  }
  return f;
}

// Only adds and does not clear, so the tree should be empty beforehand, and files and changes that
// are to override these values must be applied afterwards.
void AddBuiltinKeys(RegistryTree* tree, const ProcessorFacts& facts, const OsIdentity& identity,
                    const std::string& install_path) {
  AddProcessorKeys(tree, facts);
  AddVersionKeys(tree, identity);
  AddSystemKeys(tree);
  // With an empty path the key itself is not made either.
  if (!install_path.empty()) {
    KeyCache keys(tree);
    SetSz(&keys, RegRoot::kLocalMachine, "SOFTWARE\\Halden\\Qelvane", "InstallPath", install_path.c_str());
  }
}

std::string BuiltinInstallPath() { return ToZDrivePath(ProgramFolder()); }

}  // namespace qelv::registry
