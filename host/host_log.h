// The host's log functions, which the module finds by name in the running
// program: each line gets a time stamp and goes to the --log target.
#pragma once

#include <string>

namespace qelv::host {

// "" drops lines, "-" writes to standard error, anything else appends to
// that file. Returns false when the file cannot be opened.
bool SetLogTarget(const std::string& target);
void CloseLog();

}  // namespace qelv::host

extern "C" {
void OutputLogDebug(const char* text);
void MessageLog(int value);
}
