/*
 * Keeps the process-wide list of settings records and runs one kind of step of every record at a
 * time, in registration order. The settings store calls create, transfer, loaded and free at its
 * own moments.
 */
#include "appframe/apSettingsRecords.h"

#include <exception>
#include <vector>

#include "core/apFileUtils.h"

namespace qv {

namespace {

std::vector<TSettingsRecord>& registeredSettingsRecords() {
    // A function-local static is built on its first call, whichever caller reaches it first.
    static std::vector<TSettingsRecord> records;
    return records;
}

} // namespace

std::string settingsUserFolder(std::filesystem::path (*folder)()) {
    try {
        return folder().string();
    } catch (const std::exception&) {
        // Reading settings must not fail, so any std::exception from the folder function falls
        // back to the base folder.
        return getBaseFolder().string();
    }
}

void registerSettingsRecord(TSettingsRecord record) {
    for (TSettingsRecord& existing : registeredSettingsRecords())
        if (existing.name == record.name) {
            // Replacing the record in place keeps its original position in the run order.
            existing = std::move(record);
            return;
        }
    registeredSettingsRecords().push_back(std::move(record));
}

bool areSettingsRecordsRegistered() {
    return !registeredSettingsRecords().empty();
}

void createSettingsRecords() {
    for (const TSettingsRecord& record : registeredSettingsRecords())
        if (record.create) record.create();
}

void freeSettingsRecords() {
    for (const TSettingsRecord& record : registeredSettingsRecords())
        if (record.free) record.free();
}

void transferSettingsRecords(TSettingsTransfer& transfer) {
    for (const TSettingsRecord& record : registeredSettingsRecords()) {
        if (!record.transfer) continue;
        // The section is reset before each record, because the previous record may have left the
        // transfer in another section.
        transfer.setSection(kSettingsPresetsSection);
        record.transfer(transfer);
    }
}

void settingsRecordsLoaded() {
    for (const TSettingsRecord& record : registeredSettingsRecords())
        if (record.loaded) record.loaded();
}

} // namespace qv
