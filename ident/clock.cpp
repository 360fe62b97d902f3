#include "ident/clock.h"

#include <array>

#include "cpuid/primitives.h"
#include "platform/processor.h"
#include "platform/win_kernel.h"

namespace {

constexpr DWORD kTimeStampCounterFlag = 0x10;
constexpr int kMeasurements = 10;
constexpr int kMinTries = 3;
constexpr int kMaxTries = 20;
constexpr int32_t kSyncTicks = 50;
constexpr int32_t kMeasureTicks = 10000;
// Below this the microsecond conversion would divide by zero.
constexpr uint32_t kLowestFrequency = 10;

// The low 32 bits of the performance counter frequency, or 0 when there
// is no usable counter.
uint32_t CounterFrequency() {
  LARGE_INTEGER f;
  if (!QueryPerformanceFrequency(&f)) return 0;
  const uint32_t low = f.u.LowPart;
  return low < kLowestFrequency ? 0 : low;
}

uint32_t Counter() {
  LARGE_INTEGER c;
  c.QuadPart = 0;
  QueryPerformanceCounter(&c);
  return c.u.LowPart;
}

uint32_t TimeStamp() { return static_cast<uint32_t>(qelv::ActiveProcessor().ReadTimeStampCounter()); }

// Counter ticks to microseconds. The product is taken in 64 bits: in 32
// it wraps once a span passes 42,949 ticks of the 10 MHz counter (4.3 ms),
// which one preempted try or one slow timing loop reaches, and the clock
// then reads thousands of megahertz off.
uint32_t SpanMicroseconds(uint32_t ticks, uint32_t frequency) {
  return static_cast<uint32_t>(uint64_t{ticks} * 100000u / (frequency / 10));
}

// The same, nudged up when the remainder says so.
uint32_t Microseconds(uint32_t ticks, uint32_t frequency) {
  uint32_t us = SpanMicroseconds(ticks, frequency);
  if (us % frequency > frequency / 2) ++us;
  return us;
}

int64_t Spread(uint32_t r, int64_t sum) {
  const int64_t d = 3 * static_cast<int64_t>(r) - sum;
  return d < 0 ? -d : d;
}

struct Row {
  int from, to, result;
};

// Standard speeds below 600 MHz.
constexpr Row kLowSpeeds[] = {
    {24, 26, 25},    {32, 34, 33},    {48, 52, 50},    {58, 62, 60},    {64, 68, 66},    {73, 77, 75},
    {87, 93, 90},    {97, 103, 100},  {117, 123, 120}, {130, 136, 133}, {147, 153, 150}, {163, 169, 166},
    {177, 183, 180}, {197, 203, 200}, {230, 236, 233}, {263, 269, 266}, {297, 303, 300}, {330, 336, 333},
    {344, 356, 350}, {361, 371, 366}, {381, 419, 400}, {421, 439, 433}, {441, 449, 450}, {461, 469, 466},
    {491, 509, 500}, {526, 539, 533}, {541, 559, 550}, {561, 569, 566},
};

// From 600 to 1900 every hundred has the same four speeds; 2000 ends it.
constexpr int kFirstHundred = 600, kLastHundred = 1900;
constexpr size_t kHundredRows = 4 * ((kLastHundred - kFirstHundred) / 100 + 1) + 1;

constexpr std::array<Row, kHundredRows> HundredSpeeds() {
  std::array<Row, kHundredRows> rows{};
  size_t i = 0;
  for (int h = kFirstHundred; h <= kLastHundred; h += 100) {
    rows[i++] = Row{h - 9, h + 9, h};
    rows[i++] = Row{h + 26, h + 39, h + 33};
    rows[i++] = Row{h + 41, h + 59, h + 50};
    rows[i++] = Row{h + 61, h + 69, h + 67};
  }
  rows[i] = Row{1991, 2009, 2000};
  return rows;
}

constexpr std::array<Row, kHundredRows> kHundredSpeeds = HundredSpeeds();

template <typename Rows>
bool Lookup(const Rows& rows, int mhz, int* result) {
  for (const Row& row : rows) {
    if (mhz >= row.from && mhz <= row.to) {
      *result = row.result;
      return true;
    }
  }
  return false;
}

}  // namespace

