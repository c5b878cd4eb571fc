#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/apCustomIniFile.h"

namespace qv {

// Reads a value into a field or writes the field, so that loading and saving
// walk the same keys with the same types. Values read as integers are
// range-checked before they become enumerations or narrower integers: an
// out-of-range value gives the default.
class TSettingsTransfer {
public:
    TSettingsTransfer(TCustomIniFile& ini, bool writing) : FIni(ini), FWriting(writing) {}

    bool isWriting() const { return FWriting; }
    TCustomIniFile& ini() { return FIni; }
    const std::string& section() const { return FSection; }
    void setSection(const std::string& section) { FSection = section; }

    void boolean(const std::string& ident, bool& value, bool defaultValue) {
        if (FWriting)
            FIni.writeBool(FSection, ident, value);
        else
            value = FIni.readBool(FSection, ident, defaultValue);
    }
    void integer(const std::string& ident, int32_t& value, int32_t defaultValue) {
        if (FWriting)
            FIni.writeInteger(FSection, ident, value);
        else
            value = FIni.readInteger(FSection, ident, defaultValue);
    }
    void text(const std::string& ident, std::string& value, const std::string& defaultValue) {
        if (FWriting)
            FIni.writeString(FSection, ident, value);
        else
            value = FIni.readString(FSection, ident, defaultValue);
    }
    template <typename T>
    void ranged(const std::string& ident, T& value, T defaultValue, int32_t low, int32_t high) {
        if (FWriting) {
            FIni.writeInteger(FSection, ident, static_cast<int32_t>(value));
            return;
        }
        const int32_t read = FIni.readInteger(FSection, ident, static_cast<int32_t>(defaultValue));
        value = read < low || read > high ? defaultValue : static_cast<T>(read);
    }
    // As ranged, but a value outside the range is taken as the nearest end.
    void clamped(const std::string& ident, int32_t& value, int32_t defaultValue, int32_t low, int32_t high) {
        if (FWriting) {
            FIni.writeInteger(FSection, ident, value);
            return;
        }
        value = std::clamp(FIni.readInteger(FSection, ident, defaultValue), low, high);
    }
    template <typename E> void enumeration(const std::string& ident, E& value, E defaultValue, E last) {
        ranged(ident, value, defaultValue, 0, static_cast<int32_t>(last));
    }
    void byte(const std::string& ident, uint8_t& value, uint8_t defaultValue) {
        ranged(ident, value, defaultValue, 0, 255);
    }
    void shortCut(const std::string& ident, uint16_t& value, uint16_t defaultValue) {
        ranged(ident, value, defaultValue, 0, 65535);
    }

private:
    TCustomIniFile& FIni;
    bool FWriting;
    std::string FSection;
};

// A user data folder as text; reading settings never fails, so a folder that
// cannot be created gives the documents folder.
std::string settingsUserFolder(std::filesystem::path (*folder)());

// The section that holds the tool and window presets.
inline constexpr const char* kSettingsPresetsSection = "Presets";

// The part of the settings store that a subsystem above the facade owns: its
// process-wide objects and the keys it keeps in section Presets. The
// subsystems register their records at start-up (installModelServices),
// before the store is created; the store runs every record's steps in the
// order of registration.
struct TSettingsRecord {
    // Names the record; registering a name again replaces that record.
    std::string name;
    // createSettingsStore: makes the record's objects, before anything is read.
    std::function<void()> create;
    // freeSettingsStore: frees them.
    std::function<void()> free;
    // Reads (loadGlobalSettings) or writes (saveGlobalSettings) the record's
    // keys; the transfer starts in section Presets.
    std::function<void(TSettingsTransfer&)> transfer;
    // After every record has been read.
    std::function<void()> loaded;
};

void registerSettingsRecord(TSettingsRecord record);
// True when at least one subsystem registered its records.
bool areSettingsRecordsRegistered();

// Runs each step of every registered record, in the order of registration.
void createSettingsRecords();
void freeSettingsRecords();
void transferSettingsRecords(TSettingsTransfer& transfer);
void settingsRecordsLoaded();

} // namespace qv
