#pragma once

#include <functional>
#include <string>

namespace qv {

// Help opens HTML pages in the desktop's browser: the pages in the "help"
// folder beside the program, or with the preference useWebSiteHelp the
// online pages on the update server's host.

// How an address is opened; by default through xdg-open.
void setOpenUrlHook(std::function<bool(const std::string& url)> hook);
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

void openOnlineHelpPage(const std::string& page);
void showHelpTopic(const std::string& topic);
void showHelpContents();
void showHelpIndex();

} // namespace qv
