/*
 * Checks a configured web server for a newer program version at most once per day. refresh decides
 * by a stored day number whether to fetch, downloads the version file and then the news document,
 * stores both through writeFileSafely and counts failing days in the settings store.
 * readLatestVersionFile then parses the stored version file into the latest version, an accepted
 * download page and whether that version is newer than the running program's own. The constructor
 * also reads the stored file, so results from an earlier run are available without a connection.
 * One global instance is created and freed by the functions at the end.
 */
#include "appframe/apUpdateChecker.h"

#include "appframe/apSystemPresets.h"
#include "appframe/apSystemUtils.h"
#include "core/apFileUtils.h"
#include "core/apSafeFileWriter.h"
#include "platform/apSettingsStore.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace qv {

namespace fs = std::filesystem;

namespace {

const char kSection[] = "Updater";
const char kVersionPath[] = "quillavine/updater.cfg";
const char kNewsPath[] = "quillavine/qvngnews.rtf";
// Reads of the stored version file stop at 1 MiB; further bytes are ignored.
constexpr size_t kMaxLocalFileSize = 1u << 20;

std::mutex gDayLock;
// Replaces the local clock in getDayNumber when set.
std::function<int32_t()> gDaySource;
std::unique_ptr<TUpdateChecker> gUpdateChecker;

// Changes only the ASCII letters, independent of the locale.
std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Days from 1970-01-01 to the given civil date.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Counts years from March, so a leap day ends its year; for 1970-01-01, y becomes 1969, era 4,
    // yoe 369, doy 306, doe 135080, and 4 × 146097 + 135080 − 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

std::string tickSuffix() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    // The steady clock's milliseconds cut to 32 bits, so consecutive downloads ask for different
    // addresses.
    return "?" + std::to_string(static_cast<uint32_t>(ms));
}

// The received text with its line ends made "\n" ("line by line").
std::string asLines(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // "\r\n" and a lone "\r" both become one "\n", and a final "\n" is added: "a\r\nb\rc"
            // gives "a\nb\nc\n".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
}

// Section and key lookup in a small ini text; names ignore case.
std::string iniValue(const std::string& text, const std::string& section, const std::string& key) {
    std::string current;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = trim(text.substr(start, end - start));
        start = end + 1;
        // Lines starting with ";" are comments; the first matching key in the matching section
        // wins, and keys before any section header belong to the empty section name.
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            current = trim(line.substr(1, line.size() - 2));
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (sameName(current, section) && sameName(trim(line.substr(0, eq)), key))
            return trim(line.substr(eq + 1));
    }
    return {};
}

} // namespace

std::string getUrlHost(const std::string& url) {
    // The scheme is matched case-insensitively, but the character check below runs over the whole
    // original text.
    const std::string lower = lowerAscii(url);
    size_t start;
    if (lower.rfind("http://", 0) == 0)
        start = 7;
    else if (lower.rfind("https://", 0) == 0)
        start = 8;
    else
        return {};
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F || c == '\\') return {};
    size_t end = lower.find_first_of("/?#", start);
    std::string authority = lower.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Any "@" in the authority rejects the whole address.
    if (authority.find('@') != std::string::npos) return {};
    if (!authority.empty() && authority.front() == '[') {
        size_t close = authority.find(']');
        // A bracketed address keeps its brackets and loses its port; an unclosed bracket gives
        // nothing.
        return close == std::string::npos ? std::string() : authority.substr(0, close + 1);
    }
    size_t colon = authority.find(':');
    if (colon != std::string::npos) authority.resize(colon);
    return authority;
}

std::string getUpdateServer() {
    std::string server = readSettingsString(kSection, "server", "");
    if (getUrlHost(server).empty()) return {};
    if (server.back() != '/') server += '/';
    return server;
}

TUpdateChecker::TUpdateChecker() {
    setConnectTimeout(2000);
    setReadTimeout(2000);
    try {
        // New copies of a run that was killed while writing them.
        removeStaleTemporaryFiles(getLatestVersionFileName().parent_path());
    } catch (const std::exception&) {
        // No user data folder: nothing was left there either.
    }
    // Loads the last stored copy so version results are available before any refresh.
    readLatestVersionFile();
}

void TUpdateChecker::setDayNumberSource(std::function<int32_t()> source) {
    std::lock_guard guard(gDayLock);
    gDaySource = std::move(source);
}

int32_t TUpdateChecker::getDayNumber() {
    {
        std::lock_guard guard(gDayLock);
        // The source is called while the lock is held.
        if (gDaySource) return gDaySource();
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Day 25569 is 1970-01-01 in this count, which starts on 1899-12-30; the local date, not UTC,
    // decides the day.
    constexpr int64_t kDaysFrom1899To1970 = 25569;
    return static_cast<int32_t>(daysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                              static_cast<unsigned>(local.tm_mday)) +
                                kDaysFrom1899To1970);
}

fs::path TUpdateChecker::getLatestVersionFileName() {
    return getSettingsFolder() / "latestVersion.cfg";
}

std::string TUpdateChecker::getOwnVersion() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // An unreadable program link or an unparsable version gives an empty text.
    const auto version = parseVersion(ec ? std::string() : getFileVersion(exe.string()));
    if (!version) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%05u.%05u.%05u.%05u", (*version)[0], (*version)[1], (*version)[2],
                  (*version)[3]);
    return text;
}

