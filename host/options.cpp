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
    if (v > 0xFFFFFFFFull) return false;
  }
  *out = static_cast<uint32_t>(v);
  return true;
}

// Options that name a file take no empty value: "--output ''" is a mistake,
// not "no output given".
bool RefuseEmpty(const CLI::App& app, const std::vector<std::pair<const char*, std::vector<std::string>>>& given) {
  for (const auto& [name, values] : given) {
    if (app.count(name) == 0) continue;
    for (const std::string& v : values) {
      if (v.empty()) {
        std::fprintf(stderr, "qelvcheck: %s: expected a file name, got an empty value\n", name);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

int ParseOptions(int argc, char** argv, Options* o) {
  CLI::App app{"qelvcheck: the processor report of the QELVCPU module"};
  app.name("qelvcheck");
  app.set_help_flag("-h,--help", "print this help and exit");
  std::string format = "text", encoding = "utf-8", wmi = "auto", feature, width;
  app.add_option("--format", format, "text, json or archive")->check(CLI::IsMember({"text", "json", "archive"}));
  app.add_option("--output", o->output, "write the report to FILE (atomically)");
  app.add_option("--width", width, "text width (default: the terminal's, else 80)");
  app.add_option("--encoding", encoding, "text encoding: utf-8 or cp932")->check(CLI::IsMember({"utf-8", "cp932"}));
  app.add_option("--cpuid-dump", o->cpuid_dump, "simulate the processor of a CPUID dump FILE");
  app.add_option("--smbios", o->smbios,
                 "auto, none, a dmidecode --dump-bin FILE or a DIR with smbios_entry_point and DMI");
  app.add_option("--wmi", wmi, "auto, none, or a MaxClockSpeed in MHz");
  app.add_option("--registry", o->registry, "a .reg FILE to load into the registry (repeatable)");
  app.add_option("--log", o->log, "write the module's log lines to FILE, or - for standard error");
  app.add_option("--module", o->module, "the module to load (default: libqelvcpu.so beside qelvcheck)");
  app.add_option("--read-archive", o->read_archive, "render an archive FILE instead of asking the module");
  app.add_option("--feature-flag", feature, "decode a CPUID feature WORD (decimal or 0x...)");
  app.add_flag("--version", o->version, "print the versions of qelvcheck and the module");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "qelvcheck: %s\n", e.what());
    return 2;
  }
  o->format = format == "json" ? Format::kJson : format == "archive" ? Format::kArchive : Format::kText;
  o->encoding = encoding == "cp932" ? Encoding::kCp932 : Encoding::kUtf8;
  o->log_given = app.count("--log") > 0;
  if (!RefuseEmpty(app, {{"--output", {o->output}},
                         {"--cpuid-dump", {o->cpuid_dump}},
                         {"--smbios", {o->smbios}},
                         {"--registry", o->registry},
                         {"--log", {o->log}},
                         {"--module", {o->module}},
                         {"--read-archive", {o->read_archive}}})) {
    return 2;
  }
  if (app.count("--width") > 0) {
    uint32_t n = 0;
    if (!ParseWord(width, &n) || n < 1 || n > 100000) {
      std::fprintf(stderr, "qelvcheck: --width: expected a number from 1 to 100000, got '%s'\n", width.c_str());
      return 2;
    }
    o->width = static_cast<int>(n);
  }
  if (wmi == "auto") {
    o->wmi.mode = WmiMode::kAuto;
  } else if (wmi == "none") {
    o->wmi.mode = WmiMode::kNone;
  } else {
    uint32_t mhz = 0;
    if (!ParseWord(wmi, &mhz) || mhz == 0 || mhz > 1000000) {
      std::fprintf(stderr, "qelvcheck: --wmi: expected auto, none or a clock in MHz, not '%s'\n", wmi.c_str());
      return 2;
    }
    o->wmi.mode = WmiMode::kFixed;
    o->wmi.fixed_mhz = static_cast<int>(mhz);
  }
  if (app.count("--feature-flag") > 0) {
    if (!ParseWord(feature, &o->feature_flag)) {
      std::fprintf(stderr, "qelvcheck: --feature-flag: expected a 32-bit word (decimal or 0x...), not '%s'\n",
                   feature.c_str());
      return 2;
    }
    o->feature_flag_given = true;
  }
  if (!o->read_archive.empty() && o->format == Format::kArchive) {
    std::fprintf(stderr, "qelvcheck: --read-archive renders as text or json\n");
    return 2;
  }
  return -1;
}

}  // namespace qelv::host
