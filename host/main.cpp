// qelvcheck: loads the QELVCPU module, lends it the host services and
// prints its processor report.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/host_log.h"
#include "host/module.h"
#include "host/options.h"
#include "host/output.h"
#include "host/services.h"
#include "host/smbios_table.h"
#include "host/tree_io.h"
#include "infotree/info_item.h"
#include "platform/cpuid_dump.h"
#include "platform/debug_output.h"
#include "platform/reg_file.h"
#include "res/version.h"

using namespace qelv::host;

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "qelvcheck: %s\n", message.c_str());
  return 1;
}

std::string Render(const CInfoItem* root, const Options& o) {
  if (o.format == Format::kJson) return ToJson(root);
  int width = o.width > 0 ? o.width : (o.output.empty() ? TerminalWidth() : 80);
  return ToText(root, width, o.encoding);
}

// The archive comes from the tree's own Serialize; the other forms are
// rendered from a copy, so the module's tree is only read.
std::string Output(CInfoItem* tree, const Options& o) {
  if (o.format == Format::kArchive) {
    std::vector<uint8_t> a = ArchiveTree(tree);
    return std::string(a.begin(), a.end());
  }
  TreePtr copy = CopyTree(tree);
  return Render(copy.get(), o);
}

int Emit(const std::string& bytes, const Options& o) {
  std::string error;
  if (!WriteOutput(o.output, bytes, &error)) return Fail(error);
  return 0;
}

// Checks the platform settings before the module sees them.
int PrepareEnvironment(const Options& o) {
  if (!o.cpuid_dump.empty()) {
    qelv::CpuidTable table;
    std::string error;
    if (!qelv::ParseCpuidDumpFile(o.cpuid_dump, &table, &error)) return Fail(error);
    setenv("QELV_CPUID_DUMP", o.cpuid_dump.c_str(), 1);
  }
  if (!o.registry.empty()) {
    std::string joined;
    for (const std::string& file : o.registry) {
      std::string error;
      std::string bytes;
      std::vector<qelv::RegOp> ops;
      if (!ReadWholeFile(file, &bytes, &error) || !qelv::ParseRegFile(bytes, file, &ops, &error)) return Fail(error);
      joined += (joined.empty() ? "" : ":") + file;
    }
    setenv("QELV_REGISTRY", joined.c_str(), 1);
  }
  if (o.log_given && !SetLogTarget(o.log)) return Fail(o.log + ": cannot open the log file");
  return 0;
}

int ReadArchiveFile(const Options& o) {
  std::string bytes, error;
  if (!ReadWholeFile(o.read_archive, &bytes, &error)) return Fail(error);
  TreePtr tree = ReadArchive(std::vector<uint8_t>(bytes.begin(), bytes.end()), &error);
  if (!tree) return Fail(o.read_archive + ": not a report archive: " + error);
  return Emit(Render(tree.get(), o), o);
}

}  // namespace

int main(int argc, char** argv) {
  // Only the module's trees are traced on the debugger channel; the host's
  // own (copies, archive reads, WMI answers) are freed silently.
  qelv::SetDebugOutputHook([](const char*) {});
  Options o;
  int status = ParseOptions(argc, argv, &o);
  if (status >= 0) return status;
  if ((status = PrepareEnvironment(o)) != 0) return status;
  if (!o.read_archive.empty()) return ReadArchiveFile(o);

  LoadedModule module;
  std::string error;
  if (!module.Load(o.module.empty() ? DefaultModulePath() : o.module, &error)) return Fail(error);
  const ModuleEntryPoints& m = module.entry();
  if (o.version) {
    std::printf("qelvcheck %s\nmodule %s\n", QELV_VERSION_TEXT, m.GetExtDLLVersion());
    return 0;
  }

  SmbiosTable smbios;
  if (o.smbios != "none") {
    SmbiosLoadResult r = smbios.Load(o.smbios);
    if (!r.ok) return Fail(o.smbios + ": " + r.error);
  }
  InstallServices(&smbios, o.wmi);

  m.StartDLL();
  m.SetCTEntryPoint(HostGetSMBIOSStruct, HostGetSMBIOSStructByHandle, HostGetSMBIOSVersion, HostQueryWMI, HostService,
                    HostService);
  // A feature-flag tree is ours to free (through its virtual destructor,
  // the module's code); the report stays the module's.
  CInfoItem* tree = o.feature_flag_given ? m.GetCPUFeatureFlag(o.feature_flag, 0, nullptr) : m.GetCPUInfo();
  if (tree == nullptr) {
    m.StopDLL();
    ReleaseServices();
    CloseLog();
    return Fail(std::string("the module answered no tree (") +
                (o.feature_flag_given ? "GetCPUFeatureFlag" : "GetCPUInfo") + " returned null)");
  }
  std::string bytes = Output(tree, o);
  if (o.feature_flag_given) delete tree;
  m.StopDLL();
  ReleaseServices();
  status = Emit(bytes, o);
  CloseLog();
  return status;
}