DWORD MeasureClockTSC() {
  const HANDLE thread = GetCurrentThread();
  const uint32_t frequency = CounterFrequency();
  if (frequency == 0) return 0;

  int tries = 0;
  uint32_t r0 = 0, r1 = 0, r2 = 0;
  // Totals in 64 bits for the same reason as the span.
  uint64_t totalCycles = 0, totalUs = 0;
  for (;;) {
    ++tries;
    r2 = r1;
    r1 = r0;
    uint32_t start = Counter();
    uint32_t end = start;
    uint32_t stamp0 = 0, stamp1 = 0;

    // Other threads of normal priority must not split the span.
    const int priority = GetThreadPriority(thread);
    const bool raised = priority != THREAD_PRIORITY_ERROR_RETURN;
    if (raised) SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
    // Start on a fresh tick of the counter.
    do {
      end = Counter();
      stamp0 = TimeStamp();
    } while (static_cast<int32_t>(end - start) < kSyncTicks);
    start = end;
    do {
      end = Counter();
      stamp1 = TimeStamp();
    } while (static_cast<int32_t>(end - start) < kMeasureTicks);
    if (raised) SetThreadPriority(thread, priority);

    const uint32_t cycles = stamp1 - stamp0;
    const uint32_t ticks = end - start;
    uint32_t us = SpanMicroseconds(ticks, frequency);
    totalUs += us;
    totalCycles += cycles;
    if (us % frequency > frequency / 2) ++us;
    r0 = us == 0 ? 0 : cycles / us + (cycles % us > us / 2 ? 1 : 0);

    const int64_t sum = static_cast<int64_t>(r0) + r1 + r2;
    const bool agree = Spread(r0, sum) <= 3 && Spread(r1, sum) <= 3 && Spread(r2, sum) <= 3;
    if ((tries >= kMinTries && agree) || tries >= kMaxTries) break;
  }
  return totalUs == 0 ? 0 : static_cast<DWORD>(totalCycles / totalUs);
}

DWORD MeasureClockLoop(DWORD loopCycles) {
  const uint32_t frequency = CounterFrequency();
  if (frequency == 0) return 0;

  qelv::Processor& cpu = qelv::ActiveProcessor();
  uint32_t shortest = 0xFFFFFFFFu;
  for (int i = 0; i < kMeasurements; ++i) {
    const uint32_t t0 = Counter();
    cpu.RunTimingLoop();
    const uint32_t t1 = Counter();
    if (t1 - t0 < shortest) shortest = t1 - t0;
  }
  const uint32_t us = Microseconds(shortest, frequency);
  return us == 0 ? 0 : loopCycles / us;
}

int GetCPUClock() {
  WORD type = 0, family = 0, model = 0, stepping = 0;
  char vendor[17];
  DWORD features = 0;
  GetCPUSignature(&type, &family, &model, &stepping, vendor, &features);
  const DWORD loopCycles = qelv::TimingLoopCyclesPerIteration(family) * qelv::kTimingLoopIterations;

  uint32_t sum = 0;
  for (int i = 0; i < kMeasurements; ++i) {
    sum += (features & kTimeStampCounterFlag) ? MeasureClockTSC() : MeasureClockLoop(loopCycles);
  }
  return RoundCPUClock(static_cast<int32_t>(sum) / kMeasurements);
}

int RoundCPUClock(int mhz) {
  int result = mhz;
  if (Lookup(kLowSpeeds, mhz, &result) || Lookup(kHundredSpeeds, mhz, &result)) return result;
  if (mhz <= 2009) return mhz;

  const int q = mhz / 100;
  int r = mhz % 100;
  if (r < 10) {
    r = 0;
  } else if (r >= 26 && r <= 39) {
    r = 33;
  } else if (r >= 61 && r <= 69) {
    r = 67;
  } else if (r > 90) {
    r = 100;
  }
  return q * 100 + r;
}
