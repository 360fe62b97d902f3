#include "platform/nominal_clock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/file_read.h"
#include "platform/text_scan.h"

namespace qelv {
namespace {

constexpr unsigned long long kMaxKhz = 1000000000ull;
// A first processor's block is a few KiB; this bounds a file without
// blank lines.
constexpr size_t kMaxBlockBytes = 1 << 20;

unsigned ReadKhzFileAsMhz(const std::string& path) {
  std::string text;
  if (!ReadFileBytes(path, &text, nullptr)) return 0;
  const char* start = text.c_str();
  char* end = nullptr;
  unsigned long long khz = std::strtoull(start, &end, 10);
  if (end == start || khz == 0 || khz > kMaxKhz) return 0;
  return KhzToMhz(khz);
}

// The first processor's block of a cpuinfo file: up to its first blank
// line. The kernel formats /proc/cpuinfo as it is read, one processor at a
// time, so the other processors' blocks are never made.
std::string ReadFirstBlock(const std::string& file) {
  std::string text;
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[4096];
  while (text.size() < kMaxBlockBytes) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size_t searched = text.size() > 0 ? text.size() - 1 : 0;
    text.append(buf, static_cast<size_t>(n));
    size_t end = text.find("\n\n", searched);
    if (end != std::string::npos) {
      text.resize(end + 1);
      break;
    }
  }
  ::close(fd);
  return text;
}

// The value after the colon of the first processor's line whose key
// (before the colon, blanks dropped) is key; false when there is none.
bool FirstBlockValue(std::string_view text, std::string_view key, std::string_view* value) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.empty()) return false;  // the end of the first processor
    start = end + 1;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = line.substr(0, colon);
    while (!name.empty() && text::IsBlank(name.back())) name.remove_suffix(1);
    if (name != key) continue;
    *value = line.substr(colon + 1);
    return true;
  }
  return false;
}

unsigned CpuMhzOfText(std::string_view text) {
  std::string_view value;
  if (!FirstBlockValue(text, "cpu MHz", &value)) return 0;
  std::string number(value);
  const char* from = number.c_str();
  char* stop = nullptr;
  double mhz = std::strtod(from, &stop);
  if (stop == from || !(mhz > 0) || mhz > 1e6) return 0;
  // To the nearest, a half up (as lround, without the maths library).
  const unsigned whole = static_cast<unsigned>(mhz);
  return whole + (mhz - whole >= 0.5 ? 1 : 0);
}

bool HasFlag(std::string_view flags, std::string_view flag) {
  size_t at = 0;
  while (at < flags.size()) {
    while (at < flags.size() && text::IsBlank(flags[at])) ++at;
    size_t end = at;
    while (end < flags.size() && !text::IsBlank(flags[end])) ++end;
    if (flags.substr(at, end - at) == flag) return true;
    at = end;
  }
  return false;
}

}  // namespace

unsigned KhzToMhz(unsigned long long khz) { return static_cast<unsigned>((khz + 500) / 1000); }

unsigned CpufreqClockMhz(const std::string& dir) {
  unsigned mhz = ReadKhzFileAsMhz(dir + "/base_frequency");
  if (!mhz) mhz = ReadKhzFileAsMhz(dir + "/cpuinfo_max_freq");
  return mhz;
}

unsigned CpuinfoClockMhz(const std::string& file) { return CpuMhzOfText(ReadFirstBlock(file)); }

unsigned InvariantTscClockMhzOfText(std::string_view cpuinfo) {
  std::string_view flags;
  if (!FirstBlockValue(cpuinfo, "flags", &flags)) return 0;
  if (!HasFlag(flags, "constant_tsc") || !HasFlag(flags, "nonstop_tsc")) return 0;
  return CpuMhzOfText(cpuinfo);
}

unsigned InvariantTscClockMhz(const std::string& file) { return InvariantTscClockMhzOfText(ReadFirstBlock(file)); }

unsigned PickNominalClockMhz(unsigned cpufreq_mhz, unsigned firmware_mhz, unsigned invariant_tsc_mhz) {
  if (cpufreq_mhz != 0) return cpufreq_mhz;
  return firmware_mhz != 0 ? firmware_mhz : invariant_tsc_mhz;
}

unsigned MachineNominalClockMhz() {
  unsigned cpufreq = CpufreqClockMhz();
  return PickNominalClockMhz(cpufreq, 0, cpufreq != 0 ? 0 : InvariantTscClockMhz());
}

}  // namespace qelv
