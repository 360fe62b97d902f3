// The processor's own instructions, shared by the real backends of both
// platforms: the same inline assembly wherever the module runs.
#pragma once

#include <cstdint>

#include "platform/processor.h"

#if !defined(__x86_64__) && !defined(__i386__)
#error "the processor backend needs an x86 target"
#endif

namespace qelv {

// The flag probe: toggle the alignment-check flag (bit 18), then the ID
// flag (bit 21); a flag that does not change ends the probe. The saved flags
// are written back after each step. One block, so no compiler code runs
// with a toggled flag.
inline int ProbeFlagRegister() {
  unsigned long result;
#if defined(__x86_64__)
  __asm__ __volatile__(
      "lea -128(%%rsp), %%rsp\n\t"  // step over the red zone before pushing
      "pushfq\n\t"
      "popq %%rcx\n\t"
      "movq %%rcx, %%rax\n\t"
      "xorq $0x40000, %%rax\n\t"
      "pushq %%rax\n\t"
      "popfq\n\t"
      "pushfq\n\t"
      "popq %%rax\n\t"
      "pushq %%rcx\n\t"
      "popfq\n\t"
      "movl $1, %%edx\n\t"
      "cmpq %%rcx, %%rax\n\t"
      "je 1f\n\t"
      "movq %%rcx, %%rax\n\t"
      "xorq $0x200000, %%rax\n\t"
      "pushq %%rax\n\t"
      "popfq\n\t"
      "pushfq\n\t"
      "popq %%rax\n\t"
      "pushq %%rcx\n\t"
      "popfq\n\t"
      "movl $2, %%edx\n\t"
      "cmpq %%rcx, %%rax\n\t"
      "je 1f\n\t"
      "movl $3, %%edx\n"
      "1:\n\t"
      "lea 128(%%rsp), %%rsp\n\t"
      : "=d"(result)
      :
      : "rax", "rcx", "cc", "memory");
#else
  __asm__ __volatile__(
      "pushfl\n\t"
      "popl %%ecx\n\t"
      "movl %%ecx, %%eax\n\t"
      "xorl $0x40000, %%eax\n\t"
      "pushl %%eax\n\t"
      "popfl\n\t"
      "pushfl\n\t"
      "popl %%eax\n\t"
      "pushl %%ecx\n\t"
      "popfl\n\t"
      "movl $1, %%edx\n\t"
      "cmpl %%ecx, %%eax\n\t"
      "je 1f\n\t"
      "movl %%ecx, %%eax\n\t"
      "xorl $0x200000, %%eax\n\t"
      "pushl %%eax\n\t"
      "popfl\n\t"
      "pushfl\n\t"
      "popl %%eax\n\t"
      "pushl %%ecx\n\t"
      "popfl\n\t"
      "movl $2, %%edx\n\t"
      "cmpl %%ecx, %%eax\n\t"
      "je 1f\n\t"
      "movl $3, %%edx\n"
      "1:\n\t"
      : "=d"(result)
      :
      : "eax", "ecx", "cc", "memory");
#endif
  return static_cast<int>(result);
}

inline CpuidRegs ExecuteCpuid(uint32_t leaf, uint32_t sub_leaf) {
  CpuidRegs r;
  __asm__ __volatile__("cpuid" : "=a"(r.eax), "=b"(r.ebx), "=c"(r.ecx), "=d"(r.edx) : "a"(leaf), "c"(sub_leaf));
  return r;
}

inline uint64_t ReadTsc() {
  uint32_t lo, hi;
  __asm__ __volatile__("rdtsc" : "=a"(lo), "=d"(hi));
  return (static_cast<uint64_t>(hi) << 32) | lo;
}

// Exactly this sequence: the family table gives the cycles of one
// BSF / DEC CX / JNZ iteration.
inline void RunRealTimingLoop() {
  uint32_t value = 0x80000000u;
  uint32_t counter = kTimingLoopIterations;
  uint32_t scratch;
  __asm__ __volatile__(
      "1:\n\t"
      "bsfl %%eax, %%edx\n\t"
      "decw %%cx\n\t"
      "jnz 1b\n\t"
      : "=&d"(scratch), "+c"(counter)
      : "a"(value)
      : "cc");
  (void)scratch;
}

}  // namespace qelv
