/*
 * Reports the machine model as text or JSON. The options are settled first; then one
 * GetMachineModel call fills four buffers, and its result decides which of them are printed. The
 * strings pass from code page 932 to UTF-8 on the way out, and the whole answer is built before a
 * single write.
 */
#include "host/command_model.h"

#include <string>

#include <nlohmann/json.hpp>

#include "host/command_args.h"
#include "platform/codepage.h"
#include "sysutil/machine_model.h"

namespace qelv::host {

int ModelMain(int argc, char** argv) {
  CLI::App app{
      "The machine model: the model code of c:\\hldut\\model.hmd on drive C (QELV_DRIVE_C), named by "
      "c:\\hldut\\hdid.dat (code, tab, product name, tab, model numbers[, tab, extra text])."};
  std::string format = "text";
  app.add_option("--format", format, "text (default) or json")->type_name("text|json");
  if (int status = ParseCommandArgs(app, argc, argv); status >= 0) return status;
  if (!CommandOneOf(argv[0], "--format", format, {"text", "json"})) return 2;

  char code[kMachineModelChars], product[kMachineModelChars], numbers[kMachineModelChars], extra[kMachineModelChars];
  // Only a return of 1 counts as identified. The code buffer is read in either case, the other
  // three only when this is true.
  const bool identified = GetMachineModel(code, product, numbers, extra) == 1;
  std::string out;
  if (format == "json") {
    nlohmann::ordered_json o;
    o["identified"] = identified;
    o["code"] = Cp932ToUtf8(code);
    if (identified) {
      o["product_name"] = Cp932ToUtf8(product);
      o["model_numbers"] = Cp932ToUtf8(numbers);
      o["extra"] = Cp932ToUtf8(extra);
    }
    out = CommandJson(o);
  } else if (identified) {
    out = "code: " + Cp932ToUtf8(code) + "\nproduct name: " + Cp932ToUtf8(product) +
          "\nmodel numbers: " + Cp932ToUtf8(numbers) + "\nextra text: " + Cp932ToUtf8(extra) + "\n";
  } else if (code[0] != '\0') {
    out = "not identified (model code " + Cp932ToUtf8(code) + ")\n";
  } else {
    out = std::string("not identified (no model code in ") + kMachineModelFile + ")\n";
  }
  // A machine that is not identified still ends with 0; only a failed write gives 1.
  return CommandWrite(out) ? 0 : 1;
}

}  // namespace qelv::host
