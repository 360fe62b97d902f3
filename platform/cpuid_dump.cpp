/*
 * Parses the text of a CPUID dump into a CpuidTable in two walks over its lines. The first walk
 * only settles which line form the text uses; the second passes each trimmed line to Line(), which
 * routes it to the directive, report or raw reader and stops at the first error. Leaves gather in
 * one Block per processor, and Parse then takes the first block that has any, applies the
 * directives and fills *out only on success. The small readers at the top move a string_view past
 * what they accept, so a line is consumed from left to right without copying.
 */
#include "platform/cpuid_dump.h"

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "platform/file_read.h"
#include "platform/text_scan.h"

namespace qelv {
namespace {

using std::string_view;
using text::HexValue;
using text::IsBlank;
using text::IsDigit;
using text::StartsWith;

constexpr unsigned kMaxClockMhz = 1000000;
constexpr unsigned kMaxProcessors = 4096;
constexpr size_t kMaxDumpBytes = 64u << 20;
// Leaf 1 EDX bit 4: the time-stamp counter.
constexpr uint32_t kLeaf1TimeStampCounter = 1u << 4;

void SkipBlanks(string_view* s) {
  size_t i = 0;
  while (i < s->size() && IsBlank((*s)[i])) ++i;
  s->remove_prefix(i);
}

string_view Trim(string_view s) {
  SkipBlanks(&s);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// On a mismatch the view stays as it was, so callers can try one prefix after another on the same
// text.
bool ConsumePrefix(string_view* s, string_view prefix) {
  if (!StartsWith(*s, prefix)) return false;
  s->remove_prefix(prefix.size());
  return true;
}

// The classifier compares this count with a token's length to learn whether the token is hex
// throughout.
size_t HexRunLength(string_view s) {
  size_t n = 0;
  while (n < s.size() && HexValue(s[n]) >= 0) ++n;
  return n;
}

// Reads the whole run of hex digits at the front; it must be min..max digits long.
bool ReadHex(string_view* s, size_t min, size_t max, uint32_t* value) {
  size_t n = HexRunLength(*s);
  // Measuring the run before reading it refuses nine digits outright instead of taking eight and
  // leaving one behind. Callers pass at most 8 as max, so the 32-bit shifts below lose nothing.
  if (n < min || n > max) return false;
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 4) | static_cast<uint32_t>(HexValue((*s)[i]));
  // The view and *value change only on success.
  s->remove_prefix(n);
  *value = v;
  return true;
}

// Reads the whole run of decimal digits at the front; at least one, at most `limit`.
bool ReadDecimal(string_view* s, uint32_t limit, uint32_t* value) {
  size_t n = 0;
  // 64 bits wide, because v may be as large as limit before it is multiplied by 10; the check
  // below then runs before the next digit could make it wrap.
  uint64_t v = 0;
  while (n < s->size() && IsDigit((*s)[n])) {
    v = v * 10 + static_cast<uint64_t>((*s)[n] - '0');
    if (v > limit) return false;
    ++n;
  }
  if (n == 0) return false;
  s->remove_prefix(n);
  *value = static_cast<uint32_t>(v);
  return true;
}

// Calls f(line, number) for each line (LF, CR LF or CR ends one) until it returns false.
// Returns the number of the last line handed out (0 for empty text).
template <typename F>
unsigned ForEachLine(const std::string& text, F f) {
  unsigned number = 0;
  size_t pos = 0;
  const size_t size = text.size();
  while (pos < size) {
    size_t end = pos;
    while (end < size && text[end] != '\n' && text[end] != '\r') ++end;
    ++number;
    if (!f(string_view(text.data() + pos, end - pos), number)) return number;
    // Steps onto the LF of a CR LF pair; otherwise the LF would count as an empty line of its own
    // and the line numbers in errors would run ahead.
    if (end < size && text[end] == '\r' && end + 1 < size && text[end + 1] == '\n') ++end;
    // Text that ends in a line break gives no extra empty line: "a\n" is one line.
    pos = end + 1;
  }
  return number;
}

// kText is skipped without complaint, while kBadLeaf is reported as an error.
enum class LeafToken { kText, kLeaf, kBadLeaf };

// "CPUID <token>": a leaf line when the token is hex (or starts like a number);
// "CPUID Revision", "CPUID CPU Name" and the like are report text.
LeafToken ClassifyAidaCpuidLine(string_view t, string_view* after_token, uint32_t* leaf) {
  if (!ConsumePrefix(&t, "CPUID") || t.empty() || !IsBlank(t[0])) return LeafToken::kText;
  SkipBlanks(&t);
  size_t n = 0;
  while (n < t.size() && t[n] != ':' && !IsBlank(t[n])) ++n;
  if (n == 0) return LeafToken::kText;
  string_view token = t.substr(0, n);
  bool all_hex = HexRunLength(token) == n;
  // "Revision" is neither all hex nor led by a digit, so it is text. "0000000G" starts with a
  // digit and "ABC" is all hex but too short, so the next test calls both bad leaves.
  if (!all_hex && !IsDigit(token[0])) return LeafToken::kText;
  if (!all_hex || n != 8) return LeafToken::kBadLeaf;
  // ReadHex advances the view it is given, so it works on a copy.
  string_view digits = token;
  ReadHex(&digits, 8, 8, leaf);
  *after_token = t.substr(n);
  return LeafToken::kLeaf;
}

// One processor's leaves. The header flag lets a processor whose header is followed by no leaves
// still be counted.
struct Block {
  bool header = false;
  std::map<uint32_t, CpuidRegs> leaves;
};

// Holds what the lines have told so far. Nothing is reset between calls, so each text needs a
// fresh parser.
class DumpParser {
 public:
  bool Parse(const std::string& text, CpuidTable* out, std::string* error);

