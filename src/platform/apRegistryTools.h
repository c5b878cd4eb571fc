#pragma once

#include <filesystem>
#include <string>

namespace qv {

// Roots of the settings keys. Only the current user's settings exist here.
enum class TRegistryRoot { rrCurrentUser };

// Where the current user's file-type associations live: the desktop entry of
// the program in <data>/applications, the program's own MIME types in
// <data>/mime/packages and the default handlers in <config>/mimeapps.list.
// Nothing is ever written outside these two folders of the user.
struct TFileTypeFolders {
    std::filesystem::path dataFolder;   // $XDG_DATA_HOME, else ~/.local/share
    std::filesystem::path configFolder; // $XDG_CONFIG_HOME, else ~/.config
    // Both empty when neither the environment nor the home folder names them.
    static TFileTypeFolders fromEnvironment();
};

// Whole-tree operations on settings keys, and the program's file-type
// associations for the current user.
class TRegistryTools {
public:
    // Deletes the key with everything below it; nothing when it is missing.
    static void removeData(TRegistryRoot root, const std::string& keyPath);
    // When the source key exists: creates the target and copies every value
    // and, recursively, every sub-key into it. Nothing otherwise.
    static void copyStructure(TRegistryRoot sourceRoot, const std::string& sourcePath,
                              TRegistryRoot targetRoot, const std::string& targetPath);

    // The program's desktop entry name, shared by every associated type.
    static std::string getProgId();
    static std::string getAppName();
    // The MIME type the desktop uses for an extension (without the dot, any
    // case) of the file-type list; empty for any other extension.
    static std::string mimeTypeOfExtension(const std::string& fileExt);

    // True when the desktop entry exists and starts the running executable.
    // Only reads; any error gives false.
    static bool isProgIdRegistered();
    static bool isProgIdRegistered(const TFileTypeFolders& folders, const std::filesystem::path& executable);
    // Writes the desktop entry and the MIME types only this program defines;
    // false when a file cannot be written or the executable's path cannot be
    // put into a desktop entry (a line break in it).
    static bool registerProgId();
    static bool registerProgId(const TFileTypeFolders& folders, const std::filesystem::path& executable);

    // True when the program is the first default handler of the extension's
    // MIME type. Only reads; any error gives false.
    static bool isFileTypeRegistered(const std::string& fileExt);
    static bool isFileTypeRegistered(const TFileTypeFolders& folders, const std::string& fileExt);
    // Associates (enable) or dissociates the extension. Dissociating removes
    // the program from the type's default handlers only where it is the first
    // one; another program's association is left alone. False when the
    // extension is unknown or a file cannot be read or written; after a
    // failure the associations are as they were (a desktop entry written on
    // the way stays: it makes no type open with the program).
    static bool registerFileType(const std::string& fileExt, bool enable);
    static bool registerFileType(const TFileTypeFolders& folders, const std::filesystem::path& executable,
                                 const std::string& fileExt, bool enable);
};

} // namespace qv
