/*
 * Works out three texts for the processor and copies them into the caller's buffers. GetCPUName
 * starts from a generic name built from the CPUID signature, then lets the vendor tables, the
 * Intel brand index and the brand string replace parts of it, and applies registry values last.
 * All steps write to one Names object, so their order is their precedence: a later source
 * overrides an earlier one. Most table texts may be null, which keeps what an earlier step left.
 */
#include "ident/naming.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cpuid/primitives.h"
#include "framework/registry_key.h"
#include "ident/naming_tables.h"
#include "platform/win_registry.h"

using namespace qelv::naming;

namespace {

const char kCentralProcessorKey[] = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
const char kProcessorNameValue[] = "ProcessorNameString";
const char kModelDataKey[] = "SOFTWARE\\Halden\\HLWDATA";
const size_t kModelDataBuffer = 512;

// The zero defaults count as "not known". present is true just when GetCPUSignature returned 1,
// but family is looked at even without it.
struct Signature {
  WORD type = 0, family = 0, model = 0, stepping = 0;
  char vendor[17] = {};
  DWORD features = 0;
  bool present = false;
};

// Working texts that each step may overwrite. An empty maker or model is meaningful: it makes the
// code turn to a further source.
struct Names {
  std::string maker, model, detail;
};

struct Regs {
  DWORD eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// Without CPUID the registers read as zeros.
Regs Leaf(DWORD leaf) {
  Regs r;
  ExecCPUID(leaf, &r.eax, &r.ebx, &r.ecx, &r.edx);
  return r;
}

// Lowest byte first, the order in which CPUID packs text: 0x756E6547 appends "Genu".
void AppendRegister(std::string* text, DWORD value) {
  for (int i = 0; i < 4; ++i) text->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The 48 bytes of leaves 0x80000002..4, as text up to the first zero.
std::string BrandString() {
  std::string bytes;
  for (DWORD leaf = 0x80000002; leaf <= 0x80000004; ++leaf) {
    const Regs r = Leaf(leaf);
    AppendRegister(&bytes, r.eax);
    AppendRegister(&bytes, r.ebx);
    AppendRegister(&bytes, r.ecx);
    AppendRegister(&bytes, r.edx);
  }
  // Going through c_str() drops everything from the first zero on. Otherwise the result would keep
  // all 48 bytes, and tests for an empty string would fail on zeroed registers.
  return std::string(bytes.c_str());
}

// Leaf 0x80000000 returns the highest extended leaf in EAX; all three brand leaves must be
// covered. Registers that read as zeros give false.
bool HasBrandString() { return Leaf(0x80000000).eax >= 0x80000004; }

// A table row that names the model from the brand string: taken as it is,
// when the processor has one.
void UseBrandString(Names* names) {
  if (HasBrandString()) names->model = BrandString();
}

// Takes just the lowest byte of EDX: 0x0C040843 gives 0x43. This byte selects both the family 6
// model name and the L2 text.
BYTE CacheDescriptor() { return static_cast<BYTE>(Leaf(2).edx & 0xFF); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Narrows a half-open range from both ends; for an all-blank text the ends meet and the result is
// empty.
std::string Trim(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

bool Matches(const NameRow& row, const Signature& sig) {
  // All ranges include both ends. The type is tested as a bit: type 2 gives 1 << 2 = 4, which is
  // in kType02 (5) but not in kType1 (2). The check for type < 4 keeps the shift within the four
  // known types.
  return sig.family >= row.family_lo && sig.family <= row.family_hi && sig.model >= row.model_lo &&
         sig.model <= row.model_hi && sig.stepping >= row.step_lo && sig.stepping <= row.step_hi && sig.type < 4 &&
         (row.types & (1u << sig.type)) != 0;
}

// Applies the first matching row; false when none matches.
bool ApplyFirstMatch(Table<NameRow> table, const Signature& sig, Names* names) {
  for (const NameRow& row : table) {
    if (!Matches(row, sig)) continue;
    // Null and "" differ here: null keeps the earlier text, while "" replaces it with nothing.
    if (row.maker) names->maker = row.maker;
    if (row.model) names->model = row.model;
    if (row.detail) names->detail = row.detail;
    // A row whose texts are all null still counts as a match, which ends the search and holds back
    // the caller's fallback.
    return true;
  }
  return false;
}

// Refines the model in steps: family name, model row, then cache descriptor. Model 8 with
// descriptor 0x82 ends as "Pentium(R) III or Pentium(R) III Xeon(TM)" with the detail " 256KB L2
// Cache". Model 1 of type 1 finds no row and stays "Pentium(R) Pro".
void NameIntelFamily6(const Signature& sig, Names* names) {
  const BYTE d = CacheDescriptor();
  names->model = kIntelFamily6Name;
  const bool pentiumPro = sig.model == 1 && (sig.type == 0 || sig.type == 2);
  if (pentiumPro) {
    ApplyFirstMatch(IntelPentiumProSteppings(), sig, names);
  } else {
    for (const Family6Row& row : IntelFamily6()) {
      if (sig.model < row.model_lo || sig.model > row.model_hi) continue;
      names->model = row.model;
      for (const DescriptorName& byCache : row.by_descriptor) {
        if (byCache.descriptor == d) {
          names->model = byCache.model;
          break;
        }
      }
      // The model row is settled even if no descriptor matched; its own name then stands.
      break;
    }
  }
  // Appended, not assigned, because a Pentium Pro stepping may already have filled the detail:
  // "150 (Step 1/2)" becomes "150 (Step 1/2) 256KB L2 Cache".
  names->detail += GetL2CacheName(d);
}

// The brand index table; true when the brand string is to name the model.
bool ApplyBrandIndex(Names* names) {
  const BYTE index = static_cast<BYTE>(Leaf(1).ebx & 0xFF);
  for (const BrandIndexRow& row : IntelBrandIndex()) {
    if (row.index != index) continue;
    bool holds = true;
    if (row.test != SignatureTest::kNone) {
      const DWORD signature = Leaf(1).eax;
      holds = row.test == SignatureTest::kBelow ? signature < row.signature : signature == row.signature;
    }
    const BrandOutcome& outcome = holds ? row.when_true : row.when_false;
    if (outcome.maker) names->maker = outcome.maker;
    if (outcome.model) names->model = outcome.model;
    return outcome.use_brand_string;
  }
  // An index the table lacks changes no text and leaves the naming to the brand string.
  return true;
}

// Intel brand strings start with the maker name and often with blanks;
// only what follows the maker names the model.
void ApplyIntelBrandString(Names* names) {
  if (!HasBrandString()) return;
  std::string text = Trim(BrandString());
  // The maker is compared as the brand index left it. With "Intel(R)", the text "Intel(R)
  // Pentium(R) 4 CPU" becomes "Pentium(R) 4 CPU"; with "Mobile Intel(R)" the same text would stay
  // whole.
  if (text.compare(0, names->maker.size(), names->maker) == 0) {
    text = Trim(text.substr(names->maker.size()));
  }
  // A brand string with nothing but blanks or the maker must not wipe out the table's name.
  if (!text.empty()) names->model = text;
}

void NameIntel(const Signature& sig, Names* names) {
  names->maker = kIntelMaker;
  switch (sig.family) {
    case 4:
      ApplyFirstMatch(IntelFamily4(), sig, names);
      break;
    case 5:
      names->model = kIntelFamily5Name;
      ApplyFirstMatch(IntelFamily5(), sig, names);
      break;
    case 6:
      NameIntelFamily6(sig, names);
      break;
    case 15:
      names->model = kIntelFamily15Name;
      break;
    default:
      break;
  }
  // Runs after the family switch because its outcomes override the family names, and before the
  // brand string because it decides whether that string is used.
  bool useBrandString = ApplyBrandIndex(names);
  if (names->model.empty()) useBrandString = true;
  if (useBrandString) ApplyIntelBrandString(names);
}

void NameTransmeta(Names* names) {
  names->maker = kTransmetaMaker;
  names->model = kTransmetaModel;
  names->detail.clear();
  // Every Crusoe carries a brand string, so the highest leaf is not asked;
  // it replaces the starting name even when it is empty.
  names->model = BrandString();
}

// Transmeta processors also spell their name in leaf 0x80000000, in the
// register order of the vendor text.
bool SpellsTransmeta() {
  const Regs r = Leaf(0x80000000);
  std::string text;
  AppendRegister(&text, r.ebx);
  AppendRegister(&text, r.edx);
  AppendRegister(&text, r.ecx);
  return text == kTransmetaExtendedName;
}

void NameByVendor(const Signature& sig, Names* names) {
  if (std::strcmp(sig.vendor, "GenuineIntel") == 0) {
    NameIntel(sig, names);
    return;
  }
  for (const VendorTable& vendor : VendorTables()) {
    if (std::strcmp(sig.vendor, vendor.vendor) != 0) continue;
    names->maker = vendor.maker;
    // ApplyFirstMatch is called for its effect as well as its result, so it has to stay the first
    // operand.
    if (!ApplyFirstMatch(vendor.rows, sig, names) && vendor.fallback == Fallback::kBrandString) {
      UseBrandString(names);
    }
    return;
  }
  // Reached just for vendors that are neither Intel nor in the table; the extra CPUID leaf is read
  // when the vendor text itself does not match.
  if (std::strcmp(sig.vendor, kTransmetaVendor) == 0 || SpellsTransmeta()) NameTransmeta(names);
}

// The operating system's own name of the processor.
std::string ProcessorNameString() {
  CRegistryKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, kCentralProcessorKey, KEY_READ) != ERROR_SUCCESS) return std::string();
  DWORD type = 0, size = 0;
  // The first query has no buffer and fetches the size alone; the second reads the data.
  if (RegQueryValueExA(key.get(), kProcessorNameValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return std::string();
  }
  // Registry strings may be stored without a terminator, so one extra zero byte ends the text in
  // any case.
  std::vector<char> data(static_cast<size_t>(size) + 1, '\0');
  if (RegQueryValueExA(key.get(), kProcessorNameValue, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::string();
  }
  return std::string(data.data());
}

// The model-data key lets the maker correct names the tables get wrong:
// values named after the vendor, family, model and cache descriptor.
void ApplyModelData(const Signature& sig, Names* names) {
  const unsigned d = CacheDescriptor();
  CRegistryKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, kModelDataKey, KEY_READ) != ERROR_SUCCESS) return;

  const unsigned family = sig.family, model = sig.model;
  char name[5][64];
  std::snprintf(name[0], sizeof name[0], "%s", sig.vendor);
  // Numbers are in upper-case hex without padding: family 6, model 8, descriptor 0x82 gives
  // "GenuineIntel 6 8 82 N". N values go to the model and A values to the detail.
  std::snprintf(name[1], sizeof name[1], "%s %X %X %X N", sig.vendor, family, model, d);
  std::snprintf(name[2], sizeof name[2], "%s %X %X N", sig.vendor, family, model);
  std::snprintf(name[3], sizeof name[3], "%s %X %X %X A", sig.vendor, family, model, d);
  std::snprintf(name[4], sizeof name[4], "%s %X %X A", sig.vendor, family, model);
  std::string* target[5] = {&names->maker, &names->model, &names->model, &names->detail, &names->detail};

  std::vector<char> buffer(kModelDataBuffer);
  for (int i = 0; i < 5; ++i) {
    // The query overwrites size with the length read, so it is set again on every pass; otherwise
    // a short value would shrink the room for the next one.
    DWORD type = 0, size = static_cast<DWORD>(buffer.size());
    if (RegQueryValueExA(key.get(), name[i], nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
        ERROR_SUCCESS) {
      // A missing value, or one larger than the buffer, leaves the text as it was.
      continue;
    }
    // Data of any type is text; data without its own zero ends inside
    // the buffer.
    const size_t limit = size < buffer.size() ? size : buffer.size() - 1;
    const char* text = buffer.data();
    // The buffer is reused without clearing, so the search must stop at limit to keep out bytes of
    // an earlier value. A value with empty data empties the target.
    target[i]->assign(text, std::find(text, text + limit, '\0'));
  }
}

// A null buffer or a capacity of 0 or less is skipped. With capacity 8 a text of 10 bytes is cut
// to 7, and the zero goes to out[7].
void Deliver(const std::string& text, char* out, int capacity) {
  if (!out || capacity <= 0) return;
  const size_t room = static_cast<size_t>(capacity) - 1;
  const size_t n = text.size() < room ? text.size() : room;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

const char* GetL2CacheName(BYTE d) {
  for (const L2CacheRow& row : L2Caches()) {
    if (row.d1 == d || row.d2 == d) return row.text;
  }
  return "";
}

int GetCPUName(char* maker, char* model, char* detail, int capacity) {
  Signature sig;
  sig.present = GetCPUSignature(&sig.type, &sig.family, &sig.model, &sig.stepping, sig.vendor, &sig.features) == 1;

  Names names;
  if (sig.present) {
    // These defaults survive for an unknown vendor, as in "GenuineIntel Family 6 Model 8 Step 3",
    // with whatever vendor text the processor reports.
    names.maker = sig.vendor;
    char generic[96];
    std::snprintf(generic, sizeof generic, "%s Family %d Model %d Step %d", sig.vendor, static_cast<int>(sig.family),
                  static_cast<int>(sig.model), static_cast<int>(sig.stepping));
    names.model = generic;
  }

  // These two codes select the names below without any vendor check. Families 0 and 3 take neither
  // branch and keep the defaults.
  if (sig.family == 1 || sig.family == 2) {
    names.maker = kIntelMaker;
    names.model = sig.family == 1 ? "i80386" : "i80486";
    names.detail = "(or Compatible)";
  } else if (sig.family >= 4) {
    NameByVendor(sig, &names);
  }

  if (names.maker.empty()) names.maker = ProcessorNameString();
  if (names.maker.empty()) names.maker = "Unknown";

  // The value names are built from the signature, so this needs one. It runs after all other
  // sources so that registry data has the last word.
  if (sig.present) ApplyModelData(sig, &names);

  Deliver(names.maker, maker, capacity);
  Deliver(names.model, model, capacity);
  Deliver(names.detail, detail, capacity);
  return 1;
}
