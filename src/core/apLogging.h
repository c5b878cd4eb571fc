#pragma once

#include <filesystem>
#include <string>

namespace qv {

// The log switch, set at start from the command-line switch "l".
void setLogSwitch(bool on);
bool getLogSwitch();

// The log file "quilvan.log" in the documents folder.
std::filesystem::path getLogFileName();

// Appends one line, "yyyy-mm-dd hh-nn-ss,zzz " + text, to the UTF-16 log
// file when the log switch is on or `force` is set. Errors are swallowed.
void log(const std::string& text, bool force = false);

// UTF-8 to UTF-16 little-endian bytes; malformed input becomes U+FFFD.
std::string utf8ToUtf16Le(const std::string& text);

} // namespace qv
