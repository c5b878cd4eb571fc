#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace qv {

struct TFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using TFileHandle = std::unique_ptr<std::FILE, TFileCloser>;

// Opens a file for reading only when it is a regular file: a pipe or device
// under a picture's or palette's name would block or never end. The test is
// made on the opened file, so that no other file can take the name's place
// in between. Null when the file is missing, not regular or not readable.
TFileHandle openRegularFile(const std::string& name);

} // namespace qv
