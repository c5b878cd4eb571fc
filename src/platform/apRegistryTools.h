#pragma once

#include <string>

namespace qv {

// Roots of the settings keys. Only the current user's settings exist here.
enum class TRegistryRoot { rrCurrentUser };

// Whole-tree operations on settings keys.
class TRegistryTools {
public:
    // Deletes the key with everything below it; nothing when it is missing.
    static void removeData(TRegistryRoot root, const std::string& keyPath);
    // When the source key exists: creates the target and copies every value
    // and, recursively, every sub-key into it. Nothing otherwise.
    static void copyStructure(TRegistryRoot sourceRoot, const std::string& sourcePath,
                              TRegistryRoot targetRoot, const std::string& targetPath);
};

} // namespace qv
