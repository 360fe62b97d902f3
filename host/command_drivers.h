// qelvcheck drivers NAMES [--search] [--format text|json|archive]: the
// driver-information tree of a comma-separated list of driver or system
// file names.
#pragma once

namespace qelv::host {

int DriversMain(int argc, char** argv);

}  // namespace qelv::host
