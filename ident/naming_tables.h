// The naming tables, as data. Used only by ident/naming.cpp.
#pragma once

#include <cstddef>

#include "platform/win_types.h"

namespace qelv {
namespace naming {

// Processor types as a mask (bit n set: type n matches).
enum : BYTE { kAnyType = 0x0F, kType02 = 0x05, kType1 = 0x02 };

// One row of a first-match table. A null text leaves that text as it was.
struct NameRow {
  WORD family_lo, family_hi;
  WORD model_lo, model_hi;
  WORD step_lo, step_hi;
  BYTE types;
  const char* maker;
  const char* model;
  const char* detail;
};

template <typename T>
struct Table {
  const T* rows;
  size_t count;
  const T* begin() const { return rows; }
  const T* end() const { return rows + count; }
};

// What a vendor's table does for a processor that no row matches.
enum class Fallback { kKeepGeneric, kBrandString };

struct VendorTable {
  const char* vendor;  // the 12 characters of leaf 0
  const char* maker;
  Table<NameRow> rows;
  Fallback fallback;
};

// Tables of the vendors named purely by rows (AMD, Cyrix and the rest),
// in the order they are tried.
Table<VendorTable> VendorTables();

// Intel by family: 4 and 5 are row tables (5 over the base name
// kIntelFamily5Name); 6 is the tables below.
extern const char kIntelMaker[];
extern const char kIntelFamily5Name[];
extern const char kIntelFamily6Name[];
extern const char kIntelFamily15Name[];
Table<NameRow> IntelFamily4();
Table<NameRow> IntelFamily5();

// Family 6, model 1 of type 0 or 2: the stepping gives the detail.
Table<NameRow> IntelPentiumProSteppings();

// Family 6 by model: a base model name, then the cache descriptor byte
// may replace it.
struct DescriptorName {
  BYTE descriptor;
  const char* model;
};
struct Family6Row {
  WORD model_lo, model_hi;
  const char* model;
  Table<DescriptorName> by_descriptor;
};
Table<Family6Row> IntelFamily6();

// Brand index table. Rows that depend on the signature S give one outcome
// when the test holds and another when it does not.
enum class SignatureTest { kNone, kBelow, kEqual };
struct BrandOutcome {
  const char* maker;
  const char* model;
  bool use_brand_string;
};
struct BrandIndexRow {
  BYTE index;
  SignatureTest test;
  DWORD signature;
  BrandOutcome when_true;  // also the outcome of a row without a test
  BrandOutcome when_false;
};
Table<BrandIndexRow> IntelBrandIndex();

// The Transmeta processors: leaf-0 vendor text, the name leaf 0x80000000
// spells, and the texts they start from.
extern const char kTransmetaVendor[];
extern const char kTransmetaExtendedName[];
extern const char kTransmetaMaker[];
extern const char kTransmetaModel[];

struct L2CacheRow {
  BYTE d1, d2;
  const char* text;
};
Table<L2CacheRow> L2Caches();

}  // namespace naming
}  // namespace qelv
