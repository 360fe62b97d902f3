/*
 * Turns the command line into a filled Options, or into an exit status and one line on standard
 * error. CLI11 splits the arguments and, apart from the version flag, stores them as strings;
 * ParseOptions then checks choices, empty file names, numbers and clashing options in that order,
 * stopping at the first mistake. Small helpers judge single values and reword CLI11's errors.
 * Options is written along the way, so its content is complete only when ParseOptions returns -1.
 */
#include "host/options.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <utility>
#include <vector>

namespace qelv::host {
namespace {

// A whole number within 32 bits: decimal digits, or 0x and hexadecimal
// digits. No sign, no blanks, and no octal: "010" is ten.
bool ParseWord(const std::string& text, uint32_t* out) {
  // A bare "0x" is too short to count as hexadecimal, so it is read as decimal and fails at the
  // 'x'.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const size_t start = hex ? 2 : 0;
  if (text.size() == start) return false;
  uint64_t v = 0;
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    }
    if (digit < 0) return false;
    v = v * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    // Tested after every digit, so v is at most 0xFFFFFFFF before the next step and the 64-bit
    // product cannot wrap, however long the text. "4294967296" gets to 429496729 * 10 + 6 and is
    // refused here. A refused text leaves *out as it was.
    if (v > 0xFFFFFFFFull) return false;
  }
  *out = static_cast<uint32_t>(v);
  return true;
}

void Usage(const std::string& what) { std::fprintf(stderr, "qelvcheck: %s (see qelvcheck --help)\n", what.c_str()); }

// Options that name a file take no empty value: "--output ''" is a mistake,
// not "no output given".
bool RefuseEmpty(const std::vector<std::pair<const CLI::Option*, std::vector<std::string>>>& given) {
  for (const auto& [option, values] : given) {
    // An option that was not given may hold an empty default, which is no mistake; only given ones
    // are judged.
    if (option->count() == 0) continue;
    for (const std::string& v : values) {
      if (v.empty()) {
        Usage(option->get_name() + ": expected a file name, got an empty value");
        return false;
      }
    }
  }
  return true;
}

// Compares exactly, case included, and collects the choices it passes so that the error can name
// them all: "--format xml" yields "--format: expected one of text, json, archive, got 'xml'".
bool OneOf(const char* option, const std::string& value, std::initializer_list<const char*> allowed) {
  std::string list;
  for (const char* a : allowed) {
    if (value == a) return true;
    list += std::string(list.empty() ? "" : ", ") + a;
  }
  Usage(std::string(option) + ": expected one of " + list + ", got '" + value + "'");
  return false;
}

// CLI11's own errors, said in ours.
std::string Explain(const CLI::ParseError& e, const std::string& text) {
  // The prefix stops before the plural "s", so it matches CLI11's wording for one argument and for
  // several. "The following argument was not expected: --foo" becomes "unknown argument --foo";
  // any other wording passes through unchanged.
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    const std::string prefix = "The following argument";
    size_t colon = text.find(": ");
    return colon != std::string::npos && text.compare(0, prefix.size(), prefix) == 0
               ? "unknown argument " + text.substr(colon + 2)
               : text;
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    // "--width: 1 required TEXT missing"
    size_t end = text.find_first_of(": ");
    // The option's name ends at the first colon or space, so the example becomes "--width:
    // expected a value".
    return (end == std::string::npos ? text : text.substr(0, end)) + ": expected a value";
  }
  return text;
}

// Printed after the option list by --help. The exit statuses promised here must agree with what
// ParseOptions returns: 0 after help, 2 for each usage error.
const char kFooter[] = R"(Commands (qelvcheck NAME --help says more):
  qelvcheck os                 the emulated Windows identity and every operating-system check
  qelvcheck expand TEMPLATE... path and registry macros expanded, one per line
  qelvcheck files PATH...      the file information and version texts of each file
  qelvcheck drivers NAMES      the driver information of a comma-separated list
  qelvcheck model              the machine model

Exit status:
  0  the report (or help, version) was written
  1  the run stopped: no module, a bad or unreadable input file, output not written
  2  usage error

Environment:
  QELV_CPUID_DUMP     a CPUID dump to simulate (what --cpuid-dump sets)
  QELV_REGISTRY       .reg files separated by ':' (what --registry sets)
  QELV_REGISTRY_SAVE  a file the registry is saved to after every change
  QELV_DEBUG_OUTPUT   where the module's debugger output goes (FILE, or - for standard error)
  QELV_DRIVE_C        the folder drive C: maps to

