// qelvcheck files PATH... [--format text|json]: the file-information record
// of each file (PE, NE or any other), Windows or POSIX paths.
#pragma once

namespace qelv::host {

int FilesMain(int argc, char** argv);

}  // namespace qelv::host
