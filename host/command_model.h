// qelvcheck model [--format text|json]: the machine model of the maker's
// PCs, read from c:\hldut on drive C, or "not identified".
#pragma once

namespace qelv::host {

int ModelMain(int argc, char** argv);

}  // namespace qelv::host
