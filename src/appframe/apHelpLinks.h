#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace qv {

// Help opens HTML pages in the desktop's browser: the pages in the "help"
// folder beside the program, or with the preference useWebSiteHelp the
// online pages on the update server's host.

// How an address is opened; by default through xdg-open.
void setOpenUrlHook(std::function<bool(const std::string& url)> hook);
// Where the local pages are; empty (the default) for the folder "help"
// beside the program.
void setLocalHelpFolder(const std::filesystem::path& folder);
// Opens a web address (http or https) in the desktop's browser through the
// hook; false for any other address, which is never handed on.
bool openWebAddress(const std::string& url);
// Where the preference useWebSiteHelp is read; by default the preferences record.
void setWebSiteHelpSource(std::function<bool()> source);

// The update server's address as configured (scheme, host, port and folder)
// + "quillavine/docs/onlinehelp/"; empty without an update server.
std::string getOnlineHelpAddress();
// The local page as a file address, empty when it does not exist.
std::string getLocalHelpAddress(const std::string& page);

// Each of these hands a page to the browser and returns an error text for
// the user, empty when the page was handed on. A local page that is not
// installed gives way to the start page.
std::string openOnlineHelpPage(const std::string& page);
std::string showHelpTopic(const std::string& topic);
std::string showHelpContents();
std::string showHelpIndex();

// The maker's pages beside the online help: the community forum, the
// tutorial videos and the news, on the update server's host.
enum class TMakerPage { mpSupport, mpTutorialVideos, mpNews };
// Empty without an update server.
std::string getMakerPageAddress(TMakerPage page);
std::string openMakerPage(TMakerPage page);

} // namespace qv
