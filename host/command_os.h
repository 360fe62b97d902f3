// qelvcheck os: the emulated Windows identity and the answer of every
// operating-system check.
#pragma once

namespace qelv::host {

int OsMain(int argc, char** argv);

}  // namespace qelv::host
