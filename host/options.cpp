#include "host/options.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace qelv::host {
namespace {

// A whole number in decimal or with 0x, within 32 bits.
bool ParseWord(const std::string& text, uint32_t* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || end == text.c_str() || *end != '\0' || v > 0xFFFFFFFFull || text[0] == '-') return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

int ParseOptions(int argc, char** argv, Options* o) {
  CLI::App app{"qelvcheck: the processor report of the QELVCPU module"};
  app.name("qelvcheck");
  app.set_help_flag("-h,--help", "print this help and exit");
  std::string format = "text", encoding = "utf-8", wmi = "auto", feature;
  app.add_option("--format", format, "text, json or archive")->check(CLI::IsMember({"text", "json", "archive"}));
  app.add_option("--output", o->output, "write the report to FILE (atomically)");
  app.add_option("--width", o->width, "text width (default: the terminal's, else 80)")->check(CLI::Range(1, 100000));
  app.add_option("--encoding", encoding, "text encoding: utf-8 or cp932")->check(CLI::IsMember({"utf-8", "cp932"}));
  app.add_option("--cpuid-dump", o->cpuid_dump, "simulate the processor of a CPUID dump FILE");
  app.add_option("--smbios", o->smbios, "auto, none, a dmidecode --dump-bin FILE or a DIR with smbios_entry_point and DMI");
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
  o->wmi.simulated_processor = !o->cpuid_dump.empty();
  return -1;
}

}  // namespace qelv::host
