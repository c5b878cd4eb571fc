#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/apCustomIniFile.h"

namespace qv {

// One stored settings value: a text, or a 32-bit number (the remembered
// message-box answers are numbers; everything else is text).
struct TSettingsValue {
    enum class TKind { svText, svNumber };
    TKind kind = TKind::svText;
    std::string text;
    uint32_t number = 0;
    friend bool operator==(const TSettingsValue&, const TSettingsValue&) = default;
};

// Orders names without regard to the case of ASCII letters; key and value
// names of the settings compare this way.
struct TNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
bool sameName(const std::string& a, const std::string& b);

// The settings store that stands in for the system registry. A key path such
// as "\Software\Brantel\Quillavine 8\Hints" names a key; the first two names
// after "Software" choose one ini-style file
// (<config folder>/Brantel/Quillavine 8/settings.ini) and the names below
// them are sections of that file. Names compare case-insensitively. Files are
// read when first used and written by flush(). Several processes may share a
// file: flush() takes a lock on a file beside it ("settings.ini.lock"), reads
// the file again, applies the changes this store made since its last flush
// and writes the result through TSafeFileWriter, so that no process loses
// another's values. A file that exists but cannot be read reads as empty and
// is never written over (flush() raises) until it can be read again.
class TSettingsStore {
public:
    // The keys of one file as a tree; defined with the store.
    struct TKeyNode;
    explicit TSettingsStore(std::filesystem::path configFolder);
    ~TSettingsStore();
    TSettingsStore(const TSettingsStore&) = delete;
    TSettingsStore& operator=(const TSettingsStore&) = delete;

    // The process-wide store over defaultConfigFolder(), made on first use.
    static TSettingsStore& global();
    // Writes and drops the process-wide store; the next global() reads the
    // environment again (tests point XDG_CONFIG_HOME elsewhere first).
    static void resetGlobal();
    // $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
    static std::filesystem::path defaultConfigFolder();

    const std::filesystem::path& getConfigFolder() const { return FConfigFolder; }
    // The file that holds the given key (whether or not it exists yet).
    std::filesystem::path fileOfKey(const std::string& keyPath);

    // Why the file of the key could not be read (its values then read as
    // missing and it is not written); empty when it was read or is missing.
    std::string getReadError(const std::string& keyPath);

    // Reading never raises: a key or value name that cannot exist is missing.
    std::optional<TSettingsValue> readValue(const std::string& keyPath, const std::string& name);
    void writeText(const std::string& keyPath, const std::string& name, const std::string& text);
    void writeNumber(const std::string& keyPath, const std::string& name, uint32_t number);
    // True when the value existed.
    bool deleteValue(const std::string& keyPath, const std::string& name);

    bool keyExists(const std::string& keyPath);
    void createKey(const std::string& keyPath);
    std::vector<std::string> valueNames(const std::string& keyPath);
    std::vector<std::string> subKeyNames(const std::string& keyPath);
    // Deletes the key with all its values and sub-keys.
    void deleteKey(const std::string& keyPath);
    // Makes the target key (created when missing) receive every value and,
    // recursively, every sub-key of the source. False, with nothing changed,
    // when the source key does not exist.
    bool copyKey(const std::string& sourcePath, const std::string& targetPath);

    // Writes every changed file; raises std::runtime_error when one cannot be
    // read or written (that file then stays as it was, and this store keeps
    // its changes for the next flush).
    void flush();

private:
    struct TChange;
    struct TFileDoc;
    struct TLocation {
        TFileDoc* doc = nullptr;
        std::vector<std::string> subPath;
    };

    TLocation locate(const std::string& keyPath);
    // As locate, with `valid` false in place of raising for an impossible name.
    TLocation locateForReading(const std::string& keyPath, bool& valid);
    TKeyNode* findNode(const TLocation& loc);
    static void applyChange(TKeyNode& root, bool& present, const TChange& change);
    // Applies the change to the keys in memory and keeps it for the next flush.
    void change(TFileDoc& doc, TChange change);
    void load(TFileDoc& doc);
    void save(TFileDoc& doc);

    std::filesystem::path FConfigFolder;
    std::map<std::string, std::unique_ptr<TFileDoc>, TNameLess> FDocs;
    std::recursive_mutex FLock;
};

// An ini-style view of one settings key: sections are its sub-keys (a section
// may name a deeper key with "\"), values are texts, integers are decimal
// texts and booleans "0" or "1"; numbers serve the remembered message-box
// answers. Changes are written when updateFile() is called or the view ends.
class TRegistryIniFile : public TCustomIniFile {
public:
    explicit TRegistryIniFile(std::string keyPath);
    TRegistryIniFile(std::string keyPath, TSettingsStore& store);
    // Writes pending changes; a write error is swallowed here, so callers that
    // must know call updateFile() first.
    ~TRegistryIniFile() override;
    TRegistryIniFile(const TRegistryIniFile&) = delete;
    TRegistryIniFile& operator=(const TRegistryIniFile&) = delete;

    const std::string& getKeyPath() const { return FKeyPath; }

    std::string readString(const std::string& section, const std::string& ident,
                           const std::string& defaultValue) const override;
    // A missing value or a text that is no whole 32-bit number gives the default.
    int32_t readInteger(const std::string& section, const std::string& ident,
                        int32_t defaultValue) const override;
    // Any non-zero number is true.
    bool readBool(const std::string& section, const std::string& ident, bool defaultValue) const override;
    // A stored number, or the default when the value is missing or a text.
    std::optional<uint32_t> readNumber(const std::string& section, const std::string& ident);

    void writeString(const std::string& section, const std::string& ident, const std::string& value) override;
    void writeInteger(const std::string& section, const std::string& ident, int32_t value) override;
    void writeBool(const std::string& section, const std::string& ident, bool value) override;
    void writeNumber(const std::string& section, const std::string& ident, uint32_t value);

    bool sectionExists(const std::string& section);
    bool valueExists(const std::string& section, const std::string& ident);
    std::vector<std::string> readSection(const std::string& section);
    std::vector<std::string> readSections();
    void eraseSection(const std::string& section);
    void deleteKey(const std::string& section, const std::string& ident);

    void updateFile() override;

private:
    std::string sectionPath(const std::string& section) const;

    std::string FKeyPath;
    TSettingsStore& FStore;
    bool FChanged = false;
};

// Parses a whole decimal 32-bit number (optional sign); nothing for any other text.
std::optional<int32_t> parseWholeNumber(const std::string& text);

} // namespace qv
