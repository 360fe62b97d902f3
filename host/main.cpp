// qelvcheck: loads the QELVCPU module, lends it the host services and
// prints its processor report.
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "host/commands.h"
#include "host/host_log.h"
#include "host/inputs.h"
#include "host/module.h"
#include "host/options.h"
#include "host/output.h"
#include "host/pinning.h"
#include "host/services.h"
#include "host/smbios_table.h"
#include "host/tree_io.h"
#include "infotree/info_item.h"
#include "platform/atomic_file.h"
#include "platform/cpuid_dump.h"
#include "platform/debug_output.h"
#include "platform/processor.h"
#include "res/version.h"

using namespace qelv::host;

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "qelvcheck: %s\n", message.c_str());
  return 1;
}

std::string Render(const CInfoItem* root, const Options& o) {
  if (o.format == Format::kJson) return ToJson(root);
  const bool to_terminal = o.output.empty() || o.output == "-";
  int width = o.width > 0 ? o.width : (to_terminal ? TerminalWidth() : 80);
  return ToText(root, width, o.encoding);
}

// The archive comes from the tree's own Serialize; the other forms read
// the module's tree in place, copying none of it.
std::string Output(CInfoItem* tree, const Options& o) {
  if (o.format == Format::kArchive) {
    std::vector<uint8_t> a = ArchiveTree(tree);
    return std::string(a.begin(), a.end());
  }
  return Render(tree, o);
}

// The status to end with once what went to standard output is there.
int EndStandardOutput(int status) {
  std::cout.flush();
  std::string error;
  if (!FlushStandardOutput(&error)) return Fail(error);
  return status;
}

int Emit(const std::string& bytes, const Options& o) {
  std::string error;
  if (!WriteOutput(o.output, bytes, &error)) return Fail(error);
  return 0;
}

void Warn(const std::string& message) { std::fprintf(stderr, "qelvcheck: warning: %s\n", message.c_str()); }

// The dump the run simulates, when there is one. The host answers from the
// table it checked, not from a second reading of the same bytes.
struct ActiveDump {
  std::string file;
  unsigned clock_mhz = 0;
  std::unique_ptr<qelv::ScopedProcessor> processor;
};

// Checks the platform settings before the module sees them: those of the
// command line, else those the user set in the environment.
int PrepareEnvironment(Options* o, HandedFiles* handed, ActiveDump* active) {
  std::string error;
  if (!PrepareIdentityAndRegistry(o->registry, handed, &error)) return Fail(error);
  const char* named = std::getenv("QELV_CPUID_DUMP");
  const std::string dump = !o->cpuid_dump.empty() ? o->cpuid_dump : named != nullptr ? named : "";
  if (!dump.empty()) {
    qelv::CpuidTable table;
    if (!HandCpuidDump(dump, handed, &table, &error)) return Fail(error);
    active->file = dump;
    active->clock_mhz = table.clock_mhz;
    active->processor = std::make_unique<qelv::ScopedProcessor>(std::move(table));
    o->wmi.simulated_processor = true;
  }
  if (o->log_given && !SetLogTarget(o->log)) return Fail(o->log + ": cannot open the log file");
  return 0;
}

// "450 MHz" or "2.60 GHz" in MHz; -1 for any other text.
int ClockValueMhz(const std::string& v) {
  size_t digits = 0;
  while (digits < v.size() && digits < 7 && v[digits] >= '0' && v[digits] <= '9') ++digits;
  if (digits == 0) return -1;
  const int whole = std::stoi(v.substr(0, digits));
  const std::string rest = v.substr(digits);
  if (rest == " MHz") return whole;
  if (digits <= 4 && rest.size() == 7 && rest[0] == '.' && std::isdigit(static_cast<unsigned char>(rest[1])) &&
      std::isdigit(static_cast<unsigned char>(rest[2])) && rest.compare(3, 4, " GHz") == 0) {
    return whole * 1000 + (rest[1] - '0') * 100 + (rest[2] - '0') * 10;
  }
  return -1;
}

// The clock the report shows: the value of the first item below the
// report's own root that reads as a clock; -1 when it shows none.
int ReportClockMhz(CInfoItem* root) {
  CInfoItem* report = root ? GetChildAt(root, 0) : nullptr;
  for (int i = 0; report && i < report->GetChildCount(); ++i) {
    const int mhz = ClockValueMhz(static_cast<const char*>(GetChildAt(report, i)->m_strValue));
    if (mhz >= 0) return mhz;
  }
  return -1;
}