 private:
  enum class Form { kAida, kRaw };

  bool Line(string_view t);
  bool Directive(string_view t);
  bool AidaLine(string_view t);
  bool RawLine(string_view t);
  void CpuTypeClock(string_view value);
  void AddLeaf(uint32_t leaf, const CpuidRegs& regs);
  void OpenBlock(bool header);
  // Returns false so that callers can return its result directly. The message takes its number
  // from line_, which must be set first.
  bool Fail(const std::string& what) {
    error_ = std::to_string(line_) + ": expected " + what;
    return false;
  }

  Form form_ = Form::kAida;
  unsigned line_ = 0;
  unsigned first_leaf_line_ = 0;
  // Starts with one block, so back() is valid from the beginning and leaves that come before any
  // header have a place to go.
  std::vector<Block> blocks_ = std::vector<Block>(1);
  int probe_ = kProbeCpuid;
  bool no_tsc_ = false;
  // For both clocks and the processor count 0 means "not given"; the directives refuse 0, so the
  // two cannot be confused.
  uint32_t directive_clock_ = 0;
  uint32_t type_clock_ = 0;
  uint32_t directive_processors_ = 0;
  std::string error_;
};

bool DumpParser::Parse(const std::string& text, CpuidTable* out, std::string* error) {
  // The first line that looks like a leaf decides the form of the whole file.
  ForEachLine(text, [this](string_view line, unsigned) {
    string_view t = Trim(line), rest;
    uint32_t leaf;
    // A malformed leaf also selects the report form, so the second walk reports it rather than
    // skipping it as raw-form text.
    if (ClassifyAidaCpuidLine(t, &rest, &leaf) != LeafToken::kText) {
      form_ = Form::kAida;
      return false;
    }
    if (StartsWith(t, "0x")) {
      form_ = Form::kRaw;
      return false;
    }
    return true;
  });

  bool ok = true;
  unsigned last = ForEachLine(text, [this, &ok](string_view line, unsigned number) {
    line_ = number;
    ok = Line(Trim(line));
    return ok;
  });
  if (ok) {
    line_ = last == 0 ? 1 : last;
    const Block* first = nullptr;
    unsigned processors = 0;
    for (const Block& b : blocks_) {
      // Leaves the untouched starting block out of the count. Two headers with leaves under only
      // the first still give two processors.
      if (b.header || !b.leaves.empty()) ++processors;
      if (!first && !b.leaves.empty()) first = &b;
    }
    if (probe_ == kProbeCpuid && !first) {
      ok = Fail(
          "at least one CPUID leaf; read are the AIDA64/EVEREST report form (\"CPUID 00000001: "
          "EAX-EBX-ECX-EDX\"), the raw form of cpuid -r (\"0x00000001 0x00: eax=0x... ebx=0x... ecx=0x... "
          "edx=0x...\") and \"# qelv:\" directives");
    } else if (probe_ != kProbeCpuid && first) {
      // Moves the error back from the end of the text to the leaf that contradicts the directive.
      line_ = first_leaf_line_;
      ok = Fail("no CPUID leaf in a dump of a processor without CPUID (no-cpuid)");
    } else {
      CpuidTable table;
      table.probe = probe_;
      if (first) table.leaves = first->leaves;
      table.clock_mhz = directive_clock_ ? directive_clock_ : type_clock_;
      // The directive outranks the counted blocks; with neither, as in a bare no-cpuid dump, the
      // count is 1.
      table.processors = directive_processors_ ? directive_processors_ : (processors ? processors : 1);
      table.has_tsc = !no_tsc_;
      // A processor without the counter does not claim it either.
      if (no_tsc_) {
        auto leaf1 = table.leaves.find(1);
        // Clears bit 4 alone: 0x0383F9FF becomes 0x0383F9EF.
        if (leaf1 != table.leaves.end()) leaf1->second.edx &= ~kLeaf1TimeStampCounter;
      }
      *out = std::move(table);
    }
  }
  if (!ok && error) *error = error_;
  return ok;
}

bool DumpParser::Line(string_view t) {
  if (t.empty()) return true;
  // Tested before the form, so directives never reach the leaf readers.
  if (t[0] == '#') return Directive(t);
  return form_ == Form::kRaw ? RawLine(t) : AidaLine(t);
}

bool DumpParser::Directive(string_view t) {
  t.remove_prefix(1);
  SkipBlanks(&t);
  if (!ConsumePrefix(&t, "qelv:")) return true;  // an ordinary comment
  SkipBlanks(&t);
  size_t n = 0;
  while (n < t.size() && !IsBlank(t[n])) ++n;
  string_view word = t.substr(0, n);
  string_view arg = t.substr(n);
  SkipBlanks(&arg);
  uint32_t value = 0;
  if (word == "no-cpuid") {
    if (arg == "1") {
      probe_ = kProbeNoAlignmentCheck;
    } else if (arg == "2") {
      probe_ = kProbeNoIdFlag;
    } else {
      return Fail("\"no-cpuid 1\" or \"no-cpuid 2\"");
    }
  } else if (word == "clock-mhz") {
    // The test for leftover text refuses "clock-mhz 1400 MHz", which would otherwise pass as 1400.
    // A repeated directive replaces the earlier value.
    if (!ReadDecimal(&arg, kMaxClockMhz, &value) || value == 0 || !arg.empty())
      return Fail("\"clock-mhz N\" with N from 1 to " + std::to_string(kMaxClockMhz));
    directive_clock_ = value;
  } else if (word == "processors") {
    if (!ReadDecimal(&arg, kMaxProcessors, &value) || value == 0 || !arg.empty())
      return Fail("\"processors N\" with N from 1 to " + std::to_string(kMaxProcessors));
    directive_processors_ = value;
  } else if (word == "no-tsc") {
    if (!arg.empty()) return Fail("nothing after \"no-tsc\"");
    no_tsc_ = true;
  } else {
    return Fail("a directive: no-cpuid, clock-mhz, processors or no-tsc");
  }
  return true;
}

bool DumpParser::AidaLine(string_view t) {
  // Block headers: "------[ Logical CPU #0 ]------", "------[ CPUID Registers / Logical
  // CPU #0 ]------", "CPUID Registers (CPU #1):". The MSR sections are not blocks.
  if (t[0] == '-') {
    string_view h = t;
    while (!h.empty() && h[0] == '-') h.remove_prefix(1);
    if (ConsumePrefix(&h, "[")) {
      SkipBlanks(&h);
      // The result is ignored on purpose: this part is optional, and both header spellings meet at
      // the next test.
      ConsumePrefix(&h, "CPUID Registers / ");
      if (ConsumePrefix(&h, "Logical CPU #") && !h.empty() && IsDigit(h[0])) OpenBlock(true);
    }
    return true;
  }
  string_view h = t;
  if (ConsumePrefix(&h, "CPUID Registers (CPU #")) {
    if (!h.empty() && IsDigit(h[0])) OpenBlock(true);
    return true;
  }
  if (ConsumePrefix(&h, "CPU Type")) {
    SkipBlanks(&h);
    // Once a line has given a clock, later "CPU Type" lines are not searched.
    if (ConsumePrefix(&h, ":") && type_clock_ == 0) CpuTypeClock(h);
    return true;
  }

  string_view rest;
  uint32_t leaf = 0;
  switch (ClassifyAidaCpuidLine(t, &rest, &leaf)) {
    case LeafToken::kText:
      return true;
    case LeafToken::kBadLeaf:
      return Fail("the leaf number as 8 hex digits after \"CPUID\"");
    case LeafToken::kLeaf:
      break;
  }
  SkipBlanks(&rest);
  if (ConsumePrefix(&rest, ":")) SkipBlanks(&rest);
  static const char* const kNames[4] = {"EAX", "EBX", "ECX", "EDX"};
  uint32_t regs[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      // One dash or a run of blanks separates registers. Registers with nothing between them fail
      // earlier, as a hex run longer than 8 digits.
      if (!ConsumePrefix(&rest, "-")) SkipBlanks(&rest);
    }
    if (rest.empty()) return Fail("4 registers EAX-EBX-ECX-EDX, found " + std::to_string(i));
    if (!ReadHex(&rest, 8, 8, &regs[i])) return Fail(std::string(kNames[i]) + " as 8 hex digits");
  }
  if (!rest.empty() && !IsBlank(rest[0])) return Fail("a blank or the end of the line after EDX");
  // Annotations follow; " [SL nn]" names the sub-leaf.
  size_t sl = rest.find("[SL ");
  if (sl != string_view::npos) {
    string_view s = rest.substr(sl + 4);
    uint32_t subleaf = 0;
    // "[SL 01]" drops the line, while "[SL 00]" is kept. A mark whose number cannot be read counts
    // as no mark.
    if (ReadHex(&s, 1, 8, &subleaf) && StartsWith(s, "]") && subleaf != 0) return true;
  }
  AddLeaf(leaf, CpuidRegs{regs[0], regs[1], regs[2], regs[3]});
  return true;
}

// "CPU Type : AMD Athlon XP, 1400 MHz (10.5 x 133) 1600+": the first number
// followed by "MHz".
void DumpParser::CpuTypeClock(string_view value) {
  for (size_t i = 0; i < value.size(); ++i) {
    // A number may start only at the front or after a blank or comma, so digits inside a model
    // name, or the tail of a number already tried, are passed over.
    if (!IsDigit(value[i]) || (i > 0 && !IsBlank(value[i - 1]) && value[i - 1] != ',')) continue;
    string_view s = value.substr(i);
    uint32_t mhz = 0;
    if (!ReadDecimal(&s, kMaxClockMhz, &mhz)) continue;
    if (ConsumePrefix(&s, ".")) {
      if (s.empty() || !IsDigit(s[0])) continue;
      // Rounds on the first decimal alone: 1333.6 gives 1334 and 1333.49 gives 1333.
      if (s[0] >= '5') ++mhz;
      while (!s.empty() && IsDigit(s[0])) s.remove_prefix(1);
    }
    SkipBlanks(&s);
    if (StartsWith(s, "MHz")) {
      type_clock_ = mhz;
      return;
    }
  }
}

bool DumpParser::RawLine(string_view t) {
  string_view h = t;
  if (ConsumePrefix(&h, "CPU")) {
    // "CPU 0:" or "CPU:" opens a processor's block.
    SkipBlanks(&h);
    while (!h.empty() && IsDigit(h[0])) h.remove_prefix(1);
    // Only "CPU", optional blanks and digits, and a final colon make a header; other lines that
    // start with "CPU" are ignored.
    if (h == ":") OpenBlock(true);
    return true;
  }
  if (!ConsumePrefix(&h, "0x")) return true;
  uint32_t leaf = 0, subleaf = 0;
  if (!ReadHex(&h, 1, 8, &leaf)) return Fail("the leaf as 0x and 1 to 8 hex digits");
  SkipBlanks(&h);
  if (!ConsumePrefix(&h, "0x") || !ReadHex(&h, 1, 8, &subleaf))
    return Fail("the sub-leaf as 0x and 1 to 8 hex digits after the leaf");
  if (!ConsumePrefix(&h, ":")) return Fail("':' after the sub-leaf");
  static const char* const kNames[4] = {"eax=0x", "ebx=0x", "ecx=0x", "edx=0x"};
  uint32_t regs[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    SkipBlanks(&h);
    if (!ConsumePrefix(&h, kNames[i]) || !ReadHex(&h, 1, 8, &regs[i]))
      return Fail(std::string(kNames[i]) + " and 1 to 8 hex digits");
  }
  if (!h.empty()) return Fail("the end of the line after edx");
  // Other sub-leaves are dropped only after the whole line has been checked, so a malformed one
  // still fails the parse.
  if (subleaf == 0) AddLeaf(leaf, CpuidRegs{regs[0], regs[1], regs[2], regs[3]});
  return true;
}

void DumpParser::AddLeaf(uint32_t leaf, const CpuidRegs& regs) {
  // Kept for the error about leaves in a no-cpuid dump, which is known only after the last line.
  if (first_leaf_line_ == 0) first_leaf_line_ = line_;
  // Without headers, a dump of several processors repeats leaf 0 for each.
  if (leaf == 0 && blocks_.back().leaves.count(0)) OpenBlock(false);
  blocks_.back().leaves.emplace(leaf, regs);  // the first line of a leaf wins
}

void DumpParser::OpenBlock(bool header) {
  Block& last = blocks_.back();
  // The unused starting block is taken over by the first header, not left empty in front of it. A
  // block that already has a header is not reused, even without leaves.
  if (!last.header && last.leaves.empty()) {
    last.header = header;
    return;
  }
  blocks_.emplace_back();
  blocks_.back().header = header;
}

}  // namespace

bool ParseCpuidDump(const std::string& text, CpuidTable* out, std::string* error) {
  DumpParser parser;
  return parser.Parse(text, out, error);
}

bool ParseCpuidDumpFile(const std::string& path, CpuidTable* out, std::string* error) {
  std::string text;
  if (!ReadWholeFile(path, &text, error, kMaxDumpBytes)) return false;
  // The parser's message goes to a local string first, because the path is put in front of it and
  // error may be null.
  std::string inner;
  if (!ParseCpuidDump(text, out, &inner)) {
    if (error) *error = path + ":" + inner;
    return false;
  }
  return true;
}

}  // namespace qelv
