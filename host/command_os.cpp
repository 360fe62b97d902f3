/*
 * Prints the Windows version the platform layer reports, together with the result of each check in
 * one table. OsMain applies the settings first, then ReadIdentity gathers the version fields into
 * an Identity, and Json or Text renders them. The checks are not part of that record: the
 * renderers call them while building the output, so the settings and the files behind them must
 * still be in force at that point.
 */
#include "host/command_os.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/command_args.h"
#include "host/command_settings.h"
#include "ident/os_checks.h"
#include "platform/codepage.h"
#include "platform/win_osversion.h"
#include "sysutil/windows_dir.h"

namespace qelv::host {
namespace {

// One table row: the printed name and a check without arguments. Lambdas that capture nothing
// convert to this plain function pointer, which is how a check with fixed arguments, such as
// IsWinNTMajor(5), fits beside the others.
struct Predicate {
  const char* name;
  BOOL (*check)();
};

// In the order the operating-system checks list them; the two that take
// arguments for 5.0, 5.1 and 6.0.
const Predicate kPredicates[] = {
    {"IsWin9x", IsWin9x},
    {"IsWin95", IsWin95},
    {"IsWin95OSR2", IsWin95OSR2},
    {"IsWin95OSR25", IsWin95OSR25},
    {"IsWin98", IsWin98},
    {"IsWin98SE", IsWin98SE},
    {"IsWinMe", IsWinMe},
    {"IsWin32s", IsWin32s},
    {"IsWinNT", IsWinNT},
    {"IsWinNTMajor(5)", [] { return IsWinNTMajor(5); }},
    {"IsWinNTMajor(6)", [] { return IsWinNTMajor(6); }},
    {"IsWinNTAtLeast(5,0)", [] { return IsWinNTAtLeast(5, 0); }},
    {"IsWinNTAtLeast(5,1)", [] { return IsWinNTAtLeast(5, 1); }},
    {"IsWinNTAtLeast(6,0)", [] { return IsWinNTAtLeast(6, 0); }},
    {"IsWinNT4", IsWinNT4},
    {"IsWin2000", IsWin2000},
    {"IsWin2000OrLater", IsWin2000OrLater},
    {"IsWinXPOrLater", IsWinXPOrLater},
    {"IsWinXPWorkstation", IsWinXPWorkstation},
    {"IsWinXPHome", IsWinXPHome},
    {"IsWinXPProfessional", IsWinXPProfessional},
    {"IsWinServer2003", IsWinServer2003},
    {"IsNTWorkstation", IsNTWorkstation},
    {"IsNTServer", IsNTServer},
    {"IsTerminalServerNT4", IsTerminalServerNT4},
};

struct Identity {
  DWORD platform = 0, major = 0, minor = 0, build = 0;
  std::string service_pack;
  // Kept as the number GetOSVersion returned, and printed as a number, unlike the checks, which
  // are printed as true or false.
  BOOL os_version_result = FALSE;
  bool extended = false;  // the system knows the extended record
  // These two mean something only when extended is true; otherwise they stay 0 and the renderers
  // print null or "none" instead.
  unsigned product_type = 0, suite_mask = 0;
  bool administrator = false;
};

// Asks twice: GetOSVersion for the basic fields and the service pack text, then GetVersionExA for
// the product type and suite mask, which the first call does not give.
Identity ReadIdentity() {
  Identity id;
  char csd[128] = {0};
  id.os_version_result = GetOSVersion(&id.platform, &id.major, &id.minor, &id.build, csd);
  id.service_pack = Cp932ToUtf8(csd);
  OSVERSIONINFOEXA ex;
  std::memset(&ex, 0, sizeof ex);
  // The size tells GetVersionExA which form of the record is wanted, so it must be set after the
  // memset and before the call. A system that knows only the shorter form refuses this size, and
  // that refusal is what clears extended.
  ex.dwOSVersionInfoSize = sizeof ex;
  id.extended = GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex)) != FALSE;
  if (id.extended) {
    id.product_type = ex.wProductType;
    id.suite_mask = ex.wSuiteMask;
  }
  id.administrator = IsAdministrator() != FALSE;
  return id;
}

std::string Json(const Identity& id) {
  nlohmann::ordered_json o;
  o["platform"] = id.platform;
  o["major"] = id.major;
  o["minor"] = id.minor;
  o["build"] = id.build;
  o["service_pack"] = id.service_pack;
  // Without the extended record there is no product type or suite mask.
  o["product_type"] = id.extended ? nlohmann::ordered_json(id.product_type) : nlohmann::ordered_json();
  // A default-constructed value is JSON null, so a reader can tell an absent mask from a mask of
  // 0.
  o["suite_mask"] = id.extended ? nlohmann::ordered_json(id.suite_mask) : nlohmann::ordered_json();
  o["is_administrator"] = id.administrator;
  o["os_version_result"] = id.os_version_result;
  nlohmann::ordered_json predicates = nlohmann::ordered_json::object();
  // The name becomes the object key, so names in the table must differ: a repeated one would
  // overwrite the earlier answer. The ordered type keeps the table's order.
  for (const Predicate& p : kPredicates) predicates[p.name] = p.check() != FALSE;
  o["predicates"] = predicates;
  return CommandJson(o);
}

std::string Text(const Identity& id) {
  char suite[16];
  // At least four hex digits, so 256 prints as 0x0100. A 32-bit value needs at most 11 characters
  // with its terminator, which fits in 16.
  std::snprintf(suite, sizeof suite, "0x%04X", id.suite_mask);
  std::string out = "platform: " + std::to_string(id.platform) + "\nmajor: " + std::to_string(id.major) +
                    "\nminor: " + std::to_string(id.minor) + "\nbuild: " + std::to_string(id.build) +
                    "\nservice_pack: " + id.service_pack + "\nproduct_type: " +
                    (id.extended ? std::to_string(id.product_type) : "none (no extended version record)") +
                    "\nsuite_mask: " + (id.extended ? suite : "none (no extended version record)") +
                    "\nis_administrator: " + (id.administrator ? "true" : "false") +
                    "\nos_version_result: " + std::to_string(id.os_version_result) + "\n";
  for (const Predicate& p : kPredicates) out += std::string(p.name) + ": " + (p.check() ? "true" : "false") + "\n";
  return out;
}

}  // namespace

int OsMain(int argc, char** argv) {
  CLI::App app{
      "The emulated Windows identity (QELV_OS_VERSION: a preset such as win98 or nt4tse, then key=value "
      "overrides) and the answer of every operating-system check."};
  std::string format = "text";
  std::vector<std::string> registry;
  app.add_option("--format", format, "text (default) or json")->type_name("text|json");
  AddRegistryOption(app, &registry);
  // A negative status means go on; zero or more is the exit status to end with.
  if (int status = ParseCommandArgs(app, argc, argv); status >= 0) return status;
  if (!CommandOneOf(argv[0], "--format", format, {"text", "json"})) return 2;
  // Owns the descriptors that QELV_REGISTRY points to after the next step. It must live until the
  // return expression has been evaluated, because the checks run inside it.
  HandedFiles handed;
  if (int status = PrepareCommandSettings(argv[0], registry, &handed); status != 0) return status;
  const Identity id = ReadIdentity();
  return CommandWrite(format == "json" ? Json(id) : Text(id)) ? 0 : 1;
}

}  // namespace qelv::host
