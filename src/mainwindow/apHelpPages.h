#pragma once

#include <string>

namespace qv {

// The help page that explains a window of the program, found by the
// window's class name without its namespace ("TDlgPreferences"), letter
// case ignored; the start page "main.htm" for a window without a page of its own.
std::string getHelpPage(const std::string& formClassName);

} // namespace qv
