// Templates of any bytes expanded against a small registry, INI file and
// environment, with self-referring and growing values among them: every
// expansion ends, within its bounds.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "framework/cstring.h"
#include "platform/registry.h"
#include "sysutil/macro_expand.h"

namespace {

const char kRegistry[] =
    "Windows Registry Editor Version 5.00\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halden\\Qelvane]\n"
    "\"InstallPath\"=\"D:\\\\Qelvane\"\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Fuzz]\n"
    "\"Path\"=\"C:\\\\Tools\\\\run.exe\"\n"
    "\"Self\"=\"$(REG_HKLM_Software\\\\Fuzz_Self)\"\n"
    "\"Grow\"=\"ab$(REG_HKLM_Software\\\\Fuzz_Grow)$(REG_HKLM_Software\\\\Fuzz_Grow)\"\n"
    "\"Ini\"=\"$(INIEX_|_C:\\\\fuzz.ini|S|Loop)\"\n"
    "\"Bin\"=hex:81,29,28,00,41\n"
    "[HKEY_CURRENT_USER\\Software\\My_Tools]\n"
    "\"Dir\"=\"$(ENV_QELV_FUZZ_LOOP)\"\n";

const char kIni[] =
    "[S]\n"
    "Run=C:\\Tools\\run.exe\n"
    "Loop=$(REG2_HKLM;Software\\Fuzz;Ini)x\n"
    "Win=$(WINDIR)\\$(WINSYS)\n"
    "[T]\n"
    "Empty=\n";

// Drive C in a folder of its own for the whole run.
struct Fixture {
  Fixture() {
    char pattern[] = "/tmp/qelv-fuzz-expand-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    drive = pattern;
    std::ofstream(drive + "/fuzz.ini") << kIni;
    mkdir((drive + "/WINDOWS").c_str(), 0755);
    std::ofstream(drive + "/WINDOWS/win.ini") << kIni;
    setenv("QELV_DRIVE_C", drive.c_str(), 1);
    setenv("QELV_OS_VERSION", "nt4tse", 1);
    setenv("windir", "C:\\WINDOWS", 1);
    setenv("QELV_FUZZ_LOOP", "$(ENV_QELV_FUZZ_LOOP)$(ENV_QELV_FUZZ_LOOP)", 1);
    unsetenv("QELV_REGISTRY");
    unsetenv("QELV_REGISTRY_SAVE");
    std::string error;
    if (!qelv::registry::ApplyRegText(kRegistry, "fixture.reg", &error)) std::abort();
  }
  ~Fixture() {
    unlink((drive + "/WINDOWS/win.ini").c_str());
    rmdir((drive + "/WINDOWS").c_str());
    unlink((drive + "/fuzz.ini").c_str());
    rmdir(drive.c_str());
  }
  std::string drive;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  // A template is a text: it ends at its first NUL.
  const char* text = reinterpret_cast<const char*>(data);
  const size_t length = strnlen(text, size);
  const CString input(text, static_cast<int>(length));
  const int in = input.GetLength();

  const CString once = ExpandFirstMacro(input);
  if (once.GetLength() > in + kMaxTokenExpansion) std::abort();

  const CString out = ExpandMacros(input);
  const int limit = in > kMaxExpandedText ? in : kMaxExpandedText;
  if (out.GetLength() > limit) std::abort();
  // A text without a token comes back as it was.
  if (std::strstr(input, "$(") == nullptr &&
      (out.GetLength() != in || std::memcmp(out.c_str(), input.c_str(), static_cast<size_t>(in)) != 0)) {
    std::abort();
  }
  return 0;
}
