// Processor naming: the tables over real dumps, the edge cases over fake
// processors, and the registry sources.
#include "ident/naming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cpuid_dump.h"
#include "platform/processor.h"
#include "platform/registry.h"

namespace {

using qelv::CpuidRegs;
using qelv::CpuidTable;
using qelv::ScopedProcessor;

// The three texts that GetCPUName writes, held together so that one EXPECT_EQ compares maker,
// model and detail at once. Blanks and letter case count, since the members compare as plain
// strings.
struct Name {
  std::string maker, model, detail;
  bool operator==(const Name& o) const { return maker == o.maker && model == o.model && detail == o.detail; }
};

// Google Test finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Name. Without it a failed comparison would print the raw bytes of the object. The quotes make
// blanks at either end visible, as in " 256KB L2 Cache".
std::ostream& operator<<(std::ostream& os, const Name& n) {
  return os << "{\"" << n.maker << "\", \"" << n.model << "\", \"" << n.detail << "\"}";
}

// Asks GetCPUName about the processor in force. The buffers start full of 'x' with no zero byte,
// so the terminator at which the string constructors stop has to come from the call. The check is
// an EXPECT because the ASSERT macros need a function that returns void. The default capacity has
// room for the texts expected with it; the test with a 511-character registry value asks for 1024.
Name GetName(int capacity = 256) {
  std::vector<char> maker(capacity, 'x'), model(capacity, 'x'), detail(capacity, 'x');
  EXPECT_EQ(GetCPUName(maker.data(), model.data(), detail.data(), capacity), 1);
  return Name{maker.data(), model.data(), detail.data()};
}

// The caller owns the returned table and may change leaves before making a processor of it.
// QELV_TEST_DATA must be a string literal, since it is joined to "/cpuid/" at compile time. A
// failed parse is reported with the parser's message but does not end the test.
CpuidTable ReadDump(const std::string& file) {
  CpuidTable table;
  std::string error;
  EXPECT_TRUE(qelv::ParseCpuidDumpFile(QELV_TEST_DATA "/cpuid/" + file, &table, &error)) << error;
  return table;
}

// Takes the dump as text written in the test, which suits processors described by setting lines
// alone, such as "# qelv: no-cpuid 1".
CpuidTable ReadDumpText(const std::string& text) {
  CpuidTable table;
  std::string error;
  EXPECT_TRUE(qelv::ParseCpuidDump(text, &table, &error)) << error;
  return table;
}

// Four characters as a register, lowest byte first.
uint32_t Chars(const char* s) {
  // The loop starts at the last character so that the first ends up in the lowest byte: "Genu"
  // goes in as 'u', 'n', 'e', 'G' and gives 0x756E6547. The cast to unsigned char keeps a byte of
  // 0x80 or more from being sign-extended over the rest of the word. The text must have at least
  // four characters.
  uint32_t w = 0;
  for (int i = 3; i >= 0; --i) w = (w << 8) | static_cast<unsigned char>(s[i]);
  return w;
}

// CpuidRegs lists EAX, EBX, ECX, EDX, while CPUID spells the vendor in EBX, EDX, ECX, hence the
// offsets 0, 8, 4. For "GenuineIntel" EBX holds "Genu", ECX "ntel" and EDX "ineI". The vendor
// needs twelve characters, so the blank at the end of "UMC UMC UMC " matters. EAX is the highest
// basic leaf, and the default of 2 keeps the cache descriptors within range.
CpuidRegs VendorLeaf(const char* vendor, uint32_t maxLeaf = 2) {
  return CpuidRegs{maxLeaf, Chars(vendor), Chars(vendor + 8), Chars(vendor + 4)};
}

// A processor in code: vendor, leaf-1 EAX and EBX, leaf-2 EDX, and a brand
// string when one is given (nullptr: the extended leaves end below it).
CpuidTable Fake(const char* vendor, uint32_t eax, uint32_t ebx = 0, uint32_t leaf2Edx = 0,
                const char* brand = nullptr) {
  CpuidTable t;
  t.leaves[0] = VendorLeaf(vendor);
  // EAX packs the stepping in bits 0-3, the model in 4-7, the family in 8-11 and the type in
  // 12-13. 0x1612 is therefore type 1, family 6, model 1, stepping 2. The low byte of EBX is the
  // brand index.
  t.leaves[1] = CpuidRegs{eax, ebx, 0, 0x0183F9FF};
  // The cases pass a single cache descriptor in the low byte of EDX, such as 0x82 for 256KB; the
  // default of 0 has no L2 text.
  t.leaves[2] = CpuidRegs{0x03020101, 0, 0, leaf2Edx};
  // A null brand and an empty one are different processors. The empty one still reports the brand
  // leaves and fills them with zeros, so the naming code reads a brand string and finds nothing in
  // it.
  if (brand) {
    // Three leaves of four registers hold 48 bytes. A shorter brand is padded with zeros, a longer
    // one is cut, and one of exactly 48 characters has no terminator.
    char bytes[48] = {};
    std::memcpy(bytes, brand, std::min(std::strlen(brand), sizeof bytes));
    t.leaves[0x80000000] = CpuidRegs{0x80000004, 0, 0, 0};
    for (uint32_t i = 0; i < 3; ++i) {
      // Unlike the vendor text, the brand runs through EAX, EBX, ECX, EDX in order. Byte 20, for
      // example, is the first one in EBX of leaf 0x80000003.
      const char* p = bytes + 16 * i;
      t.leaves[0x80000002 + i] = CpuidRegs{Chars(p), Chars(p + 4), Chars(p + 8), Chars(p + 12)};
    }
  } else {
    t.leaves[0x80000000] = CpuidRegs{0x80000001, 0, 0, 0};
  }
  return t;
}

// Each test starts from the built-in keys only.
class Naming : public testing::Test {
 protected:
  // The registry outlives a single test, so values loaded by one would otherwise still be there
  // for the next.
  void SetUp() override { qelv::registry::ResetForTest(); }
  // Google Test runs this after a failed ASSERT too, so a test that stops early leaves no loaded
  // values for tests outside this fixture.
  void TearDown() override { qelv::registry::ResetForTest(); }
};

// Loads add up: a value set by an earlier call stays until a later text replaces or deletes it, or
// the fixture resets the registry. A failed ASSERT_TRUE leaves only this helper, and the calling
// test goes on to its own expectations.
void LoadRegistry(const std::string& regText) {
  std::string error;
  ASSERT_TRUE(qelv::registry::ApplyRegText(regText, "test.reg", &error)) << error;
}

// The padding found in two of the dumps' brand strings: 32 characters and 15 blanks, or 19 blanks
// and 28 characters, make 47 bytes, which with the terminator fill the 48 of the brand leaves.
// Both constants must stay above kDumps, because objects in one source file are initialized in the
// order of their definition and the table uses them.
const std::string kBlanks15(15, ' ');
const std::string kBlanks19(19, ' ');

// Every expectation below comes from reading the dump's leaves 0, 1, 2 and
// 0x80000000-4 and following the naming tables by hand.
struct DumpCase {
  // A file name below the cpuid directory of the test data, also shown in the trace when the case
  // fails.
  const char* file;
  Name name;
};

// clang-format off
const DumpCase kDumps[] = {
    // Intel, family 4 and 5 by model, stepping and type.
    {"GenuineIntel0000480_486_CPUID.txt", {"Intel(R)", "DX4(TM) or DX4(TM) OverDrive(R)", ""}},
    {"GenuineIntel0000517_P5_CPUID.txt", {"Intel(R)", "Pentium(R)/Pentium(R) OverDrive(R)", "60/66"}},
    {"GenuineIntel0000525_P54C_CPUID.txt", {"Intel(R)", "Pentium(R)", "(Step 5)"}},
    {"GenuineIntel0000526_P54C_CPUID.txt", {"Intel(R)", "Pentium(R)", "(Step 6)"}},
    {"GenuineIntel000052C_P54C_CPUID.txt", {"Intel(R)", "Pentium(R)", "(Step C)"}},
    {"GenuineIntel0000570_P54C_CPUID.txt", {"Intel(R)", "Pentium(R)", "(Step 0)"}},
    {"GenuineIntel0000532_P24T_CPUID.txt",  // type 1
     {"Intel(R)", "Pentium(R) OverDrive(R) Processor for Intel(R) 486(TM) Based System", ""}},
    {"GenuineIntel0000543_P55C_CPUID.txt",
     {"Intel(R)", "Pentium(R) Processor with MMX(TM)", "Model 4 (Step 3)"}},
    {"GenuineIntel0000582_P55C_Tillamook_CPUID.txt",
     {"Intel(R)", "Pentium(R) Processor with MMX(TM)", "Model 8"}},
    // Brand index 0 and an empty brand string: the table's name stays.
    {"GenuineIntel0000590_Clanton_03_CPUID.txt", {"Intel(R)", "Pentium(R)", ""}},
    // The brand string does not begin with "Intel(R)", so all of it names the model.
    {"GenuineIntel0000596_MintValley_01_CPUID.txt",
     {"Intel(R)", "Intel (R) Quark (TM) D2000 CPU @ 32MHz", ""}},
    // Family 6 by model and cache descriptor, the L2 text appended.
    {"GenuineIntel0000617_P6_CPUID.txt",
     {"Intel(R)", "Pentium(R) Pro", "166/180/200 (Step 7/9) 256KB L2 Cache"}},
    {"GenuineIntel0000619_P6_CPUID.txt",
     {"Intel(R)", "Pentium(R) Pro", "166/180/200 (Step 7/9) 256KB L2 Cache"}},
    {"GenuineIntel0000632_P2OD_CPUID.txt", {"Intel(R)", "Pentium(R) II", " 512KB L2 Cache"}},
    {"GenuineIntel0000633_P2_Klamath_CPUID.txt", {"Intel(R)", "Pentium(R) II", " 512KB L2 Cache"}},
    {"GenuineIntel0000651_P2_Covington_CPUID.txt", {"Intel(R)", "Celeron(R)", " No L2 Cache"}},
    {"GenuineIntel0000651_P2_Descuthes_CPUID.txt",
     {"Intel(R)", "Pentium(R) II or Pentium(R) II Xeon(TM)", " 512KB L2 Cache"}},
    {"GenuineIntel0000653_P2_Deschutes_CPUID.txt",
     {"Intel(R)", "Pentium(R) II Xeon(TM)", " 1MB L2 Cache"}},
    {"GenuineIntel0000660_P2_Mendocino_CPUID.txt", {"Intel(R)", "Celeron(R)", " 128KB L2 Cache"}},
    {"GenuineIntel000066A_P2_Dixon_CPUID.txt", {"Intel(R)", "Pentium(R) II", " 256KB L2 Cache"}},
    {"GenuineIntel0000673_P3_Katmai_CPUID.txt",
     {"Intel(R)", "Pentium(R) III or Pentium(R) III Xeon(TM)", " 512KB L2 Cache"}},
    {"GenuineIntel0000673_P3_Tanner_CPUID.txt",
     {"Intel(R)", "Pentium(R) III Xeon(TM)", " 1MB L2 Cache"}},
    // Coppermine: the descriptor names it, then brand index 2 or 1 renames it.
    {"GenuineIntel0000683_P3_Coppermine_CPUID.txt", {"Intel(R)", "Pentium(R) III", " 256KB L2 Cache"}},
    {"GenuineIntel0000686_P3_Coppermine_CPUID.txt", {"Intel(R)", "Celeron(R)", " 128KB L2 Cache"}},
    {"GenuineIntel0000692_Timna_01_CPUID.txt", {"Intel(R)", "Celeron(R)", " 128KB L2 Cache"}},
    {"GenuineIntel00006A4_P3_Cascades_CPUID.txt",
     {"Intel(R)", "Pentium(R) III Xeon(TM)", " 2MB L2 Cache"}},
    {"GenuineIntel00006B1_P3_Tualatin_CPUID.txt", {"Intel(R)", "Pentium(R) III", " 512KB L2 Cache"}},
    // Pentium M: brand indexes 18, 20 and 22; descriptors 0x86 and 0x7D have no L2 text.
    {"GenuineIntel0000695_PM_Banias_CPUID.txt", {"Intel(R)", "Celeron(R) M", ""}},
    {"GenuineIntel0000695_PM_Shelton_CPUID.txt", {"Intel(R)", "Celeron(R)", " No L2 Cache"}},
    {"GenuineIntel00006D8_PM_Dothan_CPUID.txt", {"Intel(R)", "Pentium(R) M", ""}},
    // Pentium 4: index 8 below 0xF13, index 11 above it, 9 and 10 either way.
    {"GenuineIntel0000F0A_P4_Willamette_CPUID.txt", {"Intel(R)", "Pentium(R) 4", ""}},
    {"GenuineIntel0000F13_P4_Willamette_CPUID.txt", {"Intel(R)", "Celeron(R)", ""}},
    {"GenuineIntel0000F24_P4_Northwood_CPUID.txt", {"Intel(R)", "Pentium(R) 4", ""}},
    {"GenuineIntel0000F25_P4_GallatinDP_CPUID.txt", {"Intel(R)", "Xeon(TM)", ""}},
    // Brand index 0: the brand string after "Intel(R)", trimmed.
    {"GenuineIntel0000F34_P4_Prescott_CPUID.txt", {"Intel(R)", "Pentium(R) 4 CPU 3.00GHz", ""}},
    {"GenuineIntel0000F62_P4_Presler_CPUID.txt", {"Intel(R)", "Genuine Intel(R) CPU 3.46GHz", ""}},
    {"GenuineIntel00006FB_Conroe_CPUID.txt",
     {"Intel(R)", "Core(TM)2 Duo CPU     E6750  @ 2.66GHz", ""}},
    {"GenuineIntel00206A7_SandyBridge_CPUID.txt", {"Intel(R)", "Core(TM) i5-2400 CPU @ 3.10GHz", ""}},
    {"GenuineIntel00306C3_Haswell_CPUID.txt", {"Intel(R)", "Core(TM) i7-4770 CPU @ 3.40GHz", ""}},

    // AMD by family and model; newer ones by the brand string, as it is.
    {"AuthenticAMD0000500_K5_CPUID.txt", {"Advanced Micro Devices", "AMD-K5(TM)", "(Model 0)"}},
    {"AuthenticAMD0000514_K5_CPUID.txt", {"Advanced Micro Devices", "AMD-K5(TM)", "(Model 1)"}},
    {"AuthenticAMD0000524_K5_CPUID.txt", {"Advanced Micro Devices", "AMD-K5(TM)", "(Model 2)"}},
    {"AuthenticAMD0000534_K5_CPUID.txt", {"Advanced Micro Devices", "AMD-K5(TM)", "(Model 3)"}},
    {"AuthenticAMD0000562_K6_CPUID.txt", {"Advanced Micro Devices", "AMD-K6(TM)", "(Model6)"}},
    {"AuthenticAMD0000570_K6_CPUID.txt", {"Advanced Micro Devices", "AMD-K6(TM)", "(Model7)"}},
    {"AuthenticAMD0000580_K6_Chomper_CPUID.txt",
     {"Advanced Micro Devices", "AMD-K6(TM)-2", "(Model8)"}},
    {"AuthenticAMD0000591_K6_Sharptooth_CPUID.txt",
     {"Advanced Micro Devices", "AMD-K6(TM)-III", "(Model9)"}},
    {"AuthenticAMD00005D0_K63Plus_CPUID.txt", {"Advanced Micro Devices", "AMD-K6(TM)-III+", ""}},
    {"AuthenticAMD00005D4_K62Plus_CPUID.txt", {"Advanced Micro Devices", "AMD-K6(TM)-2+", ""}},
    {"AuthenticAMD0000612_K7_Argon_CPUID.txt", {"Advanced Micro Devices", "AMD Athlon(TM)", ""}},
    {"AuthenticAMD0000644_K7_Thunderbird_CPUID.txt",
     {"Advanced Micro Devices", "AMD Athlon(TM)", ""}},
    {"AuthenticAMD0000630_K7_Spitfire_CPUID.txt", {"Advanced Micro Devices", "AMD Duron(TM)", ""}},
    {"AuthenticAMD0000680_K7_Thoroughbred_CPUID.txt",
     {"Advanced Micro Devices", "AMD Athlon(tm) XP 2200+", ""}},
    {"AuthenticAMD0000F4A_K8_Clawhammer_CPUID.txt",
     {"Advanced Micro Devices", "AMD Athlon(tm) 64 Processor 2800+", ""}},
    {"AuthenticAMD0800F12_K17_Zen_CPUID.txt",
     {"Advanced Micro Devices", "AMD EPYC 7551P 32-Core Processor" + kBlanks15, ""}},
    {"AuthenticAMD00005A2_GeodeLX_CPUID.txt",
     {"Advanced Micro Devices", "Geode(TM) Integrated Processor by AMD PCS", ""}},

    // Cyrix; family 5 model 3 has no row and keeps the generic name.
    {"CyrixInstead0000520_6x86_CPUID.txt", {"Cyrix", "6x86", ""}},
    {"CyrixInstead0000530_6x86_CPUID.txt", {"Cyrix", "CyrixInstead Family 5 Model 3 Step 0", ""}},
    {"CyrixInstead0000540_MediaGXm_CPUID.txt", {"Cyrix", "GXm", ""}},
    {"CyrixInstead0000600_MII_CPUID.txt", {"Cyrix", "6x86MX/MII", ""}},

    // IDT (Centaur): WinChips by model, the family-6 VIA parts by brand string.
    {"CentaurHauls0000541_WinChipC6_CPUID.txt", {"IDT", "WinChip C6", ""}},
    {"CentaurHauls0000541_WinChipC6_2_CPUID.txt", {"IDT", "WinChip C6", ""}},
    {"CentaurHauls0000587_WinChip2A_CPUID.txt", {"IDT", "WinChip 2", ""}},
    {"CentaurHauls0000585_WinChipC6Plus_CPUID.txt", {"IDT", "WinChip 2", ""}},
    {"CentaurHauls0000660_C5A_Samuel_CPUID.txt", {"IDT", "VIA Samuel", ""}},
    {"CentaurHauls0000691_C5XL_Nehemiah_CPUID.txt", {"IDT", "VIA Nehemiah", ""}},
    {"CentaurHauls00006A9_C5J_Esther_CPUID.txt",
     {"IDT", kBlanks19 + "VIA Esther processor 1500MHz", ""}},

    // Rise: models 0 and 2 are the mP6; model 8 keeps the generic name.
    {"RiseRiseRise0000504_mP6_CPUID.txt", {"Rise(TM)", "mP6(TM)", ""}},
    {"RiseRiseRise0000521_mP6_CPUID.txt", {"Rise(TM)", "mP6(TM)", ""}},
    {"RiseRiseRise0000580_mP6II_CPUID.txt",
     {"Rise(TM)", "RiseRiseRise Family 5 Model 8 Step 0", ""}},

    // Transmeta: the brand string names the model.
    {"GenuineTMx860000543_Crusoe_CPUID.txt",
     {"Transmeta", "Transmeta(tm) Crusoe(tm) Processor TM5800", ""}},
    {"GenuineTMx860000F24_Efficeon_CPUID.txt",
     {"Transmeta", "Transmeta Efficeon(tm) Processor TM8000", ""}},

    // Vendors no table knows keep the generic texts.
    {"SiS_SiS_SiS_0000505_SiS550_CPUID.txt",
     {"SiS SiS SiS ", "SiS SiS SiS  Family 5 Model 0 Step 5", ""}},
    {"Geode_by_NSC0000540_Geode_GX1_CPUID.txt",
     {"Geode by NSC", "Geode by NSC Family 5 Model 4 Step 0", ""}},
    // Leaf 0x80000000 spells "Geode by NSC" here, not Transmeta's name.
    {"Geode_by_NSC0000551_Geode_GX2_CPUID.txt",
     {"Geode by NSC", "Geode by NSC Family 5 Model 5 Step 1", ""}},
};
// clang-format on

TEST_F(Naming, RealDumps) {
  // Each pass destroys its processor before the next dump is read. The comparison does not stop
  // the loop, so one run reports all dumps whose names differ.
  for (const DumpCase& c : kDumps) {
    SCOPED_TRACE(c.file);
    ScopedProcessor cpu(ReadDump(c.file));
    EXPECT_EQ(GetName(), c.name);
  }
}

// With no CPUID there are no leaves to read, so the name depends on the processor class in the
// setting alone: 1 gives the i80386 and 2 the i80486, both with "(or Compatible)" as detail.
TEST_F(Naming, ProcessorsWithoutCpuid) {
  {
    ScopedProcessor cpu(ReadDumpText("# qelv: no-cpuid 1\n"));
    EXPECT_EQ(GetName(), (Name{"Intel(R)", "i80386", "(or Compatible)"}));
  }
  {
    // The clock setting is there to show that a known speed adds nothing to the three texts.
    ScopedProcessor cpu(ReadDumpText("# qelv: no-cpuid 2\n# qelv: clock-mhz 33\n"));
    EXPECT_EQ(GetName(), (Name{"Intel(R)", "i80486", "(or Compatible)"}));
  }
}

// The Crusoe dump with its leaf-0 vendor text changed to "TransmetaCPU"
// (EBX "Tran", EDX "smet", ECX "aCPU"): no vendor table knows that text,
// and leaf 0x80000000 spells the name in the same register order.
TEST_F(Naming, TransmetaNamedByItsExtendedLeaf) {
  CpuidTable table = ReadDump("GenuineTMx860000543_Crusoe_CPUID.txt");
  // The rest of the test relies on the dump already spelling the name in this leaf. If the dump
  // changed, the test would stop here instead of failing later for a reason that is hard to see.
  ASSERT_EQ(table.leaves[0x80000000], (CpuidRegs{0x80000006, Chars("Tran"), Chars("aCPU"), Chars("smet")}));
  table.leaves[0] = CpuidRegs{3, Chars("Tran"), Chars("aCPU"), Chars("smet")};
  ScopedProcessor cpu(table);
  EXPECT_EQ(GetName(), (Name{"Transmeta", "Transmeta(tm) Crusoe(tm) Processor TM5800", ""}));

  // Spelled in EBX, ECX, EDX order it is not the name.
  table.leaves[0x80000000] = CpuidRegs{0x80000006, Chars("Tran"), Chars("smet"), Chars("aCPU")};
  // This processor is made while the first is still alive, and the expectation below holds only if
  // the newer one is in force. They are destroyed in reverse order. With neither leaf giving a
  // known name, the brand string goes unused and 0x543 is spelled out as family 5, model 4, step
  // 3.
  ScopedProcessor other(table);
  EXPECT_EQ(GetName(), (Name{"TransmetaCPU", "TransmetaCPU Family 5 Model 4 Step 3", ""}));
}

// No brand is passed, so the extended leaves end at 0x80000001, and the model still becomes empty
// instead of keeping the generic text. An AMD processor without brand leaves keeps its generic
// name, as the vendor table test shows.
TEST_F(Naming, TransmetaTakesEvenAnEmptyBrandString) {
  ScopedProcessor cpu(Fake("GenuineTMx86", 0x543));
  EXPECT_EQ(GetName(), (Name{"Transmeta", "", ""}));
}

// The maker is the vendor text itself, and 0x623 supplies the numbers: family 6, model 2, step 3.
TEST_F(Naming, UnknownVendorKeepsTheGenericName) {
  ScopedProcessor cpu(Fake("NoSuchVendor", 0x623));
  EXPECT_EQ(GetName(), (Name{"NoSuchVendor", "NoSuchVendor Family 6 Model 2 Step 3", ""}));
}

// EAX 0x004 has 0 in the family field and 4 as stepping. The maker stays "GenuineIntel" rather
// than "Intel(R)" and the brand string is ignored, so neither the vendor table nor the brand takes
// part once the family field is 0.
TEST_F(Naming, FamilyFieldZeroKeepsTheGenericNameOfFamilyThree) {
  ScopedProcessor cpu(Fake("GenuineIntel", 0x004, 0, 0, "Intel(R) Anything"));
  EXPECT_EQ(GetName(), (Name{"GenuineIntel", "GenuineIntel Family 3 Model 0 Step 4", ""}));
}

// The cases follow an Intel name through its stages. Family, model and descriptor choose a first
// name, the L2 text is appended to the detail, and then the brand index or the brand string may
// replace the model. For 0x6F6 with "   Intel(R)  " nothing is left after trimming and removing
// the maker, so the first name stays.
TEST_F(Naming, IntelEdgeCases) {
  // clang-format off
  struct Case {
    // Goes into the trace, since several rows expect the same texts and could not be told apart by
    // the result.
    const char* what;
    // Leaf-1 EAX and EBX, then the descriptor for leaf 2. EBX carries the brand index: index 3
    // means a Celeron on 0x6B1 but a Xeon on 0x6B4 and 0x6A1, so the stepping and the model both
    // count.
    uint32_t eax, ebx, d;
    // Null leaves out the brand leaves, while "" makes them readable but empty; on Intel both
    // leave the table's name in place.
    const char* brand;
    Name name;
  } cases[] = {
      {"family 6 model 8, index 0, no brand string", 0x683, 0, 0x82, nullptr,
       {"Intel(R)", "Pentium(R) III or Pentium(R) III Xeon(TM)", " 256KB L2 Cache"}},
      {"index 3 on 0x6B1", 0x6B1, 3, 0x83, nullptr, {"Intel(R)", "Celeron(R)", " 512KB L2 Cache"}},
      {"index 3 on 0x6B4", 0x6B4, 3, 0x83, nullptr,
       {"Intel(R)", "Pentium(R) III Xeon(TM)", " 512KB L2 Cache"}},
      {"index 3 on 0x6A1", 0x6A1, 3, 0x45, nullptr,
       {"Intel(R)", "Pentium(R) III Xeon(TM)", " 2MB L2 Cache"}},
      {"Pentium Pro stepping 9", 0x619, 0, 0x42, nullptr,
       {"Intel(R)", "Pentium(R) Pro", "166/180/200 (Step 7/9) 256KB L2 Cache"}},
      {"Pentium Pro stepping 6", 0x616, 0, 0x41, nullptr,
       {"Intel(R)", "Pentium(R) Pro", "180/200 (Step 6 ) 128KB L2 Cache"}},
      {"Pentium Pro stepping 3", 0x613, 0, 0x40, nullptr, {"Intel(R)", "Pentium(R) Pro", " No L2 Cache"}},
      {"family 6 model 1 of type 1", 0x1612, 0, 0x44, nullptr,
       {"Intel(R)", "Pentium(R) Pro", " 1MB L2 Cache"}},
      {"family 6 model 8, descriptor 0x81", 0x681, 0, 0x81, nullptr,
       {"Intel(R)", "Celeron(R)", " 128KB L2 Cache"}},
      {"family 6 model 7, unknown descriptor", 0x672, 0, 0x0C, nullptr,
       {"Intel(R)", "Pentium(R) III or Pentium(R) III Based CPU", ""}},
      {"family 6 model 5, unknown descriptor", 0x652, 0, 0x82, nullptr,
       {"Intel(R)", "Pentium(R) II Based CPU", " 256KB L2 Cache"}},
      {"family 5 model 4 stepping 4", 0x544, 0, 0, nullptr,
       {"Intel(R)", "Pentium(R) Processor with MMX(TM)", "Model 4 (Step 4)"}},
      {"family 5 model 4 stepping 1", 0x541, 0, 0, nullptr,
       {"Intel(R)", "Pentium(R) Processor with MMX(TM)", "Model 4"}},
      {"family 5 model 1 of type 2", 0x2517, 0, 0, nullptr, {"Intel(R)", "Pentium(R)", ""}},
      {"family 5 model 2 stepping 3", 0x523, 0, 0, nullptr, {"Intel(R)", "Pentium(R)", ""}},
      {"family 4 model 6", 0x460, 0, 0, nullptr, {"Intel(R)", "GenuineIntel Family 4 Model 6 Step 0", ""}},
      {"family 4 model 7", 0x470, 0, 0, nullptr, {"Intel(R)", "DX2(TM)", "Writeback Enhanced"}},
      {"family 7 keeps the generic name", 0x710, 0, 0, nullptr,
       {"Intel(R)", "GenuineIntel Family 7 Model 1 Step 0", ""}},
      {"brand string of the maker name only", 0x6F6, 0, 0, "   Intel(R)  ",
       {"Intel(R)", "Pentium(R) III or Pentium(R) III Based CPU", ""}},
      {"empty brand string", 0xF41, 0, 0, "", {"Intel(R)", "Pentium(R) 4", ""}},
      {"blanks and tabs around the brand string", 0xF29, 0, 0, " \t Intel(R)\tPentium(R) 4 CPU \r\n",
       {"Intel(R)", "Pentium(R) 4 CPU", ""}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedProcessor cpu(Fake("GenuineIntel", c.eax, c.ebx, c.d, c.brand));
    // The L2 text brings its own leading blank. After "166/180/200 (Step 7/9)" it separates the
    // two parts, and where there is no other detail the text begins with that blank.
    EXPECT_EQ(GetName(), c.name);
  }
}

// 0x1520 is type 1, family 5, model 2 with the stepping bits clear, so the OR gives 0x1520 to
// 0x152F and never reaches the model. With type 0 the same model is a plain Pentium, and steppings
// such as 5 or C then show up in the detail.
TEST_F(Naming, OverDriveForPentiumWhateverTheStepping) {
  for (uint32_t stepping = 0; stepping < 16; ++stepping) {
    SCOPED_TRACE(stepping);
    ScopedProcessor cpu(Fake("GenuineIntel", 0x1520 | stepping));
    EXPECT_EQ(GetName(), (Name{"Intel(R)", "Pentium(R) OverDrive(R) Processor for Pentium", ""}));
  }
}

// An index with a row of its own sets maker and model and ignores the brand string. Index 0 and
// those without a row, such as 5, 13, 16, 24 and 255, take the model from the brand string
// instead. Index 3 is tested with the Intel edge cases.
TEST_F(Naming, BrandIndexTable) {
  // The two leading blanks and the maker name have to disappear, leaving "Brand CPU 2.40GHz",
  // which no table contains and which therefore shows that the brand string was used.
  const char* kBrand = "  Intel(R) Brand CPU 2.40GHz";
  // clang-format off
  struct Case {
    // Several indexes change meaning at signature 0xF13. Index 8 is a Pentium 4 at 0xF12 and leads
    // to the brand string at 0xF13, index 11 goes from Xeon MP to Xeon, and index 14 from Xeon to
    // the mobile Pentium 4.
    uint32_t eax, index;
    // With no brand string, indexes 8 and 17 fall back to a model text of their own, "Genuine
    // processor" and "processor".
    const char* brand;
    // The maker decides what is removed from the front of the brand string. With index 21 it is
    // "Mobile Genuine Intel(R)", so the model is what follows that whole text, "processor 1.2GHz".
    const char* maker;
    const char* model;
  } cases[] = {
      {0xF24, 0, kBrand, "Intel(R)", "Brand CPU 2.40GHz"},
      {0xF24, 1, kBrand, "Intel(R)", "Celeron(R)"},
      {0xF24, 2, kBrand, "Intel(R)", "Pentium(R) III"},
      {0xF24, 4, kBrand, "Intel(R)", "Pentium(R) III"},
      {0xF24, 5, kBrand, "Intel(R)", "Brand CPU 2.40GHz"},
      {0xF24, 6, kBrand, "Mobile Intel(R)", "Pentium(R) III -M"},
      {0xF24, 7, kBrand, "Mobile Intel(R)", "Celeron(R)"},
      {0xF12, 8, kBrand, "Intel(R)", "Pentium(R) 4"},
      {0xF13, 8, kBrand, "Intel(R)", "Brand CPU 2.40GHz"},
      {0xF13, 8, nullptr, "Intel(R)", "Genuine processor"},
      {0xF13, 9, kBrand, "Intel(R)", "Pentium(R) 4"},
      {0xF13, 10, kBrand, "Intel(R)", "Celeron(R)"},
      {0xF12, 11, kBrand, "Intel(R)", "Xeon(TM) Processor MP"},
      {0xF13, 11, kBrand, "Intel(R)", "Xeon(TM)"},
      {0xF13, 12, kBrand, "Intel(R)", "Xeon(TM) Processor MP"},
      {0xF13, 13, kBrand, "Intel(R)", "Brand CPU 2.40GHz"},
      {0xF12, 14, kBrand, "Intel(R)", "Xeon(TM)"},
      {0xF13, 14, kBrand, "Mobile Intel(R)", "Pentium(R) 4 -M"},
      {0xF13, 15, kBrand, "Mobile Intel(R)", "Celeron(R)"},
      {0xF13, 16, kBrand, "Intel(R)", "Brand CPU 2.40GHz"},
      // The maker is "Mobile Genuine Intel(R)", so "Intel(R)" stays in the model.
      {0xF13, 17, kBrand, "Mobile Genuine Intel(R)", "Intel(R) Brand CPU 2.40GHz"},
      {0xF13, 17, nullptr, "Mobile Genuine Intel(R)", "processor"},
      {0x6D8, 18, kBrand, "Intel(R)", "Celeron(R) M"},
      {0x6D8, 19, kBrand, "Mobile Intel(R)", "Celeron(R)"},
      {0x6D8, 20, kBrand, "Intel(R)", "Celeron(R)"},
      {0x6D8, 21, "Mobile Genuine Intel(R) processor 1.2GHz", "Mobile Genuine Intel(R)",
       "processor 1.2GHz"},
      {0x6D8, 22, kBrand, "Intel(R)", "Pentium(R) M"},
      {0x6D8, 23, kBrand, "Mobile Intel(R)", "Celeron(R)"},
      {0x6D8, 24, kBrand, "Intel(R)", "Brand CPU 2.40GHz"},
      {0x6D8, 255, kBrand, "Intel(R)", "Brand CPU 2.40GHz"},
      // The signature compared with 0xF13 is all 32 bits of EAX.
      {0x10F12, 8, kBrand, "Intel(R)", "Brand CPU 2.40GHz"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The message switches back to decimal after the signature, because an index such as 17 would
    // otherwise be printed as 11.
    SCOPED_TRACE(testing::Message() << std::hex << c.eax << " index " << std::dec << c.index);
    // Bits 8-31 of EBX are not the index.
    ScopedProcessor cpu(Fake("GenuineIntel", c.eax, 0x01020300 | c.index, 0, c.brand));
    // Descriptor 0 has no L2 text and the models used here have no detail of their own, so the
    // detail must be empty in every row. The texts are compared one by one to show which of them
    // is wrong.
    const Name name = GetName();
    EXPECT_EQ(name.maker, c.maker);
    EXPECT_EQ(name.model, c.model);
    EXPECT_EQ(name.detail, "");
  }
}

// Vendors differ in how they treat a brand string. AMD takes it untrimmed where no row matches,
// Cyrix does so for family 15 but not for family 4 model 1, and the NexGen and Rise rows ignore
// it. A row can also change the maker: Cyrix 0x551 is listed under VIA.
TEST_F(Naming, VendorTableEdgeCases) {
  // clang-format off
  struct Case {
    const char* vendor;
    // The stepping can matter as well: AMD 0x5D5 is a K6-2+, 0x5D3 a K6-III+, and 0x5D9 names
    // both.
    uint32_t eax;
    const char* brand;
    Name name;
  } cases[] = {
      {"AuthenticAMD", 0x5D5, nullptr, {"Advanced Micro Devices", "AMD-K6(TM)-2+", ""}},
      {"AuthenticAMD", 0x5D3, nullptr, {"Advanced Micro Devices", "AMD-K6(TM)-III+", ""}},
      {"AuthenticAMD", 0x5D9, nullptr, {"Advanced Micro Devices", "AMD-K6(TM)-2+/AMD-K6(TM)-III+", ""}},
      {"AuthenticAMD", 0x43A, nullptr, {"Advanced Micro Devices", "Am486(R)DX2", "Write through"}},
      {"AuthenticAMD", 0x494, nullptr, {"Advanced Micro Devices", "Am(R)486DX4", "Write back"}},
      {"AuthenticAMD", 0x4F4, nullptr, {"Advanced Micro Devices", "Am5x86(R)", "Write back"}},
      // No row and no brand string: the generic name stays.
      {"AuthenticAMD", 0x540, nullptr,
       {"Advanced Micro Devices", "AuthenticAMD Family 5 Model 4 Step 0", ""}},
      // No row and an empty brand string: the model name becomes empty.
      {"AuthenticAMD", 0xF4A, "", {"Advanced Micro Devices", "", ""}},
      {"AuthenticAMD", 0x660, "  AMD Athlon(tm) XP  ", {"Advanced Micro Devices", "  AMD Athlon(tm) XP  ", ""}},
      {"CyrixInstead", 0x490, nullptr, {"Cyrix", "5x86", ""}},
      {"CyrixInstead", 0x440, nullptr, {"Cyrix", "MediaGX", ""}},
      {"CyrixInstead", 0x410, "Cyrix Brand", {"Cyrix", "CyrixInstead Family 4 Model 1 Step 0", ""}},
      {"CyrixInstead", 0x551, nullptr, {"VIA", "Cyrix III", ""}},
      {"CyrixInstead", 0x6A2, nullptr, {"Cyrix", "6x86MX/MII", ""}},
      {"CyrixInstead", 0xF00, "Cyrix Brand", {"Cyrix", "Cyrix Brand", ""}},
      {"CentaurHauls", 0x590, nullptr, {"IDT", "WinChip C3", ""}},
      {"CentaurHauls", 0x550, nullptr, {"IDT", "CentaurHauls Family 5 Model 5 Step 0", ""}},
      {"NexGenDriven", 0x542, "ignored", {"NextGen", "Nx586", ""}},
      {"UMC UMC UMC ", 0x410, nullptr, {"UMC", "U486/U5", ""}},
      {"RiseRiseRise", 0x600, "ignored", {"Rise(TM)", "RiseRiseRise Family 6 Model 0 Step 0", ""}},
      // Vendor texts compare exactly.
      {"authenticAMD", 0x562, nullptr, {"authenticAMD", "authenticAMD Family 5 Model 6 Step 2", ""}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vendor << " " << std::hex << c.eax);
    ScopedProcessor cpu(Fake(c.vendor, c.eax, 0, 0, c.brand));
    EXPECT_EQ(GetName(), c.name);
  }
}

TEST_F(Naming, TextsAreCutToTheBuffer) {
  ScopedProcessor cpu(ReadDump("GenuineIntel0000617_P6_CPUID.txt"));
  // clang-format off
  struct Case {
    // The capacity includes the terminator. "Intel(R)" has eight characters, so 8 cuts it to
    // "Intel(R" and 9 holds it whole; 15 just fits the fourteen of "Pentium(R) Pro". A capacity of
    // 1 leaves room for the terminator alone.
    int capacity;
    Name name;
  } cases[] = {
      {1, {"", "", ""}},
      {8, {"Intel(R", "Pentium", "166/180"}},
      {9, {"Intel(R)", "Pentium(", "166/180/"}},
      {15, {"Intel(R)", "Pentium(R) Pro", "166/180/200 (S"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    // The arrays must stay larger than the largest capacity in the table, since the byte at index
    // capacity is read back after the call.
    char maker[32], model[32], detail[32];
    std::memset(maker, 'x', sizeof maker);
    std::memset(model, 'x', sizeof model);
    std::memset(detail, 'x', sizeof detail);
    EXPECT_EQ(GetCPUName(maker, model, detail, c.capacity), 1);
    EXPECT_EQ((Name{maker, model, detail}), c.name);
    EXPECT_EQ(maker[c.capacity], 'x');  // nothing written past the buffer
    EXPECT_EQ(model[c.capacity], 'x');
    EXPECT_EQ(detail[c.capacity], 'x');
  }
}

TEST(L2CacheName, EveryDescriptorByte) {
  // The counter is an int because a BYTE would wrap from 255 to 0 and the loop would never end.
  for (int d = 0; d < 256; ++d) {
    SCOPED_TRACE(d);
    // Descriptors outside 0x40-0x45 and 0x80-0x85 must give an empty string, not a null pointer,
    // which EXPECT_STREQ treats as different.
    const char* expected = "";
    switch (d) {
      case 0x40:
      case 0x80:
        expected = " No L2 Cache";
        break;
      case 0x41:
      case 0x81:
        expected = " 128KB L2 Cache";
        break;
      case 0x42:
      case 0x82:
        expected = " 256KB L2 Cache";
        break;
      case 0x43:
      case 0x83:
        expected = " 512KB L2 Cache";
        break;
      case 0x44:
      case 0x84:
        expected = " 1MB L2 Cache";
        break;
      case 0x45:
      case 0x85:
        expected = " 2MB L2 Cache";
        break;
    }
    EXPECT_STREQ(GetL2CacheName(static_cast<BYTE>(d)), expected);
  }
}

// --- the registry sources

const char kCentralProcessor[] = "[HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0]\r\n";
// Values below this key replace the texts of the built-in tables. The vendor text alone names the
// maker. Vendor, family, model and, optionally, descriptor, separated by blanks, name the model
// when N follows and the detail when A follows.
const char kModelData[] = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halden\\HLWDATA]\r\n";

// A vendor text of zeros leaves the maker name empty after the tables.
CpuidTable NamelessVendor() {
  CpuidTable t;
  // The highest leaf is 1, so there is no cache descriptor to read.
  t.leaves[0] = CpuidRegs{1, 0, 0, 0};
  // Signature 0x633 is family 6, model 3, step 3. In the generic name these numbers follow the
  // empty vendor text, which is why the expected model begins with a blank.
  t.leaves[1] = CpuidRegs{0x633, 0, 0, 0};
  return t;
}

// The string from the registry fills in the maker, not the model, which keeps the generic text.
TEST_F(Naming, EmptyMakerTakesTheProcessorNameString) {
  ScopedProcessor cpu(NamelessVendor());
  LoadRegistry(std::string("REGEDIT4\r\n\r\n") + kCentralProcessor +
               "\"ProcessorNameString\"=\"Registry Name CPU\"\r\n");
  EXPECT_EQ(GetName(), (Name{"Registry Name CPU", " Family 6 Model 3 Step 3", ""}));
}

TEST_F(Naming, EmptyMakerIsUnknownWithoutAPlainStringName) {
  ScopedProcessor cpu(NamelessVendor());
  // Not REG_SZ: not taken.
  LoadRegistry(std::string("REGEDIT4\r\n\r\n") + kCentralProcessor + "\"ProcessorNameString\"=hex(2):41,42,43,00\r\n");
  // The bytes spell "ABC" with a terminator, so the type alone rules the value out. Values below
  // the model data key are treated differently: there any type is read as text.
  EXPECT_EQ(GetName().maker, "Unknown");
  // "=-" deletes the value loaded above, so the second half covers a name that is absent rather
  // than one of the wrong type.
  LoadRegistry(std::string("REGEDIT4\r\n\r\n") + kCentralProcessor + "\"ProcessorNameString\"=-\r\n");
  EXPECT_EQ(GetName().maker, "Unknown");
}

TEST_F(Naming, ModelDataOverridesInOrder) {
  ScopedProcessor cpu(Fake("GenuineIntel", 0x683, 0, 0x82));
  // Fixes the names that the tables give on their own, so that the changes below can come only
  // from the loaded values.
  ASSERT_EQ(GetName(), (Name{"Intel(R)", "Pentium(R) III or Pentium(R) III Xeon(TM)", " 256KB L2 Cache"}));

  // The value names are built from signature 0x683 and descriptor 0x82: family 6, model 8, then
  // 82.
  LoadRegistry(std::string("REGEDIT4\r\n\r\n") + kModelData +
               "\"GenuineIntel\"=\"Maker From Data\"\r\n"
               "\"GenuineIntel 6 8 82 N\"=\"Model By Cache\"\r\n"
               "\"GenuineIntel 6 8 82 A\"=\"Detail By Cache\"\r\n");
  EXPECT_EQ(GetName(), (Name{"Maker From Data", "Model By Cache", "Detail By Cache"}));

  // The values without the descriptor come later and win.
  LoadRegistry(std::string("REGEDIT4\r\n\r\n") + kModelData +
               "\"GenuineIntel 6 8 N\"=\"Model\"\r\n"
               "\"GenuineIntel 6 8 A\"=\"\"\r\n");
  // The maker and the two values with the descriptor are still loaded from the first text. An
  // empty value counts as a value: it replaces "Detail By Cache" with an empty detail instead of
  // being skipped.
  EXPECT_EQ(GetName(), (Name{"Maker From Data", "Model", ""}));
}

TEST_F(Naming, ModelDataNamesAreUpperCaseHexadecimal) {
  // 0xFA4 is family 15 and model 10, which read F and A in hexadecimal. The decimal and
  // zero-padded spellings would set the model and the right one sets the detail, so an unchanged
  // "Pentium(R) 4" shows that the first two were not matched.
  ScopedProcessor cpu(Fake("GenuineIntel", 0xFA4, 0, 0x7D));
  LoadRegistry(std::string("REGEDIT4\r\n\r\n") + kModelData +
               "\"GenuineIntel 15 10 N\"=\"decimal\"\r\n"
               "\"GenuineIntel 0F 0A N\"=\"leading zeros\"\r\n"
               "\"GenuineIntel F A 7D A\"=\"hexadecimal\"\r\n");
  EXPECT_EQ(GetName(), (Name{"Intel(R)", "Pentium(R) 4", "hexadecimal"}));
}

TEST_F(Naming, ModelDataOfAnyTypeIsText) {
  ScopedProcessor cpu(Fake("AuthenticAMD", 0x580));
  std::string hex512, hex513;
  // The comma goes before every byte but the first, as the hex list needs. The two lists lie on
  // either side of the limit of 512 bytes: the shorter is 512 times 'A', the longer 513 times 'B'.
  for (int i = 0; i < 512; ++i) hex512 += (i ? ",41" : "41");
  for (int i = 0; i < 513; ++i) hex513 += (i ? ",42" : "42");
  LoadRegistry(std::string("REGEDIT4\r\n\r\n") + kModelData +
               // "K6" and a zero as a DWORD.
               "\"AuthenticAMD\"=dword:0000364b\r\n"
               // 512 bytes without a zero: ended inside the buffer.
               "\"AuthenticAMD 5 8 0 N\"=hex:" +
               hex512 +
               "\r\n"
               // Too long for the buffer: not read.
               "\"AuthenticAMD 5 8 N\"=hex:" +
               hex513 +
               "\r\n"
               "\"AuthenticAMD 5 8 A\"=hex:44,45,00,46\r\n");
  // With room for 1024 characters, the cut to 511 must come from reading the registry and not from
  // the caller's buffer. The DWORD 0x0000364b is stored lowest byte first as 4b 36 00 00, which
  // reads as "K6". The value without the descriptor would normally win, but it is too long, so the
  // 'A' text stays.
  const Name name = GetName(1024);
  EXPECT_EQ(name.maker, "K6");
  EXPECT_EQ(name.model.size(), 511u);
  EXPECT_EQ(name.model, std::string(511, 'A'));
  // The bytes 44 45 00 46 end at the zero, so the 'F' behind it is dropped.
  EXPECT_EQ(name.detail, "DE");
}

TEST_F(Naming, WithoutCpuidTheModelDataIsNotRead) {
  // The value names a processor without CPUID would give: empty vendor
  // text, family code 1, model 0, descriptor 0.
  LoadRegistry(std::string("REGEDIT4\r\n\r\n") + kModelData +
               "@=\"default\"\r\n"
               "\" 1 0 0 N\"=\"N1\"\r\n\" 1 0 N\"=\"N2\"\r\n"
               "\" 1 0 0 A\"=\"A1\"\r\n\" 1 0 A\"=\"A2\"\r\n");
  // Each of the values loaded above would change one of the three texts if it were read, so
  // getting the plain i80386 name back shows that the lookup is skipped.
  ScopedProcessor cpu(ReadDumpText("# qelv: no-cpuid 1\n"));
  EXPECT_EQ(GetName(), (Name{"Intel(R)", "i80386", "(or Compatible)"}));
}

TEST_F(Naming, ModelDataFromAVersionFiveFile) {
  ScopedProcessor cpu(ReadDump("GenuineIntel0000673_P3_Katmai_CPUID.txt"));
  std::string error;
  // This goes through the file reader instead of a text in the test. Only the model differs from
  // the name the same dump has in kDumps, where it is "Pentium(R) III or Pentium(R) III Xeon(TM)";
  // maker and L2 text still come from the tables.
  ASSERT_TRUE(qelv::registry::ApplyRegFile(QELV_TEST_DATA "/registry/hlwdata.reg", &error)) << error;
  EXPECT_EQ(GetName(), (Name{"Intel(R)", "Pentium(R) III Katmai", " 512KB L2 Cache"}));
}

}  // namespace
