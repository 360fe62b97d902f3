// SMBIOSGetCPUInfo: the sub-tree of one processor socket from its SMBIOS
// processor structure (type 4), with the caches it names and, last, the
// CPUID report of the processor this code runs on.
#include "smbios/processor_report.h"

#include "base/app.h"
#include "base/host_services.h"
#include "base/log_sink.h"
#include "cpureport/report.h"
#include "framework/cstring.h"
#include "ident/naming.h"
#include "infotree/info_item.h"
#include "res/labels.h"
#include "smbios/cache_report.h"

namespace {

constexpr BYTE kProcessorType = 4;

// Processor structure fields.
constexpr int kSocketDesignation = 0x04;
constexpr int kProcessorId = 0x08;
constexpr int kExternalClock = 0x12;
constexpr int kCurrentSpeed = 0x16;
constexpr int kStatus = 0x18;
constexpr int kCacheHandles = 0x1A;  // L1, L2, L3: three words
// The cache handles came with SMBIOS 2.1; an older, shorter structure has none.
constexpr int kLengthWithCaches = 0x20;
// The handle SMBIOS stores for a cache level that is not there.
constexpr DWORD kNoCache = 0xFFFF;

// Bits 0-2 of the status byte.
const char kCpuStatus[] =
    "Unknown\0CPU Enabled\0CPU Disabled by User via BIOS Setup\0CPU Disabled by BIOS (Post Error)\0"
    "CPU is Idle\0Reserved\0Reserved\0Other\0";
constexpr BYTE kSocketPopulated = 0x40;

CString Label(UINT id) {
  char buffer[256] = {0};
  LoadLabel(buffer, sizeof(buffer), id);
  return CString(buffer);
}

CString MHz(DWORD mhz) {
  // 0 is SMBIOS's unknown speed, and also what GetSMBIOSField returns for a field the structure is
  // too short to hold.
  if (mhz == 0) return Label(IDS_UNKNOWN);
  CString text;
  text.Format("%d MHz", static_cast<int>(mhz));
  return text;
}

// 800 gives "800 MHz" and 2400 gives "2.40 GHz"; 0 goes through MHz and becomes the label for
// unknown.
CString Speed(DWORD mhz) {
  if (mhz < 1000) return MHz(mhz);
  CString text;
  text.Format("%.2f GHz", static_cast<double>(mhz) / 1000.0);
  return text;
}

}  // namespace

// index counts processor structures from 0, while the name shown counts from 1. Fields missing
// from a short structure read as 0, so the sub-tree is still built with unknown or empty values.
CInfoItem* SMBIOSGetCPUInfo(int index) {
  LogDebugF("QELVCPU:    SMBIOSGetCPUInfo( %d )", index);
  CInfoItem* socket = nullptr;
  if (const BYTE* s = CT_GetSMBIOSStruct(kProcessorType, index)) {
    LogDebug("QELVCPU:      Get SMBIOS_PROCESSORINFORMATION_TYPE");
    // The string set starts right after the formatted area, whose length is byte 1 of the
    // structure.
    const char* strings = reinterpret_cast<const char*>(s) + s[1];

    socket = new CInfoItem();
    CString name;
    name.Format("CPU%d", index + 1);
    socket->SetName(name);

    char maker[256] = {0};
    char model[256] = {0};
    char detail[256] = {0};
    // One size serves all three buffers, so they must stay equally large.
    GetCPUName(maker, model, detail, sizeof(maker));
    name.Format("%s %s", maker, model);
    socket->AddChild(name, "");

    // SMBIOS numbers strings from 1 and uses 0 for none. Less one, 0 becomes -1, for which
    // GetSMBIOSString returns null, shown as an empty value.
    const char* designation = GetSMBIOSString(strings, static_cast<int>(GetSMBIOSField(s, kSocketDesignation, 1)) - 1);
    socket->AddChild(Label(IDS_SOCKET), designation != nullptr ? designation : "");

    DWORD id = GetSMBIOSField(s, kProcessorId, 4);
    CString signature;
    // The low four hex digits of the processor ID, one per group: 0x000306A9 gives "00-06-0A-09".
    // Bits 16 and up are not shown.
    signature.Format("%02X-%02X-%02X-%02X", static_cast<unsigned>((id >> 12) & 0xF),
                     static_cast<unsigned>((id >> 8) & 0xF), static_cast<unsigned>((id >> 4) & 0xF),
                     static_cast<unsigned>(id & 0xF));
    socket->AddChild("CPUID", signature);

    socket->AddChild(Label(IDS_CLOCK), Speed(GetSMBIOSField(s, kCurrentSpeed, 2)));
    socket->AddChild(Label(IDS_EXTERNAL_CLOCK), MHz(GetSMBIOSField(s, kExternalClock, 2)));

    LogDebug("QELVCPU:    Get Cache Information form SMBIOS...");
    // The three handles end at 0x1A + 6 = 0x20. Without this test a shorter structure would give
    // handle 0 for each level, which is not kNoCache and would be looked up as a real one.
    if (s[1] >= kLengthWithCaches) {
      for (int level = 0; level < 3; ++level) {
        DWORD handle = GetSMBIOSField(s, kCacheHandles + 2 * level, 2);
        if (handle == kNoCache) continue;
        if (CInfoItem* cache = SMBIOSGetCacheInfo(static_cast<WORD>(handle))) {
          socket->m_children.AddTail(cache);
        } else {
          // A handle that leads to no structure costs only its own level; the loop goes on with
          // the next.
          LogDebug("    Invalid Cache Data in SMBIOS");
        }
      }
    }
    LogDebug("QELVCPU:    Get Cache Information form SMBIOS... - END");

    DWORD status = GetSMBIOSField(s, kStatus, 1);
    CInfoItem* status_item = socket->AddChild(Label(IDS_STATUS), "");
    // Three bits against eight texts, so the lookup always finds one. Status 0x41 gives "CPU
    // Enabled" and, from bit 6, the populated line below.
    status_item->AddChild(GetSMBIOSString(kCpuStatus, static_cast<int>(status & 0x07)), "");
    if ((status & kSocketPopulated) != 0) status_item->AddChild("CPU Socket Populated", "");
    // The argument is 0 whatever the socket index, so this part does not depend on the socket
    // being reported.
    if (CInfoItem* feature = GetCPUInfoCore(0)) socket->m_children.AddTail(feature);
  }
  LogDebugF("QELVCPU:    EXIT:SMBIOSGetCPUInfo( %d )", index);
  return socket;
}
