/*
 * Reads the processor's CPUID leaves into a table, derives the feature flags from them, and
 * calibrates the time stamp counter against the Win32 performance counter. A CpuInfo runs detect()
 * either on the calling thread or on a suspended thread pinned to one processor at raised
 * priority, which the constructor resumes and waits for. detect() tests EFLAGS bits for the family
 * class and for CPUID, builds the table, sets the fpu, tsc, fast_system_call, sse and SIMD
 * exception flags, then measures the clock. read_ticks(), tick_frequency() and ticks_to_ms() rest
 * on the process-wide instance(), detected once on processor 0.
 */
#include "talvo/CpuInfo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/cpu.h"
#include "platform/win32.h"

namespace talvo {
namespace {

// Holds tick products that could exceed 64 bits before their division.
__extension__ typedef unsigned __int128 uint128;

constexpr uint32_t extended_base = 0x80000000u;
constexpr uint32_t eflags_alignment_check = 0x40000;
constexpr uint32_t eflags_id = 0x200000;

// Fills the entry by position as EAX, EBX, EDX, ECX (regs 0, 1, 3, 2), so leaf 0's vendor string,
// which CPUID gives in EBX, EDX, ECX, lies in reading order from ebx on.
CpuidEntry cpuid(uint32_t leaf) {
  int regs[4];
  __cpuid(regs, static_cast<int>(leaf));
  return {static_cast<uint32_t>(regs[0]), static_cast<uint32_t>(regs[1]), static_cast<uint32_t>(regs[3]),
          static_cast<uint32_t>(regs[2])};
}

bool same(const CpuidEntry& a, const CpuidEntry& b) {
  return a.eax == b.eax && a.ebx == b.ebx && a.edx == b.edx && a.ecx == b.ecx;
}

// Returned for any leaf outside the table, so every bit test on such a leaf is false.
const CpuidEntry zero_entry{};

struct DetectJob {
  CpuInfo* info;
  unsigned what;
};

// Thread body for the pinned detection in the constructor.
DWORD run_detect(LPVOID parameter) {
  auto* job = static_cast<DetectJob*>(parameter);
  job->info->detect(job->what);
  return 1;
}

uint64_t performance_counter() {
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  return static_cast<uint64_t>(count.QuadPart);
}

}  // namespace

// Basic leaves are clamped to max_leaves, extended ones to extended_base + max_leaves, and a
// nonzero extended maximum below extended_base counts as none. One zeroed calloc block holds the
// header and both arrays, basic right after the header. For example, maxima 0x16 and 0x80000008
// give 23 basic and 9 extended entries; with no extended leaves one extended slot is still
// allocated.
CpuidTable* CpuidTable::create(uint32_t max_basic, uint32_t max_extended) {
  if (max_basic > max_leaves) max_basic = max_leaves;
  if (max_extended > extended_base + max_leaves) max_extended = extended_base + max_leaves;
  if (max_extended != 0 && max_extended < extended_base) max_extended = 0;
  const size_t basic_count = size_t{max_basic} + 1;
  const size_t extended_count = max_extended ? size_t{max_extended - extended_base} + 1 : 1;
  void* block = std::calloc(1, sizeof(CpuidTable) + (basic_count + extended_count) * sizeof(CpuidEntry));
  if (!block) return nullptr;
  auto* table = static_cast<CpuidTable*>(block);
  table->max_basic = max_basic;
  table->max_extended = max_extended;
  table->basic = reinterpret_cast<CpuidEntry*>(table + 1);
  table->extended = table->basic + basic_count;
  return table;
}

// Frees the single calloc block, header and arrays together.
void CpuidTable::destroy(CpuidTable* table) { std::free(table); }

const CpuidEntry& CpuidTable::leaf(uint32_t leaf) const {
  if (leaf < extended_base) return leaf <= max_basic ? basic[leaf] : zero_entry;
  return max_extended != 0 && leaf <= max_extended ? extended[leaf - extended_base] : zero_entry;
}

// A negative index detects on the calling thread. Otherwise the thread starts suspended, so that
// its affinity and priority are set before it runs, and the process priority is restored
// afterwards. An index of 64 or more gives mask 0, which SetThreadAffinityMask refuses: the thread
// is then never resumed and no detection runs. The wait keeps job alive for as long as the thread
// uses it.
CpuInfo::CpuInfo(int index, unsigned what) {
  if (index < 0) {
    detect(what);
    return;
  }
  HANDLE process = GetCurrentProcess();
  const DWORD priority = GetPriorityClass(process);
  DetectJob job{this, what};
  HANDLE thread = CreateThread(nullptr, 0, run_detect, &job, CREATE_SUSPENDED, nullptr);
  SetPriorityClass(process, REALTIME_PRIORITY_CLASS);
  if (thread) {
    SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
    const DWORD_PTR mask = index < 64 ? DWORD_PTR{1} << index : 0;
    if (SetThreadAffinityMask(thread, mask)) {
      ResumeThread(thread);
      WaitForSingleObject(thread, INFINITE);
    }
    CloseHandle(thread);
  }
  SetPriorityClass(process, priority);
}

CpuInfo::~CpuInfo() { CpuidTable::destroy(table); }

CpuInfo& CpuInfo::instance() {
  static CpuInfo info(0, features | clock);
  return info;
}

bool CpuInfo::has_sse() const { return table && (table->leaf(1).edx & (1u << 25)); }

// Returns the row of the matching name, AMD's second name included. Without a table it returns
// vendor_by_test, which detect() sets to 2, the CyrixInstead row, from the divide-flags test.
int CpuInfo::vendor() const {
  if (!table) return vendor_by_test;
  static const char* const vendors[][2] = {
      {"GenuineIntel", nullptr}, {"AuthenticAMD", "AMD ISBETTER"}, {"CyrixInstead", nullptr},
      {"CentaurHauls", nullptr}, {"UMC UMC UMC ", nullptr},       {"NexGenDriven", nullptr},
      {"RiseRiseRise", nullptr}, {"GenuineTMx86", nullptr},
  };
  const char* text = reinterpret_cast<const char*>(&table->leaf(0).ebx);
  for (int number = 0; number < 8; ++number) {
    for (const char* name : vendors[number]) {
      if (name && std::memcmp(text, name, 12) == 0) return number;
    }
  }
  return -1;
}

// The alignment-check EFLAGS bit can be toggled only from the 486 on, and the ID bit only where
// CPUID exists.
void CpuInfo::detect(unsigned what) {
  family_class = 3;
  bool has_cpuid_instruction = false;
  if (plat::cpu::eflagsBitToggles(eflags_alignment_check)) {
    family_class = 4;
    has_cpuid_instruction = plat::cpu::eflagsBitToggles(eflags_id);
  }
  if (family_class == 4 && !has_cpuid_instruction && plat::cpu::flagsAfterByteDivide() == 2) vendor_by_test = 2;

  // Any earlier table is destroyed first, so detect() can run again. Without a table the FPU is
  // probed directly.
  if (has_cpuid_instruction && (what & (features | clock))) {
    CpuidTable::destroy(table);
    table = create_table();
    if (table) {
      detect_features();
    } else if (has_fpu()) {
      flags |= fpu;
    } else {
      flags &= ~fpu;
    }
    if (has_sse()) probe_sse();
  }
  if (what & clock) {
    tick_rate = measure_clock();
    // Without a calibrated rate the counter's ticks could not be converted:
    // the clock falls back to the performance counter.
    if (tick_rate == 0) flags &= ~tsc;
  }
}

// The top bit of EAX marks a valid extended maximum; otherwise 0 means there are no extended
// leaves.
uint32_t CpuInfo::max_extended_leaf() {
  const uint32_t n = cpuid(0).eax;
  const CpuidEntry last_basic = cpuid(n);
  const CpuidEntry first_extended = cpuid(extended_base);
  // Processors without extended leaves repeat the highest basic leaf.
  if (same(last_basic, first_extended)) return 0;
  return (first_extended.eax & extended_base) ? first_extended.eax : 0;
}

CpuidTable* CpuInfo::create_table() {
  CpuidTable* table = CpuidTable::create(cpuid(0).eax, max_extended_leaf());
  if (!table) return nullptr;
  for (uint32_t leaf = 0; leaf <= table->max_basic; ++leaf) table->basic[leaf] = cpuid(leaf);
  if (table->max_extended) {
    for (uint32_t leaf = extended_base; leaf <= table->max_extended; ++leaf) {
      table->extended[leaf - extended_base] = cpuid(leaf);
    }
  }
  return table;
}

// Leaf 1 EDX bit 0 is FPU, bit 4 TSC (kept only if RDTSC really executes), bit 11 SYSENTER. The
// three flags are cleared first, so a repeated detect shows only this pass. Signature 0x611
// (family 6, model 1, stepping 1) is refused; 0x633 passes.
void CpuInfo::detect_features() {
  const CpuidEntry& leaf1 = table->leaf(1);
  flags &= ~(fpu | tsc | fast_system_call);
  if (leaf1.edx & 1u) flags |= fpu;
  if ((leaf1.edx & (1u << 4)) && plat::cpu::rdtscExecutes()) flags |= tsc;
  if (leaf1.edx & (1u << 11)) {
    // Early Pentium Pro processors report SYSENTER without supporting it.
    const uint32_t signature = leaf1.eax;
    const bool early_pentium_pro = vendor() == 0 && (signature & 0xF00) == 0x600 && (signature & 0xF0) < 0x30 &&
                                   (signature & 0xF) < 3;
    if (!early_pentium_pro) flags |= fast_system_call;
  }
}

bool CpuInfo::has_fpu() {
  uint16_t status = 0, control = 0;
  if (!plat::cpu::fpuInit(&status, &control)) return false;
  // After initialization an FPU shows a zero status low byte and a control word with its six
  // exception masks set and bit 12 clear.
  return (status & 0xFF) == 0 && (control & 0x103F) == 0x3F;
}

void CpuInfo::probe_sse() {
  // Needs EDX bit 24 as well as the bit 25 that has_sse() tested, and an ADDPS that executes.
  if ((table->leaf(1).edx & (1u << 24)) && plat::cpu::addpsExecutes()) flags |= sse;
  probe_simd_exceptions();
}

void CpuInfo::probe_simd_exceptions() {
  if (plat::cpu::unmaskedDivideCompletes()) flags |= simd_divide_unmasked;
}

// Each pass counts TSC ticks across 1000 performance-counter reads and scales them by the
// counter's frequency. For example, 3,000,000 ticks while a 10 MHz counter moves 10,000 give 3e6 ×
// 1e7 / 1e4 = 3 GHz. nth_element puts the median, index 10 of 21, in place. A counter that did not
// move returns 0.
uint64_t CpuInfo::measure_clock() const {
  LARGE_INTEGER frequency;
  if (!(flags & tsc) || !QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return 0;
  // A pass the scheduler interrupts between a counter's read and the time
  // stamp's (a busy machine's other work) is far off, either way: the
  // median pass is the rate.
  constexpr int passes = 21;
  uint64_t rates[passes];
  for (uint64_t& rate : rates) {
    const uint64_t c0 = performance_counter();
    const uint64_t t0 = __rdtsc();
    uint64_t c1 = c0;
    for (int i = 0; i < 1000; ++i) c1 = performance_counter();
    const uint64_t t1 = __rdtsc();
    if (c1 == c0) return 0;
    rate = static_cast<uint64_t>(uint128{t1 - t0} * static_cast<uint64_t>(frequency.QuadPart) / (c1 - c0));
  }
  std::nth_element(rates, rates + passes / 2, rates + passes);
  return rates[passes / 2];
}

// The sources are tried in the same order that query_tick_frequency() uses for their rates: TSC,
// performance counter, then GetTickCount's milliseconds at 1000.
uint64_t read_ticks() {
  if (CpuInfo::instance().flags & CpuInfo::tsc) return __rdtsc();
  LARGE_INTEGER count;
  if (QueryPerformanceCounter(&count)) return static_cast<uint64_t>(count.QuadPart);
  return GetTickCount();
}

uint64_t query_tick_frequency() {
  const CpuInfo& info = CpuInfo::instance();
  if (info.flags & CpuInfo::tsc) return info.tick_rate;
  LARGE_INTEGER frequency;
  if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0) return static_cast<uint64_t>(frequency.QuadPart);
  return 1000;
}

uint64_t tick_frequency() {
  // Fixed at the first call, so a later detect() does not change it.
  static const uint64_t frequency = query_tick_frequency();
  return frequency;
}

// The 128-bit product keeps ticks × 1000 from overflowing: 6e9 ticks at 3 GHz give 2000 ms.
uint64_t ticks_to_ms(uint64_t ticks) { return static_cast<uint64_t>(uint128{ticks} * 1000 / tick_frequency()); }

}  // namespace talvo
