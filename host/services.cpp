#include "host/services.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "framework/cstring.h"
#include "infotree/info_item.h"
#include "platform/codepage.h"
#include "platform/file_read.h"
#include "platform/nominal_clock.h"
#include "platform/processor.h"

namespace qelv::host {
namespace {

struct State {
  const SmbiosTable* smbios = nullptr;
  WmiSettings wmi;
  // Answers handed to the module stay alive until the services go.
  std::vector<TreePtr> answers;
};
State& TheState() {
  static State state;
  return state;
}

// MaxClockSpeed is the first clock known of: the processor's own
// (cpufreq, or a dump's), the SMBIOS Max Speed, the invariant counter's.
struct Socket {
  std::string name, vendor;
  int logical = 0;
  unsigned own_mhz = 0;
  unsigned smbios_mhz = 0;
  unsigned counter_mhz = 0;
};

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  size_t b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Each socket's name and maker from /proc/cpuinfo (those of its first
// processor's block) and its processors, over text read so far.
struct CpuinfoSockets {
  std::map<std::string, Socket> by_id;
  std::map<std::string, std::set<std::string>> logical;
};

CpuinfoSockets ParseCpuinfo(const std::string& text) {
  CpuinfoSockets out;
  std::istringstream in(text);
  std::string line, id = "0", name, vendor;
  std::string processor;
  auto flush = [&]() {
    if (processor.empty()) return;
    Socket& s = out.by_id[id];
    if (s.name.empty()) s.name = name;
    if (s.vendor.empty()) s.vendor = vendor;
    out.logical[id].insert(processor);
    processor.clear();
    id = "0";
  };
  while (std::getline(in, line)) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) {
      flush();
      continue;
    }
    std::string key = Trim(line.substr(0, colon)), value = Trim(line.substr(colon + 1));
    if (key == "processor") processor = value;
    if (key == "physical id") id = value;
    if (key == "model name") name = value;
    if (key == "vendor_id") vendor = value;
  }
  flush();
  return out;
}

std::string ReadSmallFile(const std::string& path) {
  std::string text;
  return ReadFileBytes(path, &text, nullptr) ? Trim(text) : std::string();
}

// The online processors ("0-3,8"), ascending; empty when unreadable.
std::vector<int> OnlineProcessors() {
  std::vector<int> cpus;
  const std::string list = ReadSmallFile("/sys/devices/system/cpu/online");
  std::istringstream in(list);
  for (std::string range; std::getline(in, range, ',');) {
    char* end = nullptr;
    long first = std::strtol(range.c_str(), &end, 10);
    long last = *end == '-' ? std::strtol(end + 1, &end, 10) : first;
    if (*end != '\0' || first < 0 || last < first || last > 65535) return {};
    for (long cpu = first; cpu <= last; ++cpu) cpus.push_back(static_cast<int>(cpu));
  }
  return cpus;
}

// /proc/cpuinfo up to the end of the block of processor last: the kernel
// makes the file as it is read, and each processor's block costs it tens
// of microseconds, so the sockets' first blocks are all that is read.
std::string ReadCpuinfoThrough(int last) {
  std::string text;
  int fd = ::open(kCpuinfoFile, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  const std::string next = "processor\t: " + std::to_string(last + 1) + "\n";
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size_t from = text.size() > next.size() ? text.size() - next.size() : 0;
    text.append(buf, static_cast<size_t>(n));
    if (text.find(next, from) != std::string::npos) break;
  }
  ::close(fd);
  return text;
}

// The sockets as sysfs groups the online processors, named from their first
// blocks of /proc/cpuinfo; false when sysfs or the blocks do not say.
bool SocketsFromSysfs(CpuinfoSockets* sockets, std::string* text) {
  std::map<std::string, std::set<std::string>> logical;
  std::map<std::string, int> first;
  for (int cpu : OnlineProcessors()) {
    const std::string id =
        ReadSmallFile("/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/physical_package_id");
    if (id.empty()) return false;
    logical[id].insert(std::to_string(cpu));
    first.emplace(id, cpu);
  }
  if (logical.empty()) return false;
  int last = 0;
  for (const auto& entry : first) last = std::max(last, entry.second);
  *text = ReadCpuinfoThrough(last);
  CpuinfoSockets named = ParseCpuinfo(*text);
  for (const auto& [id, cpus] : logical) {
    auto found = named.by_id.find(id);
    // Each socket's first processor must have been read, under its id.
    if (found == named.by_id.end() || named.logical[id].count(std::to_string(first[id])) == 0) return false;
    sockets->by_id[id] = found->second;
  }
  sockets->logical = std::move(logical);
  return true;
}

// Sockets of the real machine.
std::vector<Socket> RealSockets() {
  CpuinfoSockets sockets;
  std::string text;
  if (!SocketsFromSysfs(&sockets, &text)) {
    if (!ReadFileBytes(kCpuinfoFile, &text, nullptr)) text.clear();
    sockets = ParseCpuinfo(text);
  }
  // cpufreq as the registry's "~MHz" reads it; the invariant counter's
  // clock waits behind the SMBIOS Max Speed (SmbiosSockets).
  const unsigned mhz = CpufreqClockMhz();
  const unsigned counter = mhz != 0 ? 0 : InvariantTscClockMhzOfText(text);
  std::vector<Socket> out;
  for (auto& [key, s] : sockets.by_id) {
    s.logical = static_cast<int>(sockets.logical[key].size());
    s.own_mhz = mhz;
    s.counter_mhz = counter;
    out.push_back(s);
  }
  if (out.empty()) out.push_back(Socket{"", "", 1, mhz, 0, counter});
  return out;
}

