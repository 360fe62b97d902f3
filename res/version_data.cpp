/*
 * Defines the constant that describes the module's version, with file and product version taken
 * from the same build macros so that they agree.
 */
#include "res/version_data.h"

#include "res/version.h"

namespace qelv {

// The twelve pairs and the closing null pair fill all 13 rows of strings; another pair needs a
// larger bound in VersionData.
const VersionData kModuleVersion = {
    {QELV_VERSION_MAJOR, QELV_VERSION_MINOR, QELV_VERSION_PATCH, QELV_VERSION_TWEAK},
    {QELV_VERSION_MAJOR, QELV_VERSION_MINOR, QELV_VERSION_PATCH, QELV_VERSION_TWEAK},
    0x3F,
    0,
    4,  // 32-bit Windows
    2,  // dynamic-link library
    0x0411,
    0x04B0,
    {{"Comments", ""},
     {"CompanyName", "Halden Software"},
     {"FileDescription", "QELVCPU DLL"},
     {"FileVersion", QELV_VERSION_COMMAS},
     {"InternalName", "QELVCPU"},
     {"LegalCopyright", "Copyright (C) Halden Software"},
     {"LegalTrademarks", ""},
     {"OriginalFilename", "QELVCPU.DLL"},
     {"PrivateBuild", QELV_VERSION_TWEAK_TEXT},
     {"ProductName", "Qelvane"},
     {"ProductVersion", QELV_VERSION_COMMAS},
     {"SpecialBuild", ""},
     {nullptr, nullptr}},
};

}  // namespace qelv