std::optional<std::array<uint32_t, 4>> TUpdateChecker::parseVersion(const std::string& text) {
    const std::string value = trim(text);
    if (value.empty()) return std::nullopt;
    std::array<uint32_t, 4> fields{0, 0, 0, 0};
    size_t index = 0, pos = 0;
    for (;;) {
        // A fifth field rejects the text; fewer than four fields leave the rest at 0, so "1.2"
        // gives {1, 2, 0, 0}.
        if (index >= 4) return std::nullopt;
        size_t end = value.find('.', pos);
        const std::string field = value.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // Empty fields ("1..2", ".1", "1.") are rejected; at most nine digits keep the number
        // below 10^9, within uint32_t.
        if (field.empty() || field.size() > 9) return std::nullopt;
        uint32_t number = 0;
        for (char c : field) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + static_cast<uint32_t>(c - '0');
        }
        fields[index++] = number;
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return fields;
}

bool TUpdateChecker::isNewerVersion(const std::string& own, const std::string& latest) {
    const auto latestFields = parseVersion(latest);
    if (!latestFields) return false;
    const auto ownFields = parseVersion(own).value_or(std::array<uint32_t, 4>{0, 0, 0, 0});
    return ownFields < *latestFields;
}

bool TUpdateChecker::refresh() {
    // Without a connection or a server, the stored copy is reread and the day's check is not used
    // up.
    if (!internetPresent() || getUpdateServer().empty()) {
        readLatestVersionFile();
        return true;
    }
    const int32_t today = getDayNumber();
    {
        TRegistryIniFile ini(getSettingsRegistryKey());
        // A lastRemoteCheck equal to today means today's check already ran.
        if (ini.readInteger(kSection, "lastRemoteCheck", 0) == today) return true;
        // The attempt counts as the day's check even when it fails.
        ini.writeInteger(kSection, "lastRemoteCheck", today);
        FErrorCounter = ini.readInteger(kSection, "errors", 0);
        ini.updateFile();
    }
    // downloadNews runs only when the version file was fetched.
    const bool success = downloadVersionFile() && downloadNews();
    if (success) {
        FErrorCounter = 0;
    } else {
        // The stored counter may hold anything; it stops at the largest value.
        if (FErrorCounter < INT32_MAX) ++FErrorCounter;
        // The flag is set once more than five consecutive checked days have failed.
        FRemoteCheckCausedPermanentErrors = FErrorCounter > 5;
    }
    {
        TRegistryIniFile ini(getSettingsRegistryKey());
        // Stores the counter so the count continues across program runs.
        ini.writeInteger(kSection, "errors", FErrorCounter);
        ini.updateFile();
    }
    readLatestVersionFile();
    return success;
}

bool TUpdateChecker::downloadVersionFile() {
    const std::string server = getUpdateServer();
    if (!internetPresent() || server.empty()) return false;
    // The previous version is dropped before downloading; refresh rereads the stored file
    // afterwards.
    FLatestVersion.clear();
    std::string data, error;
    // A failed download returns false; a failed write still returns true.
    if (!downloadData(server + kVersionPath + tickSuffix(), data, error)) return false;
    try {
        writeFileSafely(getLatestVersionFileName(), asLines(data));
    } catch (const std::exception&) {
        // The user data folder cannot be written: the old copy stays.
    }
    return true;
}

bool TUpdateChecker::downloadNews() {
    const std::string server = getUpdateServer();
    if (!internetPresent() || server.empty()) return false;
    std::string data, error;
    if (!downloadData(server + kNewsPath + tickSuffix(), data, error)) return false;
    std::string ascii = asLines(data);
    for (char& c : ascii)
        if (static_cast<unsigned char>(c) > 127) c = '?';
    try {
        writeFileSafely(getNewsFileName(), ascii);
    } catch (const std::exception&) {
        // As above.
    }
    FErrorCounter = 0;
    return true;
}

void TUpdateChecker::readLatestVersionFile() {
    std::string text;
    try {
        std::ifstream in(getLatestVersionFileName(), std::ios::binary);
        if (in) {
            text.resize(kMaxLocalFileSize);
            in.read(text.data(), static_cast<std::streamsize>(text.size()));
            // Keeps only the bytes read; a missing file leaves the text empty, so no version and
            // no download page are set.
            text.resize(static_cast<size_t>(in.gcount()));
        }
    } catch (const std::exception&) {
        text.clear();
    }
    FLatestVersion = iniValue(text, "version", "latest");
    FDownloadUrl.clear();
    // The download page is opened by the desktop: only an address on the
    // update server's own host is taken.
    const std::string url = iniValue(text, "config", "downloadUrl");
    const std::string serverHost = getUrlHost(getUpdateServer());
    // Example: with the server host "host", a download page on "host:8443" is accepted, since
    // ports are dropped before comparing; any other host leaves the page empty.
    if (!serverHost.empty() && getUrlHost(url) == serverHost) FDownloadUrl = url;
    // An empty latest version never reports a newer version.
    FNewerVersionAvailable = !FLatestVersion.empty() && isNewerVersion(getOwnVersion(), FLatestVersion);
}

void createGlobalUpdateChecker() {
    // The constructor already reads the stored version file.
    gUpdateChecker = std::make_unique<TUpdateChecker>();
}

void freeGlobalUpdateChecker() {
    gUpdateChecker.reset();
}

TUpdateChecker* updateChecker() {
    // Null before createGlobalUpdateChecker and after freeGlobalUpdateChecker.
    return gUpdateChecker.get();
}

} // namespace qv