// The simulated processor's one socket.
std::vector<Socket> SimulatedSockets() {
  Processor& p = ActiveProcessor();
  Socket s;
  if (p.ProbeFlags() == kProbeCpuid) {
    CpuidRegs l0 = p.Cpuid(0);
    char vendor[13] = {0};
    std::memcpy(vendor, &l0.ebx, 4);
    std::memcpy(vendor + 4, &l0.edx, 4);
    std::memcpy(vendor + 8, &l0.ecx, 4);
    s.vendor = vendor;
    if (p.Cpuid(0x80000000).eax >= 0x80000004) {
      char brand[49] = {0};
      for (uint32_t i = 0; i < 3; ++i) {
        CpuidRegs r = p.Cpuid(0x80000002 + i);
        std::memcpy(brand + 16 * i, &r, 16);
      }
      s.name = Trim(brand);
    }
  }
  s.logical = static_cast<int>(p.LogicalProcessorCount());
  s.own_mhz = p.NominalClockMhz();
  return {s};
}

void AddValue(CInfoItem* instance, const char* name, const std::string& value) {
  instance->AddChild(CString(name), CString(value.c_str()))->m_dwAttribute = INFO_KIND_VALUE;
}

std::string Quoted(const std::string& s) { return "\"" + Utf8ToCp932(s) + "\""; }

}  // namespace

// One socket per SMBIOS processor structure when the table has them;
// names and counts from the processor itself where SMBIOS has none.
std::vector<Socket> SmbiosSockets(const SmbiosTable& smbios, const std::vector<Socket>& cpu) {
  std::vector<Socket> out;
  for (const SmbiosStructure& s : smbios.structures()) {
    if (s.type != 4) continue;
    size_t i = out.size();
    Socket socket = i < cpu.size() ? cpu[i] : Socket{};
    if (i >= cpu.size() && !cpu.empty()) {
      socket.own_mhz = cpu[0].own_mhz;
      socket.counter_mhz = cpu[0].counter_mhz;
    }
    const char* version = s.String(s.Byte(0x10));
    const char* maker = s.String(s.Byte(0x07));
    if (socket.name.empty() && version != nullptr) socket.name = Trim(version);
    if (socket.vendor.empty() && maker != nullptr) socket.vendor = Trim(maker);
    socket.smbios_mhz = s.Word(0x14);  // Max Speed
    out.push_back(socket);
  }
  return out;
}

TreePtr BuildWmiProcessors(const WmiSettings& settings, const SmbiosTable& smbios) {
  if (settings.mode == WmiMode::kNone) return TreePtr();
  std::vector<Socket> sockets;
  if (settings.mode == WmiMode::kFixed) {
    sockets.push_back(Socket{"", "", 0, settings.fixed_mhz > 0 ? static_cast<unsigned>(settings.fixed_mhz) : 0u});
  } else {
    sockets = settings.simulated_processor ? SimulatedSockets() : RealSockets();
    std::vector<Socket> from_smbios = SmbiosSockets(smbios, sockets);
    if (!from_smbios.empty()) sockets = std::move(from_smbios);
  }
  TreePtr root(new CInfoItem());
  root->SetName("Win32_Processor");
  for (size_t i = 0; i < sockets.size(); ++i) {
    const Socket& s = sockets[i];
    CInfoItem* instance = root->AddChild(CString("Win32_Processor"), CString(""));
    instance->m_dwAttribute = INFO_KIND_INSTANCE;
    AddValue(instance, "DeviceID", Quoted("CPU" + std::to_string(i)));
    if (settings.mode != WmiMode::kFixed) {
      AddValue(instance, "Name", Quoted(s.name));
      AddValue(instance, "Manufacturer", Quoted(s.vendor));
      AddValue(instance, "NumberOfLogicalProcessors", std::to_string(s.logical));
    }
    const unsigned mhz = PickNominalClockMhz(s.own_mhz, s.smbios_mhz, s.counter_mhz);
    if (mhz > 0) AddValue(instance, "MaxClockSpeed", std::to_string(mhz));
  }
  return root;
}

void InstallServices(const SmbiosTable* smbios, const WmiSettings& wmi) {
  State& st = TheState();
  st.smbios = smbios;
  st.wmi = wmi;
}

void ReleaseServices() {
  State& st = TheState();
  st.answers.clear();
  st.smbios = nullptr;
}

extern "C" {

const void* HostGetSMBIOSStruct(int type, int instance) {
  const SmbiosTable* t = TheState().smbios;
  return t == nullptr ? nullptr : t->StructByTypeInstance(static_cast<uint8_t>(type & 0xFF), instance);
}

const void* HostGetSMBIOSStructByHandle(int handle) {
  const SmbiosTable* t = TheState().smbios;
  return t == nullptr ? nullptr : t->StructByHandle(static_cast<uint16_t>(handle & 0xFFFF));
}

int HostGetSMBIOSVersion(BYTE* major, BYTE* minor) {
  const SmbiosTable* t = TheState().smbios;
  if (t == nullptr) return 0;
  uint8_t ma = 0, mi = 0;
  t->version(&ma, &mi);
  if (major != nullptr) *major = ma;
  if (minor != nullptr) *minor = mi;
  return 1;
}

CInfoItem* HostQueryWMI(const char*, const char* class_name, int) {
  State& st = TheState();
  if (class_name == nullptr || std::strcmp(class_name, "Win32_Processor") != 0) return nullptr;
  static const SmbiosTable empty;
  TreePtr answer = BuildWmiProcessors(st.wmi, st.smbios != nullptr ? *st.smbios : empty);
  CInfoItem* raw = answer.get();
  if (answer) st.answers.push_back(std::move(answer));
  return raw;
}

int HostService(int, int, int, int, int) { return 0; }

}  // extern "C"

}  // namespace qelv::host
