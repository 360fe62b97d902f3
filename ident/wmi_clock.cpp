#include "ident/wmi_clock.h"

#include <climits>

#include "base/host_services.h"
#include "base/log_sink.h"
#include "ident/clock.h"
#include "infotree/info_item.h"

namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Decimal in the manner of atoi: leading blanks and one sign, digits up to
// the first other character, 0 without digits. Clamped instead of
// overflowing.
int ParseDecimal(const char* s) {
  while (IsBlank(*s)) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  long long value = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    value = value * 10 + (*s - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

}  // namespace

int GetCPUClockWMI() {
  LogDebug("QELVCPU.DLL GetCPUClockWMI - Start");
  int mhz = 0;
  // The answer belongs to the host: read, never changed or freed.
  if (CInfoItem* answer = CT_QueryWMI(CString(""), CString("Win32_Processor"), 0)) {
    for (int index = 0;; ++index) {
      CInfoItem* instance = FindNthInstance(answer, index);
      if (instance == nullptr) break;
      CString text = GetValueText(instance, "MaxClockSpeed");
      text.TrimRight();
      text.TrimLeft();
      mhz = ParseDecimal(text);
      if (mhz > 0) {
        mhz = RoundCPUClock(mhz);
        LogDebugF("Max Clock Speed From WMI : %dMHz", mhz);
        break;
      }
    }
  }
  LogDebug("QELVCPU.DLL GetCPUClockWMI - End");
  return mhz;
}