Examples:
  qelvcheck                                  this machine's report as text
  qelvcheck --format json --output cpu.json  the same as JSON, written atomically
  qelvcheck --save-cpuid-dump box.cpuid --save-smbios box.smbios
  qelvcheck --cpuid-dump box.cpuid --smbios box.smbios   that machine's report, anywhere
  qelvcheck --feature-flag 0x0383F9FF        decode a leaf-1 EDX word)";

}  // namespace

int ParseOptions(int argc, char** argv, Options* o) {
  CLI::App app{"qelvcheck: the processor report of the QELVCPU module"};
  app.name("qelvcheck");
  app.set_help_flag("-h,--help", "print this help and exit");
  app.footer(kFooter);
  // The last of a repeated option wins, so that an alias can be overridden.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // These stay text while CLI11 parses, so that ParseWord and OneOf set the rules and the errors
  // can quote what was typed. An option that is not given leaves the default here.
  std::string format = "text", encoding = "utf-8", wmi = "auto", feature, width, cpu;
  app.add_option("--format", format, "text (default), json or archive")->type_name("text|json|archive");
  // CLI11 writes straight into *o through these references. The returned pointers are kept because
  // count() tells a given option from a default, which the value alone cannot.
  CLI::Option* output = app.add_option("--output", o->output, "write the report to FILE (- for standard output)")->type_name("FILE");
  CLI::Option* width_option = app.add_option("--width", width, "text width (default: the terminal's, else 80)")->type_name("N");
  CLI::Option* encoding_option = app.add_option("--encoding", encoding, "text encoding: utf-8 (default) or cp932")->type_name("utf-8|cp932");
  CLI::Option* cpuid_dump = app.add_option("--cpuid-dump", o->cpuid_dump, "simulate the processor of a CPUID dump FILE")->type_name("FILE");
  CLI::Option* smbios = app.add_option("--smbios", o->smbios,
                 "auto (default), none, a dmidecode --dump-bin or Windows RSMB FILE, or a DIR with "
                 "smbios_entry_point and DMI")
      ->type_name("auto|none|FILE|DIR");
  app.add_option("--wmi", wmi, "auto (default), none, or a MaxClockSpeed in MHz")->type_name("auto|none|MHZ");
  CLI::Option* registry = app.add_option("--registry", o->registry, "a .reg FILE to load into the registry (repeatable)")
      ->type_name("FILE")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  CLI::Option* log = app.add_option("--log", o->log, "append the module's log lines to FILE, or - for standard error")
      ->type_name("FILE|-");
  CLI::Option* module = app.add_option("--module", o->module, "the module to load (default: libqelvcpu.so beside qelvcheck, else ../lib/qelvcpu/)")
      ->type_name("PATH");
  CLI::Option* cpu_option = app.add_option("--cpu", cpu, "ask on processor N (default: the first one the run may use)")->type_name("N");
  CLI::Option* save_cpuid_dump = app.add_option("--save-cpuid-dump", o->save_cpuid_dump, "also save this machine's CPUID leaves to FILE (cpuid -r form)")
      ->type_name("FILE");
  CLI::Option* save_smbios = app.add_option("--save-smbios", o->save_smbios, "also save the SMBIOS table read to FILE (dmidecode --dump-bin form)")
      ->type_name("FILE");
  CLI::Option* read_archive = app.add_option("--read-archive", o->read_archive, "render an archive FILE instead of asking the module")
      ->type_name("FILE");
  CLI::Option* feature_option = app.add_option("--feature-flag", feature, "decode a CPUID feature WORD (decimal or 0x...)")->type_name("WORD");
  app.add_flag("--version", o->version, "print the versions of qelvcheck and the module");
  // CallForHelp derives from ParseError, so it must be caught first, or --help would end as a
  // usage error with status 2. It also leaves before the checks below, so a bad --format value
  // does not hide the help.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    Usage(Explain(e, e.what()));
    return 2;
  }
  // Must come before the mapping below, which turns every unlisted name into kText or kUtf8. The
  // || stops at the first bad value, so only one error line is printed.
  if (!OneOf("--format", format, {"text", "json", "archive"}) || !OneOf("--encoding", encoding, {"utf-8", "cp932"})) {
    return 2;
  }
  o->format = format == "json" ? Format::kJson : format == "archive" ? Format::kArchive : Format::kText;
  o->encoding = encoding == "cp932" ? Encoding::kCp932 : Encoding::kUtf8;
  // Kept beside the value, whose empty default means that no log was named; a given but empty one
  // is refused next.
  o->log_given = log->count() > 0;
  // Each option goes with the values it filled: one string for most, the whole list for
  // --registry, where a single empty entry is enough to refuse the run.
  if (!RefuseEmpty({{output, {o->output}},
                    {cpuid_dump, {o->cpuid_dump}},
                    {smbios, {o->smbios}},
                    {registry, o->registry},
                    {log, {o->log}},
                    {module, {o->module}},
                    {read_archive, {o->read_archive}},
                    {save_cpuid_dump, {o->save_cpuid_dump}},
                    {save_smbios, {o->save_smbios}}})) {
    return 2;
  }
  if (width_option->count() > 0) {
    uint32_t n = 0;
    // Zero is refused because Options uses width 0 for "the terminal's, or 80". The upper bound
    // also keeps the cast to int exact.
    if (!ParseWord(width, &n) || n < 1 || n > 100000) {
      Usage("--width: expected a number from 1 to 100000, got '" + width + "'");
      return 2;
    }
    o->width = static_cast<int>(n);
  }
  if (cpu_option->count() > 0) {
    uint32_t n = 0;
    // Zero is a real processor here, and "not given" stays -1, which cannot be typed since
    // ParseWord takes no sign. The bound only limits the number; whether the run may use that
    // processor is for PinToProcessor to find out.
    if (!ParseWord(cpu, &n) || n > 65535) {
      Usage("--cpu: expected a processor number from 0, got '" + cpu + "'");
      return 2;
    }
    o->cpu = static_cast<int>(n);
  }
  if (wmi == "auto") {
    o->wmi.mode = WmiMode::kAuto;
  } else if (wmi == "none") {
    o->wmi.mode = WmiMode::kNone;
  } else {
    uint32_t mhz = 0;
    // Anything but the two exact words must be a clock: "3600" and "0xE10" both give 3600, while
    // "Auto" fails as a number. Zero is refused because BuildWmiProcessors leaves MaxClockSpeed
    // out when the clock is 0.
    if (!ParseWord(wmi, &mhz) || mhz == 0 || mhz > 1000000) {
      Usage("--wmi: expected auto, none or a clock in MHz from 1 to 1000000, got '" + wmi + "'");
      return 2;
    }
    o->wmi.mode = WmiMode::kFixed;
    o->wmi.fixed_mhz = static_cast<int>(mhz);
  }
  if (feature_option->count() > 0) {
    // Every 32-bit value is a valid word, 0 included, so no value could stand for "not given";
    // feature_flag_given carries that instead.
    if (!ParseWord(feature, &o->feature_flag)) {
      Usage("--feature-flag: expected a 32-bit word (decimal or 0x...), got '" + feature + "'");
      return 2;
    }
    o->feature_flag_given = true;
  }
  // Options that would do nothing in the chosen mode are mistakes.
  const bool rendered_text = o->format == Format::kText;
  // Quoted in the messages below, so "--width 100 --format json" ends with "--width has no effect
  // with --format json".
  const std::string mode = "--format " + format;
  struct Conflict {
    bool when;
    std::string what;
  } conflicts[] = {
      {width_option->count() > 0 && !rendered_text, "--width has no effect with " + mode},
      {encoding_option->count() > 0 && !rendered_text, "--encoding has no effect with " + mode},
      {!o->read_archive.empty() && o->format == Format::kArchive, "--read-archive renders as text or json"},
      {!o->read_archive.empty() && o->feature_flag_given, "--feature-flag has no effect with --read-archive"},
      {!o->read_archive.empty() && !o->save_cpuid_dump.empty(), "--save-cpuid-dump has no effect with --read-archive"},
      {!o->read_archive.empty() && !o->save_smbios.empty(), "--save-smbios has no effect with --read-archive"},
      {!o->save_cpuid_dump.empty() && !o->cpuid_dump.empty(),
       "--save-cpuid-dump saves this machine's processor, not the one of --cpuid-dump"},
      {!o->save_smbios.empty() && o->smbios == "none", "--save-smbios has no effect with --smbios none"},
  };
  // The table's order decides which clash is reported when several apply, since the first one ends
  // the run. A new rule needs only a new row, but it can rely only on fields already set above.
  for (const Conflict& c : conflicts) {
    if (c.when) {
      Usage(c.what);
      return 2;
    }
  }
  // Also reached with --version, which is merely recorded in Options; the caller has to act on it.
  return -1;
}

}  // namespace qelv::host
