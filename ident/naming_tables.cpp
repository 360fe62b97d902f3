// The processor naming tables. Every row is tried in order; the first that
// matches applies.
#include "ident/naming_tables.h"

namespace qelv {
namespace naming {

namespace {

// Upper bound of the widest ranges, which run from 0 to 15. A family, model or stepping above 15
// falls outside even those rows.
constexpr WORD kAll = 15;

// Takes the row count from the array type, so adding a row needs no other change. The Table holds
// a pointer and no copy, so the array must outlive it; those here have static storage.
template <typename T, size_t N>
constexpr Table<T> Of(const T (&rows)[N]) {
  return Table<T>{rows, N};
}

// A row for one family and model range, any stepping, any type.
constexpr NameRow Models(WORD family, WORD lo, WORD hi, const char* maker, const char* model, const char* detail) {
  return NameRow{family, family, lo, hi, 0, kAll, kAnyType, maker, model, detail};
}
// One exact model, with the maker kept. Model(4, 7, ...) covers family 4..4, model 7..7 and
// stepping 0..15. Leaving out the detail passes null, which keeps the earlier detail, whereas ""
// would clear it.
constexpr NameRow Model(WORD family, WORD model, const char* name, const char* detail = nullptr) {
  return Models(family, model, model, nullptr, name, detail);
}
// One model limited to a stepping range and a mask of types; use it where those decide the text.
constexpr NameRow Steps(WORD family, WORD model, WORD lo, WORD hi, BYTE types, const char* name, const char* detail) {
  return NameRow{family, family, model, model, lo, hi, types, nullptr, name, detail};
}

// --- Intel

constexpr NameRow kIntel4[] = {
    Model(4, 0, "486(TM)DX", "25/33"),
    Model(4, 1, "486(TM)", "50"),
    Model(4, 2, "486SX"),
    Model(4, 3, "DX2(TM)"),
    Model(4, 4, "486 SL"),
    Model(4, 5, "SX2(TM)"),
    Model(4, 7, "DX2(TM)", "Writeback Enhanced"),
    Model(4, 8, "DX4(TM) or DX4(TM) OverDrive(R)"),
};

// Shared by the model 4 and model 8 rows of family 5.
constexpr char kMmx[] = "Pentium(R) Processor with MMX(TM)";

// Narrow stepping rows must stand before the rows for any stepping, or they would never be
// reached. A null name keeps the base name "Pentium(R)". Type 0, model 2, stepping 5 gives "(Step
// 5)"; stepping 3 falls through to the all-null row and gets no detail; type 1 skips both and
// becomes an OverDrive. The mask 0x01 admits type 0 alone.
constexpr NameRow kIntel5[] = {
    Steps(5, 1, 0, kAll, 0x01, "Pentium(R)/Pentium(R) OverDrive(R)", "60/66"),
    Steps(5, 2, 1, 1, kType02, nullptr, "(Step 1)"),
    Steps(5, 2, 2, 2, kType02, nullptr, "(Step 2)"),
    Steps(5, 2, 4, 4, kType02, nullptr, "(Step 4)"),
    Steps(5, 2, 5, 5, kType02, nullptr, "(Step 5)"),
    Steps(5, 2, 6, 6, kType02, nullptr, "(Step 6)"),
    Steps(5, 2, 11, 11, kType02, nullptr, "(Step B)"),
    Steps(5, 2, 12, 12, kType02, nullptr, "(Step C)"),
    Steps(5, 7, 0, 0, kType02, nullptr, "(Step 0)"),
    Steps(5, 2, 0, kAll, kType02, nullptr, nullptr),
    Steps(5, 2, 0, kAll, kType1, "Pentium(R) OverDrive(R) Processor for Pentium", nullptr),
    Steps(5, 3, 0, kAll, kType1, "Pentium(R) OverDrive(R) Processor for Intel(R) 486(TM) Based System", nullptr),
    Steps(5, 4, 4, 4, kType02, kMmx, "Model 4 (Step 4)"),
    Steps(5, 4, 3, 3, kType02, kMmx, "Model 4 (Step 3)"),
    Steps(5, 4, 0, kAll, kType02, kMmx, "Model 4"),
    Steps(5, 8, 0, kAll, kType02, kMmx, "Model 8"),
};

// These rows add a detail to the name "Pentium(R) Pro" set beforehand. Steppings 7 and 9 have a
// row each because a range 7..9 would also take in 8. A stepping without a row shows just the L2
// text.
constexpr NameRow kPentiumPro[] = {
    Steps(6, 1, 1, 2, kType02, nullptr, "150 (Step 1/2)"),
    Steps(6, 1, 6, 6, kType02, nullptr, "180/200 (Step 6 )"),
    Steps(6, 1, 7, 7, kType02, nullptr, "166/180/200 (Step 7/9)"),
    Steps(6, 1, 9, 9, kType02, nullptr, "166/180/200 (Step 7/9)"),
};

// The cache size tells apart products that share a model number. The bytes are those of kL2: 0x41
// (128KB) means a Celeron, 0x44 (1MB) a Xeon, while 0x43 (512KB) fits two products and names both.
// A byte not listed keeps the name of the model row.
constexpr DescriptorName kPentium2ByCache[] = {
    {0x40, "Celeron(R)"},
    {0x41, "Celeron(R)"},
    {0x42, "Pentium(R) II"},
    {0x43, "Pentium(R) II or Pentium(R) II Xeon(TM)"},
    {0x44, "Pentium(R) II Xeon(TM)"},
    {0x45, "Pentium(R) II Xeon(TM)"},
};

// Same descriptors as for the Pentium II, with the names of model 7.
constexpr DescriptorName kPentium3ByCache[] = {
    {0x40, "Pentium(R) III Based Celeron(R)"},
    {0x41, "Pentium(R) III Based Celeron(R)"},
    {0x42, "Pentium(R) III"},
    {0x43, "Pentium(R) III or Pentium(R) III Xeon(TM)"},
    {0x44, "Pentium(R) III Xeon(TM)"},
    {0x45, "Pentium(R) III Xeon(TM)"},
};

// Model 8 also knows the descriptors of the on-die caches.
constexpr DescriptorName kCoppermineByCache[] = {
    {0x40, "Pentium(R) III Based Celeron(R)"},
    {0x41, "Pentium(R) III Based Celeron(R)"},
    {0x42, "Pentium(R) III"},
    {0x43, "Pentium(R) III or Pentium(R) III Xeon(TM)"},
    {0x44, "Pentium(R) III Xeon(TM)"},
    {0x45, "Pentium(R) III Xeon(TM)"},
    {0x81, "Celeron(R)"},
    {0x82, "Pentium(R) III or Pentium(R) III Xeon(TM)"},
    {0x83, "Pentium(R) III or Pentium(R) III Xeon(TM)"},
    {0x84, "Pentium(R) III Xeon(TM)"},
    {0x85, "Pentium(R) III Xeon(TM)"},
};

// For models whose name does not depend on the cache. begin() and end() are both null, so the
// descriptor loop runs zero times and the row's name stands.
constexpr Table<DescriptorName> kNoDescriptors{nullptr, 0};

// The ranges do not overlap, so their order is free. Models 0, 1, 2 and 4 have no row and keep
// "Pentium(R) Pro". Model 5 with descriptor 0x44 starts as "Pentium(R) II Based CPU" and ends as
// "Pentium(R) II Xeon(TM)".
constexpr Family6Row kIntel6[] = {
    {3, 3, "Pentium(R) II", kNoDescriptors},
    {5, 6, "Pentium(R) II Based CPU", Of(kPentium2ByCache)},
    {7, 7, "Pentium(R) III or Pentium(R) III Based CPU", Of(kPentium3ByCache)},
    {8, 8, "Celeron(R), Pentium(R) III or Pentium(R) III Xeon(TM)", Of(kCoppermineByCache)},
    {9, 9, "Pentium(R) M", kNoDescriptors},
    {10, 10, "Pentium(R) III Xeon(TM)", kNoDescriptors},
    {11, 11, "Pentium(R) III", kNoDescriptors},
    {12, 15, "Pentium(R) III or Pentium(R) III Based CPU", kNoDescriptors},
};

// Keeps both texts and asks for the brand string; if the processor has none, the name from the
// family tables remains.
constexpr BrandOutcome Brand{nullptr, nullptr, true};
// Settles the model: the brand string is not used, even where the processor has one.
constexpr BrandOutcome Named(const char* model) { return BrandOutcome{nullptr, model, false}; }
// Replaces the maker too. With brand set, the model text is a stand-by that remains if the brand
// string yields nothing, and the new maker is the prefix stripped from that string.
constexpr BrandOutcome Mobile(const char* maker, const char* model, bool brand = false) {
  return BrandOutcome{maker, model, brand};
}
// Without a test ApplyBrandIndex takes when_true; the outcome is stored in both places, so either
// choice gives the same result.
constexpr BrandIndexRow Always(BYTE index, BrandOutcome outcome) {
  return BrandIndexRow{index, SignatureTest::kNone, 0, outcome, outcome};
}
// The first outcome for signatures below 0xF13, the second for the rest.
constexpr BrandIndexRow BySignature(BYTE index, BrandOutcome below, BrandOutcome rest) {
  // The comparison uses the whole signature; 0xF13 is family 15, model 1, stepping 3. For index 8,
  // signature 0xF12 gives "Pentium(R) 4", while 0xF24 gives "Genuine processor" until the brand
  // string replaces it.
  return BrandIndexRow{index, SignatureTest::kBelow, 0xF13, below, rest};
}

// Each index occurs once, so the order is free. Indexes 5, 13, 16 and those above 23 have no row,
// and the brand string is used for them. Index 3 needs an exact signature: 0x6B1 gives
// "Celeron(R)", 0x6B4 gives "Pentium(R) III Xeon(TM)".
constexpr BrandIndexRow kBrandIndex[] = {
    Always(0, Brand),
    Always(1, Named("Celeron(R)")),
    Always(2, Named("Pentium(R) III")),
    // The Tualatin Celeron shares index 3 with the Pentium III Xeon.
    {3, SignatureTest::kEqual, 0x6B1, Named("Celeron(R)"), Named("Pentium(R) III Xeon(TM)")},
    Always(4, Named("Pentium(R) III")),
    Always(6, Mobile("Mobile Intel(R)", "Pentium(R) III -M")),
    Always(7, Mobile("Mobile Intel(R)", "Celeron(R)")),
    BySignature(8, Named("Pentium(R) 4"), BrandOutcome{nullptr, "Genuine processor", true}),
    Always(9, Named("Pentium(R) 4")),
    Always(10, Named("Celeron(R)")),
    BySignature(11, Named("Xeon(TM) Processor MP"), Named("Xeon(TM)")),
    Always(12, Named("Xeon(TM) Processor MP")),
    BySignature(14, Named("Xeon(TM)"), Mobile("Mobile Intel(R)", "Pentium(R) 4 -M")),
    Always(15, Mobile("Mobile Intel(R)", "Celeron(R)")),
    Always(17, Mobile("Mobile Genuine Intel(R)", "processor", true)),
    Always(18, Named("Celeron(R) M")),
    Always(19, Mobile("Mobile Intel(R)", "Celeron(R)")),
    Always(20, Named("Celeron(R)")),
    Always(21, Mobile("Mobile Genuine Intel(R)", "processor", true)),
    Always(22, Named("Pentium(R) M")),
    Always(23, Mobile("Mobile Intel(R)", "Celeron(R)")),
};

// --- the other vendors

constexpr NameRow kAmd[] = {
    Model(5, 0, "AMD-K5(TM)", "(Model 0)"),
    Model(5, 1, "AMD-K5(TM)", "(Model 1)"),
    Model(5, 2, "AMD-K5(TM)", "(Model 2)"),
    Model(5, 3, "AMD-K5(TM)", "(Model 3)"),
    Model(5, 6, "AMD-K6(TM)", "(Model6)"),
    Model(5, 7, "AMD-K6(TM)", "(Model7)"),
    Model(5, 8, "AMD-K6(TM)-2", "(Model8)"),
    Model(5, 9, "AMD-K6(TM)-III", "(Model9)"),
    Steps(5, 13, 0, 3, kAnyType, "AMD-K6(TM)-III+", ""),
    Steps(5, 13, 4, 7, kAnyType, "AMD-K6(TM)-2+", ""),
    Steps(5, 13, 8, 15, kAnyType, "AMD-K6(TM)-2+/AMD-K6(TM)-III+", ""),
    Models(6, 1, 2, nullptr, "AMD Athlon(TM)", nullptr),
    Model(6, 4, "AMD Athlon(TM)"),
    Model(6, 3, "AMD Duron(TM)"),
    Model(4, 1, "Am486(R)DX"),
    Model(4, 3, "Am486(R)DX2", "Write through"),
    Model(4, 7, "Am486(R)DX2", "Write back"),
    Model(4, 8, "Am486(R)DX4 or Am5x86(R)", "Write through"),
    Model(4, 9, "Am(R)486DX4", "Write back"),
    Model(4, 14, "Am5x86(R)", "Write through"),
    Model(4, 15, "Am5x86(R)", "Write back"),
};

// The rows for a whole family must follow its single models, or they would hide them. Their null
// texts keep the generic name, yet they count as a match, so the brand string is not consulted:
// family 4, model 5 shows "CyrixInstead Family 4 Model 5" and its step. Family 5, model 5 also
// changes the maker to VIA.
constexpr NameRow kCyrix[] = {
    Model(4, 4, "MediaGX"),
    Model(4, 9, "5x86"),
    Models(4, 0, kAll, nullptr, nullptr, nullptr),
    Model(5, 2, "6x86"),
    Model(5, 4, "GXm"),
    Models(5, 5, 5, "VIA", "Cyrix III", nullptr),
    Models(5, 0, kAll, nullptr, nullptr, nullptr),
    Models(6, 0, kAll, nullptr, "6x86MX/MII", nullptr),
};

// One row for every family, model and stepping from 0 to 15: the vendor text alone names the
// processor.
constexpr NameRow kNexGen[] = {
    NameRow{0, kAll, 0, kAll, 0, kAll, kAnyType, nullptr, "Nx586", nullptr},
};

constexpr NameRow kUmc[] = {
    NameRow{0, kAll, 0, kAll, 0, kAll, kAnyType, nullptr, "U486/U5", nullptr},
};

// Other models go to the brand string, and keep the generic name if there is none.
constexpr NameRow kIdt[] = {
    Model(5, 4, "WinChip C6"),
    Model(5, 8, "WinChip 2"),
    Model(5, 9, "WinChip C3"),
};

// Other models keep the generic name, but still get the maker from the vendor row.
constexpr NameRow kRise[] = {
    Model(5, 0, "mP6(TM)"),
    Model(5, 2, "mP6(TM)"),
};

// The vendor text must match exactly, so the trailing blank in "UMC UMC UMC " is needed. The maker
// applies as soon as the vendor matches, whether or not a row does. Intel and Transmeta are absent
// because NameByVendor handles them itself.
constexpr VendorTable kVendors[] = {
    {"AuthenticAMD", "Advanced Micro Devices", Of(kAmd), Fallback::kBrandString},
    {"CyrixInstead", "Cyrix", Of(kCyrix), Fallback::kBrandString},
    {"NexGenDriven", "NextGen", Of(kNexGen), Fallback::kKeepGeneric},
    {"UMC UMC UMC ", "UMC", Of(kUmc), Fallback::kKeepGeneric},
    // IDT's Centaur-design processors (WinChip) report Centaur's text.
    {"CentaurHauls", "IDT", Of(kIdt), Fallback::kBrandString},
    {"RiseRiseRise", "Rise(TM)", Of(kRise), Fallback::kKeepGeneric},
};

// Two descriptor bytes share each size: 0x42 and 0x82 both give 256KB. The leading blank separates
// the text from a detail it is appended to.
constexpr L2CacheRow kL2[] = {
    {0x40, 0x80, " No L2 Cache"},    {0x41, 0x81, " 128KB L2 Cache"}, {0x42, 0x82, " 256KB L2 Cache"},
    {0x43, 0x83, " 512KB L2 Cache"}, {0x44, 0x84, " 1MB L2 Cache"},   {0x45, 0x85, " 2MB L2 Cache"},
};

}  // namespace

// Also the prefix removed from Intel brand strings, unless the brand index has set another maker.
const char kIntelMaker[] = "Intel(R)";
const char kIntelFamily5Name[] = "Pentium(R)";
const char kIntelFamily6Name[] = "Pentium(R) Pro";
// Family 15 has no table by model; the brand index and brand string refine this name.
const char kIntelFamily15Name[] = "Pentium(R) 4";

const char kTransmetaVendor[] = "GenuineTMx86";
// All 12 characters must match, 4 from each register.
const char kTransmetaExtendedName[] = "TransmetaCPU";
const char kTransmetaMaker[] = "Transmeta";
const char kTransmetaModel[] = "Crusoe(TM)";

// Like the accessors below, returns a small view by value; the rows stay valid for the life of the
// module and are read-only.
Table<VendorTable> VendorTables() { return Of(kVendors); }
Table<NameRow> IntelFamily4() { return Of(kIntel4); }
Table<NameRow> IntelFamily5() { return Of(kIntel5); }
Table<NameRow> IntelPentiumProSteppings() { return Of(kPentiumPro); }
Table<Family6Row> IntelFamily6() { return Of(kIntel6); }
Table<BrandIndexRow> IntelBrandIndex() { return Of(kBrandIndex); }
Table<L2CacheRow> L2Caches() { return Of(kL2); }

}  // namespace naming
}  // namespace qelv
