/*
 * Expands each template in turn and prints the results together. A template goes from UTF-8 to
 * code page 932, through ExpandMacros, and back to UTF-8 with a line break. The output is gathered
 * first and written once, so a template that cannot be converted ends the command with no
 * expansions printed.
 */
#include "host/command_expand.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/command_args.h"
#include "host/command_settings.h"
#include "platform/codepage.h"
#include "sysutil/macro_expand.h"

namespace qelv::host {
namespace {

const char kDescription[] =
    "Each TEMPLATE expanded, one per line (UTF-8). Tokens: $(WINDIR) $(WINSYS) $(WINTMP) $(UNKNOWN) $(QELVDIR) "
    "$(QELVEXECDRV) $(COMMONDOCS) $(PROGRAMFILES), registry values $(REG_root_subkey_value), "
    "$(REG2_root;subkey;value), $(REGEX_S_root S subkey S value [S cut]), environment $(ENV_name), INI entries "
    "$(INIEX_S_file S section S key [S cut]) (S: the separator declared first, <US> for _). A failed lookup "
    "leaves %NOTFOUND%.";

// The template in the module's code page; false when a character has no
// place in it (conversion writes '?' for such a one).
bool ToCodePage(const std::string& utf8, std::string* cp932) {
  *cp932 = Utf8ToCp932(utf8);
  // Question marks of the template's own count on both sides: "a?b" gives 1 and 1 and passes,
  // while one character replaced by '?' gives 1 against 0 and fails.
  return std::count(cp932->begin(), cp932->end(), '?') == std::count(utf8.begin(), utf8.end(), '?');
}

}  // namespace

int ExpandMain(int argc, char** argv) {
  CLI::App app{kDescription};
  std::vector<std::string> templates, registry;
  app.add_option("TEMPLATE", templates, "a text with $(...) tokens")->required();
  AddRegistryOption(app, &registry);
  if (int status = ParseCommandArgs(app, argc, argv); status >= 0) return status;
  HandedFiles handed;
  // Here 0 means go on, unlike the -1 of ParseCommandArgs.
  if (int status = PrepareCommandSettings(argv[0], registry, &handed); status != 0) return status;
  std::string out;
  for (const std::string& t : templates) {
    std::string text;
    if (!ToCodePage(t, &text)) {
      return CommandFail("expand: '" + t + "' is not UTF-8 or holds a character the ANSI code page (CP932) lacks");
    }
    const CString expanded = ExpandMacros(CString(text.c_str(), static_cast<int>(text.size())));
    out += Cp932ToUtf8(std::string(expanded.c_str(), static_cast<size_t>(expanded.GetLength()))) + "\n";
  }
  return CommandWrite(out) ? 0 : 1;
}

}  // namespace qelv::host
