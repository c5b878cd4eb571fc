#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace qv {

// One loaded shared library (dlopen with RTLD_NOW | RTLD_LOCAL); destroying
// it unloads the library.
class TDynamicLibrary {
public:
    ~TDynamicLibrary();
    TDynamicLibrary(const TDynamicLibrary&) = delete;
    TDynamicLibrary& operator=(const TDynamicLibrary&) = delete;

    // Loads the library at path when it is a regular file that belongs to the
    // user or root and that neither group nor others may write to, and so is
    // the folder that holds it; a file swapped between the checks and the
    // load is unloaded again. Symbolic links are not followed. Null with the
    // reason in error otherwise; untrusted is then set when the file or folder
    // failed the ownership checks (and the library was not loaded).
    static std::unique_ptr<TDynamicLibrary> loadTrusted(const std::filesystem::path& path, std::string& error,
                                                        bool& untrusted);

    // The address of an exported symbol; null when there is none.
    void* getSymbol(const char* name) const;
    const std::filesystem::path& getPath() const { return FPath; }

private:
    TDynamicLibrary(void* handle, std::filesystem::path path) : FHandle(handle), FPath(std::move(path)) {}
    void* FHandle;
    std::filesystem::path FPath;
};

// The checks of loadTrusted on a folder: a directory (symbolic links
// followed) that belongs to the user or root and that neither group nor
// others may write to. False with the reason in error otherwise.
bool isTrustedFolder(const std::filesystem::path& folder, std::string& error);

// The folder of the running executable, from its real path; empty when it
// cannot be known (never the current folder).
std::filesystem::path realExecutableFolder();

} // namespace qv
