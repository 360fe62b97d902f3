/*
 * Runs the drivers command from arguments to output. The options are checked before the log is
 * opened, so a usage error leaves the log target alone. The names then go in code page 932 to
 * GetDriverInfo together with a root item, and that tree is rendered as text, JSON or an archive
 * into one byte string, which is written in a single call.
 */
#include "host/command_drivers.h"

#include <unistd.h>

#include <string>

#include "host/command_args.h"
#include "host/host_log.h"
#include "host/output.h"
#include "host/tree_io.h"
#include "infotree/info_item.h"
#include "platform/codepage.h"
#include "sysutil/driver_info.h"

namespace qelv::host {

int DriversMain(int argc, char** argv) {
  CLI::App app{
      "The driver-information tree of driver or system files: each name looked for where Windows keeps "
      "them on drive C (QELV_DRIVE_C), with its date, size, link time, versions, language and texts."};
  std::string names, format = "text", output, log;
  bool search = false;
  app.add_option("NAMES", names, "comma-separated names: atapi.sys, system32\\drivers\\cdrom.sys, ...")->required();
  app.add_flag("--search", search,
               "search every usual place and suffix (as for service image paths) instead of the listed places");
  app.add_option("--format", format, "text (default), json or archive")->type_name("text|json|archive");
  app.add_option("--output", output, "write to FILE instead of standard output")->type_name("FILE");
  app.add_option("--log", log, "append the log lines to FILE, or - for standard error")->type_name("FILE|-");
  // Zero (help printed) ends the command too; only -1 goes on.
  if (int status = ParseCommandArgs(app, argc, argv); status >= 0) return status;
  const std::string name = argv[0];
  if (!CommandOneOf(name, "--format", format, {"text", "json", "archive"})) return 2;
  // The count tells an option given with an empty value from one left out, as both leave the
  // string empty.
  if (app.count("--output") > 0 && output.empty()) return CommandUsage(name, "--output: expected a file name");
  if (app.count("--log") > 0 && log.empty()) return CommandUsage(name, "--log: expected a file name or -");
  // Refused only when standard output is a terminal; a pipe or a redirected file may take the
  // binary archive.
  if (format == "archive" && (output.empty() || output == "-") && isatty(STDOUT_FILENO)) {
    return CommandUsage(name, "--format archive writes binary; use --output FILE");
  }
  if (!log.empty() && !SetLogTarget(log)) return CommandFail(log + ": cannot open the log file");

  TreePtr root(new CInfoItem());
  // The names as the module reads them: in its code page.
  root->SetNameValue("Driver files", Utf8ToCp932(names).c_str());
  GetDriverInfo(root.get(), Utf8ToCp932(names).c_str(), search ? DRIVER_INFO_SEARCH : DRIVER_INFO_LISTED);

  std::string bytes;
  if (format == "json") {
    bytes = ToJson(root.get());
  } else if (format == "archive") {
    const std::vector<uint8_t> archive = ArchiveTree(root.get());
    bytes.assign(archive.begin(), archive.end());
  } else {
    bytes = ToText(root.get(), TerminalWidth(), Encoding::kUtf8);
  }
  std::string error;
  // The flush is skipped after a failed write, so error keeps the first reason.
  const bool written = WriteOutput(output, bytes, &error) && FlushStandardOutput(&error);
  // Closed before the result is looked at, so both outcomes pass here.
  CloseLog();
  return written ? 0 : CommandFail(error);
}

}  // namespace qelv::host