// What the run saves beside the report; the report's clock goes into the
// dump so that a replay shows it too.
int SaveReplayFiles(const Options& o, int clock_mhz, const SmbiosTable& smbios) {
  std::string error;
  if (!o.save_cpuid_dump.empty()) {
    std::string text = qelv::FormatRawCpuidDump(qelv::ActiveProcessor(), clock_mhz > 0 ? clock_mhz : 0);
    if (!qelv::WriteFileAtomically(o.save_cpuid_dump, text, &error)) return Fail(error);
  }
  if (!o.save_smbios.empty() && !smbios.SaveDumpBin(o.save_smbios, &error)) return Fail(error);
  return 0;
}

int ReadArchiveFile(const Options& o) {
  std::string bytes, error;
  if (!ReadWholeFile(o.read_archive, &bytes, &error, kMaxInputBytes)) return Fail(error);
  TreePtr tree = ReadArchive(std::vector<uint8_t>(bytes.begin(), bytes.end()), &error);
  if (!tree) return Fail(o.read_archive + ": not a report archive: " + error);
  return Emit(Render(tree.get(), o), o);
}

}  // namespace

int main(int argc, char** argv) {
  // Only the module's trees are traced on the debugger channel; the host's
  // own (copies, archive reads, WMI answers) are freed silently.
  qelv::SetDebugOutputHook([](const char*) {});
  // Past a file-size limit a write fails and is reported, rather than the
  // signal ending the run halfway through writing.
  std::signal(SIGXFSZ, SIG_IGN);
  if (argc > 1) {
    if (CommandMain command = FindCommand(argv[1])) return command(argc - 1, argv + 1);
  }
  Options o;
  int status = ParseOptions(argc, argv, &o);
  if (status == 0) return EndStandardOutput(status);
  if (status > 0) return status;
  HandedFiles handed;
  ActiveDump dump;
  if ((status = PrepareEnvironment(&o, &handed, &dump)) != 0) return status;
  if (!o.read_archive.empty()) return ReadArchiveFile(o);
  if (o.format == Format::kArchive && (o.output.empty() || o.output == "-") && isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "qelvcheck: --format archive writes binary; use --output FILE (see qelvcheck --help)\n");
    return 2;
  }
  std::string pin_error;
  if (!PinToProcessor(o.cpu, &pin_error)) return Fail(pin_error);

  LoadedModule module;
  std::string error;
  if (!module.Load(o.module, &error)) return Fail(error);
  const ModuleEntryPoints& m = module.entry();
  if (o.version) {
    std::printf("qelvcheck %s\nmodule %s\n", QELV_VERSION_TEXT, m.GetExtDLLVersion());
    return EndStandardOutput(0);
  }

  SmbiosTable smbios;
  if (o.smbios != "none") {
    SmbiosLoadResult r = smbios.Load(o.smbios);
    if (!r.ok) return Fail(o.smbios + ": " + r.error);
    // What is valid is used; what was cut or dropped is said.
    const std::string source = o.smbios == "auto" ? SmbiosTable::kSysfsDir : o.smbios;
    for (const std::string& w : smbios.warnings()) Warn(source + ": " + w);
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
  // The clock shown matters only to a saved dump and to a dump without one.
  const bool clock_wanted = !o.save_cpuid_dump.empty() || (!dump.file.empty() && dump.clock_mhz == 0);
  const int clock_mhz = o.feature_flag_given || !clock_wanted ? -1 : ReportClockMhz(tree);
  if (!dump.file.empty() && dump.clock_mhz == 0 && clock_mhz == 0) {
    Warn(dump.file + ": the dump gives no clock, so the report shows 0 MHz; add a line \"# qelv: clock-mhz N\"");
  }
  std::string bytes = Output(tree, o);
  if (o.feature_flag_given) delete tree;
  if ((status = SaveReplayFiles(o, clock_mhz, smbios)) != 0) {
    m.StopDLL();
    ReleaseServices();
    CloseLog();
    return status;
  }
  m.StopDLL();
  ReleaseServices();
  status = Emit(bytes, o);
  CloseLog();
  return status;
}
