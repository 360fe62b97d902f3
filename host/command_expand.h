// qelvcheck expand: path and value templates expanded, one per line.
#pragma once

namespace qelv::host {

int ExpandMain(int argc, char** argv);

}  // namespace qelv::host
