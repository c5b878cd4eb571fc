#pragma once

#include "core/apBasicUrlDataRetriever.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace qv {

// The maker's web server ("http://host/" or "https://host/"), the setting
// "server" of section "Updater"; empty (the default) means no update check
// and no online help.
std::string getUpdateServer();
// The host of an http(s) address, lower-cased; empty for anything else
// (other schemes, user names before the host, blanks or control characters).
std::string getUrlHost(const std::string& url);

// Fetches, at most once a day, the version file and the news document,
// keeps both in the settings folder of the user data and tells whether a
// newer version is offered.
class TUpdateChecker : public TBasicUrlDataRetriever {
public:
    TUpdateChecker();

    // The daily check; true when no check was due, when there is no
    // connection or no server, or when both files were fetched.
    bool refresh();

    bool newerVersionAvailable() const { return FNewerVersionAvailable; }
    // The download page, only when it lies on the update server's host.
    const std::string& downloadUrl() const { return FDownloadUrl; }
    bool remoteCheckCausedPermanentErrors() const { return FRemoteCheckCausedPermanentErrors; }
    const std::string& getLatestVersion() const { return FLatestVersion; }

    static std::filesystem::path getLatestVersionFileName();
    // The running program's version as "00008.00005.00003.00012".
    static std::string getOwnVersion();
    // Up to four dot-separated decimal numbers (missing ones are 0); nothing
    // for any other text.
    static std::optional<std::array<uint32_t, 4>> parseVersion(const std::string& text);
    // True when `latest` names a higher version than `own`, field by field.
    static bool isNewerVersion(const std::string& own, const std::string& latest);

    // Today's day number (days since 1899-12-30, local time); tests replace it.
    static void setDayNumberSource(std::function<int32_t()> source);
    static int32_t getDayNumber();

    bool downloadVersionFile();
    bool downloadNews();
    void readLatestVersionFile();

private:
    bool FNewerVersionAvailable = false;
    std::string FLatestVersion;
    std::string FDownloadUrl;
    bool FRemoteCheckCausedPermanentErrors = false;
    int32_t FErrorCounter = 0;
};

void createGlobalUpdateChecker();
void freeGlobalUpdateChecker();
// The process-wide checker between its start and end, else none.
TUpdateChecker* updateChecker();

} // namespace qv
