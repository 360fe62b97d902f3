#include "platform/nominal_clock.h"

#include <cmath>
#include <cstdlib>

#include "platform/file_read.h"

namespace qelv {
namespace {

constexpr unsigned long long kMaxKhz = 1000000000ull;

unsigned ReadKhzFileAsMhz(const std::string& path) {
  std::string text;
  if (!ReadFileBytes(path, &text, nullptr)) return 0;
  const char* start = text.c_str();
  char* end = nullptr;
  unsigned long long khz = std::strtoull(start, &end, 10);
  if (end == start || khz == 0 || khz > kMaxKhz) return 0;
  return KhzToMhz(khz);
}

}  // namespace

unsigned KhzToMhz(unsigned long long khz) { return static_cast<unsigned>((khz + 500) / 1000); }

unsigned CpufreqClockMhz(const std::string& dir) {
  unsigned mhz = ReadKhzFileAsMhz(dir + "/base_frequency");
  if (!mhz) mhz = ReadKhzFileAsMhz(dir + "/cpuinfo_max_freq");
  return mhz;
}

unsigned CpuinfoClockMhz(const std::string& file) {
  std::string text;
  if (!ReadFileBytes(file, &text, nullptr)) return 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.compare(0, 7, "cpu MHz") != 0) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) return 0;
    const char* from = line.c_str() + colon + 1;
    char* stop = nullptr;
    double mhz = std::strtod(from, &stop);
    if (stop == from || !(mhz > 0) || mhz > 1e6) return 0;
    return static_cast<unsigned>(std::lround(mhz));
  }
  return 0;
}

unsigned MachineNominalClockMhz() {
  unsigned mhz = CpufreqClockMhz();
  return mhz ? mhz : CpuinfoClockMhz();
}

}  // namespace qelv
