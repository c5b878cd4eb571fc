#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qv {

// Text helpers on "/" paths.
// The text after the last "." of the file name; empty when that "." is the
// first or last character, or when a "/" comes first.
std::string getExtension(const std::string& fileName);
// The name without its extension.
std::string removeExtension(const std::string& fileName);
std::string replaceExtension(const std::string& fileName, const std::string& extension);
// folder + "/" (when missing) + name without a leading "/"; empty for an empty folder.
std::string joinPath(const std::string& folder, const std::string& name);
bool isRelativePath(const std::string& path);
// The file's path relative to the folder of the base file; the file itself
// when it is relative or has nothing but the root in common with the base.
std::string getRelativePath(const std::string& baseFile, const std::string& file);
// The path with every "<folder>/../" step removed.
std::string resolveParentFolders(const std::string& path);
// Number of "/" in the folder part, not counting its final "/".
int32_t getFolderDepth(const std::string& path);
// Each of  " * / : < > ? \ |  replaced by "_".
std::string toValidFileName(const std::string& text);

// The file's version "major.minor.release.build"; Linux programs carry no
// version resource, so this is the program's own version for the running
// executable and empty for any other file.
std::string getFileVersion(const std::string& fileName);
// Last-write time in 100 ns steps since 1601-01-01 UTC; 0 when unreadable.
int64_t getLastWriteTime(const std::filesystem::path& fileName);

// Folders. Each ends with "/"; the user data folders are created when missing
// (a failure raises std::filesystem::filesystem_error).
// The private temporary folder of this process (mode 0700), made on first use.
std::filesystem::path getTempFolder();
// Removes the private temporary folder with its content (at the end of the program).
void removeTempFolder();
// Whether a folder name has the form of a private temporary folder.
bool isTemporaryFolderName(const std::string& name);
// Removes the private temporary folders in the root (the system's temporary
// folder) that processes of this user left behind when they ended abnormally:
// a folder whose lock is free, or one without a lock file that is older than
// unlockedAge. Folders of running processes, of other users, links and our
// own folder stay. Returns how many were removed.
int32_t removeOldTemporaryFolders(const std::filesystem::path& root,
                                  std::chrono::seconds unlockedAge = std::chrono::hours(24));
// The documents folder: QV_DOCS_PATH when set, else the XDG documents
// folder, else ~/Documents, else the home folder, else the program folder.
std::filesystem::path getBaseFolder();
std::filesystem::path getApplicationDataFolder();
std::filesystem::path getSettingsFolder();
std::filesystem::path getNewsFileName();
std::filesystem::path getPalettesFolder();
std::filesystem::path getPatternsFolder();
std::filesystem::path getFontsFolder();
std::filesystem::path getSamplesFolder();

// Asking the user: the window layer installs the dialogs; without them the
// overwrite question answers No and the folder choice is cancelled.
using TConfirmationHandler = std::function<bool(const std::string& question)>;
using TFolderSelector = std::function<bool(const std::string& title, std::string& folder)>;
void setConfirmationHandler(TConfirmationHandler handler);
void setFolderSelector(TFolderSelector selector);

// True when the file does not exist, else the answer to the overwrite question.
bool confirmOverwrite(const std::string& fileName);
bool selectFolder(const std::string& title, std::string& folder);

// Copies the files of the source folder whose names fit the mask ("*.*" is
// every file) into the target folder, recursing into sub-folders. A file
// whose name equals one of the excluded names is skipped, and so is one whose
// copy in the target is not older. Links and special files are not copied;
// a missing source copies nothing. `flag` has no effect.
void copyFolder(const std::filesystem::path& sourceFolder, const std::string& mask,
                const std::filesystem::path& targetFolder, const std::vector<std::string>& excludedNames,
                bool flag = false);

// Joins the parts (a part may be the target itself) into a new file beside the
// target (TSafeFileWriter: a unique name, synced, then renamed over the
// target; a linked target is written through), so the target is either the
// old or the new whole file. The result is an error text, empty on success;
// a part that cannot be read or a new file that cannot be made or written
// raises std::filesystem::filesystem_error, with the target untouched and no
// new file left behind.
std::string replaceFileFromParts(const std::filesystem::path& target,
                                 const std::vector<std::filesystem::path>& parts);

} // namespace qv
