/*
 * Turns help requests into addresses and hands them to a browser. A topic goes either to a local
 * HTML file under the help folder or to a page under the update server's address, and
 * useWebSiteHelp picks between them anew on each call. The open hook, the preference source and
 * the folder override are globals guarded by one mutex. Each is copied out under the lock and then
 * used without it, so the lock is never held while a hook runs. Every show or open call returns an
 * empty string when the page was handed on, and a message for the user otherwise.
 */
#include "appframe/apHelpLinks.h"

#include "appframe/apSystemPresets.h"
#include "appframe/apSystemUtils.h"
#include "appframe/apUpdateChecker.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace qv {

namespace fs = std::filesystem;

namespace {

const char kStartPage[] = "main.htm";
const char kNoBrowser[] = "The web browser could not be started (xdg-open).";
const char kNoServer[] = "The online pages have no address: no update server is set.";

std::mutex gLock;
std::function<bool(const std::string&)> gOpenUrl;
std::function<bool()> gWebSiteHelp;
fs::path gLocalHelpFolder;

// An empty override, which is the default, falls back to programFolder()/"help". The path is
// copied while the lock is held.
fs::path localHelpFolder() {
    std::lock_guard guard(gLock);
    return gLocalHelpFolder.empty() ? programFolder() / "help" : gLocalHelpFolder;
}

// A page name is a relative name of letters, digits and ". _ - / #"; it can
// neither leave the help folder nor change the address.
bool isSafePageName(const std::string& page) {
    // Empty names, absolute names and any ".." are refused before the characters are checked, so
    // "a/../b.htm" fails here although each of its characters would pass. '#' is allowed so that a
    // page may carry an anchor, which getLocalHelpAddress splits off.
    if (page.empty() || page.front() == '/' || page.find("..") != std::string::npos) return false;
    for (char c : page) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-' || c == '/' || c == '#';
        if (!ok) return false;
    }
    return true;
}

// Percent-encodes every byte outside letters, digits and "/._-~", so a folder path with spaces or
// non-ASCII bytes still forms a file address; "/opt/my help" becomes "/opt/my%20help". Bytes are
// read as unsigned so that values above 127 print as two hex digits.
std::string percentEncodePath(const std::string& path) {
    std::string out;
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '.' || c == '_' || c == '-' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            // "%XX" and the terminator fit exactly in four bytes.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

bool openUrl(const std::string& url) {
    std::function<bool(const std::string&)> hook;
    {
        std::lock_guard guard(gLock);
        hook = gOpenUrl;
    }
    // A hook that is set replaces xdg-open entirely, and its answer is returned as is.
    if (hook) return hook(url);
    // An empty result from executeProgram is taken as success.
    return executeProgram("/usr/bin/xdg-open", {url}, false).empty();
}

bool useWebSiteHelp() {
    std::function<bool()> source;
    {
        std::lock_guard guard(gLock);
        source = gWebSiteHelp;
    }
    if (source) return source();
    // The preference as it is now, so a change in this run takes effect at once.
    return preferences.useWebSiteHelp;
}

// A page that is not installed gives way to the start page, so that help
// always shows something when the pages are there at all.
std::string showLocalPage(const std::string& page) {
    // A missing page falls back to the start page. The help is reported as not installed only when
    // the start page is missing too.
    std::string address = getLocalHelpAddress(page);
    if (address.empty()) address = getLocalHelpAddress(kStartPage);
    if (address.empty())
        return "The help pages are not installed: the folder \"" + localHelpFolder().string() +
               "\" holds no \"" + kStartPage + "\".";
    return openUrl(address) ? std::string() : kNoBrowser;
}

} // namespace

void setOpenUrlHook(std::function<bool(const std::string&)> hook) {
    std::lock_guard guard(gLock);
    gOpenUrl = std::move(hook);
}

void setWebSiteHelpSource(std::function<bool()> source) {
    std::lock_guard guard(gLock);
    gWebSiteHelp = std::move(source);
}

void setLocalHelpFolder(const std::filesystem::path& folder) {
    std::lock_guard guard(gLock);
    gLocalHelpFolder = folder;
}

bool openWebAddress(const std::string& url) {
    if (getUrlHost(url).empty()) return false;
    return openUrl(url);
}

std::string getOnlineHelpAddress() {
    // The server as configured, with its scheme, port and folder: the pages
    // lie beside the update files.
    std::string base = getUpdateServer();
    if (base.empty()) return {};
    // Cuts a query or fragment off the server address. find_first_of gives npos when neither is
    // present, and min then keeps the whole string; a base ending in "up?x=1" becomes "up" and
    // then gets its '/'.
    base.resize(std::min(base.size(), base.find_first_of("?#")));
    if (base.back() != '/') base += '/';
    return base + "quillavine/docs/onlinehelp/";
}

std::string getLocalHelpAddress(const std::string& page) {
    if (!isSafePageName(page)) return {};
    // Splits "page.htm#part" into the file "page.htm" and the anchor "#part". Without '#', find
    // gives npos, the whole page is the name and the anchor stays empty. The anchor is appended
    // after encoding so that its '#' is kept as it is.
    const std::string name = page.substr(0, page.find('#'));
    const std::string anchor = page.size() > name.size() ? page.substr(name.size()) : std::string();
    const fs::path file = localHelpFolder() / name;
    std::error_code ec;
    // The error_code overload does not throw, so a missing or unreadable file both give an empty
    // result.
    if (!fs::is_regular_file(file, ec)) return {};
    return "file://" + percentEncodePath(file.string()) + anchor;
}

std::string openOnlineHelpPage(const std::string& page) {
    const std::string base = getOnlineHelpAddress();
    if (base.empty()) return kNoServer;
    // Only the characters are checked here. No file is looked up, so a page that does not exist is
    // left to the server.
    if (!isSafePageName(page)) return "\"" + page + "\" is no help page.";
    return openUrl(base + page) ? std::string() : kNoBrowser;
}

std::string showHelpTopic(const std::string& topic) {
    return useWebSiteHelp() ? openOnlineHelpPage(topic) : showLocalPage(topic);
}

std::string showHelpContents() {
    return useWebSiteHelp() ? openOnlineHelpPage(kStartPage) : showLocalPage(kStartPage);
}

std::string showHelpIndex() {
    // HTML pages have no separate index: the start page serves both.
    return showHelpContents();
}

std::string getMakerPageAddress(TMakerPage page) {
    const std::string server = getUpdateServer();
    if (server.empty()) return {};
    // Cuts off a query or fragment as getOnlineHelpAddress does. substr with npos takes the whole
    // string.
    std::string base = server.substr(0, server.find_first_of("?#"));
    if (base.back() != '/') base += '/';
    switch (page) {
    case TMakerPage::mpSupport:
        return base + "quillavine/support/";
    case TMakerPage::mpTutorialVideos:
        return base + "quillavine/tutorials/";
    case TMakerPage::mpNews:
        return base + "quillavine/news/";
    }
    // Reached only for a value outside the enumerators, such as one made by a cast.
    return {};
}

std::string openMakerPage(TMakerPage page) {
    const std::string address = getMakerPageAddress(page);
    if (address.empty()) return kNoServer;
    return openUrl(address) ? std::string() : kNoBrowser;
}

} // namespace qv
