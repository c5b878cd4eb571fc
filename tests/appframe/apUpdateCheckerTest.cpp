/*
 * Tests the update checker, the help and maker-page links and the URL retriever against a local
 * HTTP server whose answers the fixture chooses by request path. Before each test, UpdateCheck
 * points the documents path and the settings at a scratch folder and keeps the loopback host off
 * any proxy. It also swaps the connectivity probe and the day-number source for its own fields and
 * stores the server's base address as the Updater server setting. Tests change FOnline, FFailing,
 * FDay and FVersionFile between calls to steer what the code sees. TearDown stops the server and
 * clears each hook it or a test installed before restoring the environment.
 */
#include "appframe/apUpdateChecker.h"
#include "appframe/apHelpLinks.h"
#include "appframe/apSystemPresets.h"
#include "appframe/apSystemUtils.h"
#include "core/apFileUtils.h"
#include "platform/apSettingsStore.h"

#include "LocalHttpServer.h"
#include "support/qvSettingsFolderTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

namespace fs = std::filesystem;
using namespace qv;

namespace {

// A private documents and config folder, a local server and a settable day.
class UpdateCheck : public qvtest::TSettingsFolderTest {
protected:
    UpdateCheck() : TSettingsFolderTest("config") {}

    void SetUp() override {
        // Both spellings of the no-proxy variable name the loopback host, so requests to the local
        // server go straight to it rather than through a proxy taken from the environment.
        FDocsPath.set((FFolder / "docs").string());
        FNoProxy.set("127.0.0.1,localhost");
        FNoProxyUpper.set("127.0.0.1,localhost");
        TSettingsFolderTest::SetUp();
        // The probe and the day source read the fixture's fields at each call, so a test only
        // changes FOnline or FDay and the next refresh sees the new value.
        TBasicUrlDataRetriever::setConnectivityProbe([this] { return FOnline; });
        TUpdateChecker::setDayNumberSource([this] { return FDay; });
        // The server's base URL carries the port it listens on; once it is stored as the Updater
        // server, every address derived from that setting points at this server.
        FServer =
            std::make_unique<TLocalHttpServer>([this](const std::string& path) { return answer(path); });
        writeSettingsString("Updater", "server", FServer->baseUrl());
    }

    void TearDown() override {
        // Stopping the server first means nothing answers while the hooks are cleared, and the
        // environment variables are restored only after the base TearDown, the reverse of SetUp.
        FServer.reset();
        TBasicUrlDataRetriever::setConnectivityProbe(nullptr);
        TUpdateChecker::setDayNumberSource(nullptr);
        setOpenUrlHook(nullptr);
        setWebSiteHelpSource(nullptr);
        setLocalHelpFolder({});
        TSettingsFolderTest::TearDown();
        FDocsPath.restore();
        FNoProxy.restore();
        FNoProxyUpper.restore();
    }

    // A prefix match, since rfind with position 0 only succeeds at the start: the two known files
    // are served only when a query string follows their name. Any other path gets 404, and
    // FFailing turns every request into a 500.
    TLocalHttpServer::TAnswer answer(const std::string& path) {
        if (FFailing) return {500, "broken"};
        if (path.rfind("/quillavine/updater.cfg?", 0) == 0) return {200, FVersionFile};
        if (path.rfind("/quillavine/qvngnews.rtf?", 0) == 0) return {200, "{\\rtf1 News \xC3\xBC}"};
        return {404, ""};
    }

    // The served file uses CRLF line ends; the saved copy is expected with LF only, as
    // fetchesBothFilesOncePerDay checks.
    std::string versionFile(const std::string& latest, const std::string& url) {
        return "[version]\r\nlatest=" + latest + "\r\n[config]\r\ndownloadUrl=" + url + "\r\n";
    }

    qvtest::TScopedEnvironmentVariable FDocsPath{"QV_DOCS_PATH"};
    qvtest::TScopedEnvironmentVariable FNoProxy{"no_proxy"};
    qvtest::TScopedEnvironmentVariable FNoProxyUpper{"NO_PROXY"};
    std::unique_ptr<TLocalHttpServer> FServer;
    // Read by the connectivity probe; false makes refresh skip the server entirely.
    bool FOnline = true;
    bool FFailing = false;
    // Day number handed to the checker through the day source; tests change it to make a refresh
    // fall on a new day.
    int32_t FDay = 45000;
    std::string FVersionFile;
};

} // namespace

// The first refresh of a day fetches the version file and then the news file, keeps both locally,
// and records the day and an error count of zero.
TEST_F(UpdateCheck, fetchesBothFilesOncePerDay) {
    const std::string download = FServer->baseUrl() + "download.htm";
    FVersionFile = versionFile("00008.00005.00003.00012", download);
    {
        TUpdateChecker checker;
        EXPECT_FALSE(checker.newerVersionAvailable());
        EXPECT_TRUE(checker.refresh());
        const auto requests = FServer->takeRequests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].rfind("/quillavine/updater.cfg?", 0), 0u);
        EXPECT_EQ(requests[1].rfind("/quillavine/qvngnews.rtf?", 0), 0u);
        EXPECT_TRUE(checker.newerVersionAvailable());
        EXPECT_EQ(checker.getLatestVersion(), "00008.00005.00003.00012");
        EXPECT_EQ(checker.downloadUrl(), download);
        EXPECT_FALSE(checker.remoteCheckCausedPermanentErrors());
    }
    EXPECT_EQ(qvtest::readTextFile(getNewsFileName()), "{\\rtf1 News ??}\n");
    // The stored version file has the server's CRLF line ends turned into LF.
    EXPECT_EQ(qvtest::readTextFile(TUpdateChecker::getLatestVersionFileName()),
              "[version]\nlatest=00008.00005.00003.00012\n[config]\ndownloadUrl=" + download + "\n");
    // lastRemoteCheck holds the day of the successful check, which is what keeps a second checker
    // on the same day from asking again.
    EXPECT_EQ(readSettingsInteger("Updater", "lastRemoteCheck", 0), FDay);
    EXPECT_EQ(readSettingsInteger("Updater", "errors", -1), 0);

    // A second start on the same day asks nothing and keeps the local values.
    FVersionFile = versionFile("00009.00000.00000.00000", download);
    // The new checker finds the stored day equal to FDay and answers from the local file, so the
    // changed server file with version 9 is never read.
    TUpdateChecker again;
    EXPECT_TRUE(again.refresh());
    EXPECT_TRUE(FServer->takeRequests().empty());
    EXPECT_EQ(again.getLatestVersion(), "00008.00005.00003.00012");
    EXPECT_TRUE(again.newerVersionAvailable());
}

// Each failed day raises the stored error count by one; after five the permanent flag is still off
// and the sixth failure sets it.
TEST_F(UpdateCheck, theSixthFailedDaySetsThePermanentFlag) {
    FFailing = true;
    TUpdateChecker checker;
    for (int day = 1; day <= 5; ++day) {
        // A different FDay on each pass makes every refresh a new day, so the checker asks the
        // server again instead of using the stored day.
        FDay = 50000 + day;
        EXPECT_FALSE(checker.refresh()) << day;
        EXPECT_FALSE(checker.remoteCheckCausedPermanentErrors()) << day;
        EXPECT_EQ(readSettingsInteger("Updater", "errors", -1), day);
    }
    // Failed checks leave no local files behind.
    EXPECT_FALSE(fs::exists(TUpdateChecker::getLatestVersionFileName()));
    FDay = 50006;
    EXPECT_FALSE(checker.refresh());
    EXPECT_TRUE(checker.remoteCheckCausedPermanentErrors());
    EXPECT_EQ(readSettingsInteger("Updater", "errors", -1), 6);
    // The failures survive into the next run; one good day resets the count.
    FFailing = false;
    FVersionFile = versionFile("8.0.0.0", "");
    FDay = 50007;
    // A fresh checker reads the count of six from the settings; because FDay is a new day it still
    // asks, and the success writes zero.
    TUpdateChecker next;
    EXPECT_TRUE(next.refresh());
    EXPECT_EQ(readSettingsInteger("Updater", "errors", -1), 0);
    EXPECT_FALSE(next.newerVersionAvailable());
}

// A counter from the settings file at its largest value stays there on a
// failed day instead of running over.
TEST_F(UpdateCheck, storedErrorCounterAtItsLimitStaysThere) {
    FFailing = true;
    // INT32_MAX is above the count that sets the permanent flag, so the flag is on after one
    // failure and the stored value must come back unchanged.
    writeSettingsInteger("Updater", "errors", INT32_MAX);
    TUpdateChecker checker;
    EXPECT_FALSE(checker.refresh());
    EXPECT_TRUE(checker.remoteCheckCausedPermanentErrors());
    EXPECT_EQ(readSettingsInteger("Updater", "errors", -1), INT32_MAX);
}

// When offline, refresh still returns true, sends no request and writes neither key; reading them
// as strings with the default "none" shows the keys are absent.
TEST_F(UpdateCheck, withoutConnectionOrServerNothingIsAsked) {
    FOnline = false;
    TUpdateChecker offline;
    EXPECT_TRUE(offline.refresh());
    EXPECT_TRUE(FServer->takeRequests().empty());
    EXPECT_EQ(readSettingsString("Updater", "lastRemoteCheck", "none"), "none");
    EXPECT_EQ(readSettingsString("Updater", "errors", "none"), "none");

    FOnline = true;
    // An ftp address is not taken as an update server: getUpdateServer gives an empty string and
    // refresh sends nothing yet returns true.
    writeSettingsString("Updater", "server", "ftp://127.0.0.1/");
    TUpdateChecker noServer;
    EXPECT_TRUE(noServer.refresh());
    EXPECT_TRUE(FServer->takeRequests().empty());
    EXPECT_EQ(getUpdateServer(), "");
}

TEST_F(UpdateCheck, acceptsOnlyDownloadPagesOnTheServersHost) {
    const std::string base = FServer->baseUrl();
    struct {
        std::string url;
        bool accepted;
    } cases[] = {
        {base + "get/quillavine.htm", true},
        {"https://127.0.0.1/secure", true},
        {"http://other.example/get", false},
        {"http://127.0.0.1@other.example/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"http://127.0.0.1.other.example/", false},
        {"http://127.0.0.1/ x", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // The settings folder may not exist before the first write, and each pass overwrites the
        // same file.
        fs::create_directories(getSettingsFolder());
        std::ofstream(TUpdateChecker::getLatestVersionFileName(), std::ios::binary)
            << versionFile("00009.00000.00000.00000", c.url);
        TUpdateChecker checker;
        EXPECT_EQ(checker.downloadUrl(), c.accepted ? c.url : std::string()) << c.url;
        // Version 9 stays newer whether or not its download URL was accepted.
        EXPECT_TRUE(checker.newerVersionAvailable());
    }
}

TEST(UpdateVersions, compareByNumber) {
    struct {
        const char* own;
        const char* latest;
        bool newer;
    } cases[] = {
        {"00008.00005.00003.00012", "8.0.0.0", false},
        {"00008.00005.00003.00012", "00008.00005.00010.00000", true},
        {"00008.00005.00003.00012", "8.5.10.0", true},
        {"00008.00005.00003.00012", "8.5.3.12", false},
        {"00008.00005.00003.00012", "8.5.3.13", true},
        {"00008.00005.00003.00012", "9", true},
        {"00008.00005.00003.00012", "", false},
        {"00008.00005.00003.00012", "latest", false},
        {"00008.00005.00003.00012", "8.5.3.12.1", false},
        {"00008.00005.00003.00012", "8..3", false},
        {"", "0.0.0.1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TUpdateChecker::isNewerVersion(c.own, c.latest), c.newer) << c.latest;
    // The own version comes in the same five-digit padded form that the cases above use.
    EXPECT_EQ(TUpdateChecker::getOwnVersion(), "00008.00000.00000.00000");
}

// A local file with a download URL but no latest entry gives an empty latest version and no offer.
TEST_F(UpdateCheck, versionFileWithoutLatestOffersNothing) {
    fs::create_directories(getSettingsFolder());
    std::ofstream(TUpdateChecker::getLatestVersionFileName())
        << "[config]\ndownloadUrl=" << FServer->baseUrl() << "\n";
    TUpdateChecker checker;
    EXPECT_FALSE(checker.newerVersionAvailable());
    EXPECT_EQ(checker.getLatestVersion(), "");
}

using HelpLinks = UpdateCheck;

// Help opens through the URL hook, and each call returns an empty string on success or a message
// otherwise. Online pages lie under quillavine/docs/onlinehelp/ on the update server; contents and
// index both open main.htm, and a topic keeps its anchor.
TEST_F(HelpLinks, onlinePagesAndLocalFolder) {
    std::vector<std::string> opened;
    setOpenUrlHook([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    // This source chooses between online and local help for the calls that follow.
    setWebSiteHelpSource([] { return true; });
    // The local server's scheme and port stay.
    const std::string online = FServer->baseUrl() + "quillavine/docs/onlinehelp/";
    ASSERT_EQ(online.rfind("http://127.0.0.1:", 0), 0u);
    EXPECT_EQ(getOnlineHelpAddress(), online);
    EXPECT_EQ(showHelpContents(), "");
    EXPECT_EQ(showHelpIndex(), "");
    EXPECT_EQ(showHelpTopic("layers.htm#blend"), "");
    // Names that would leave the help folder or change the address are refused, not opened.
    EXPECT_NE(showHelpTopic("../../etc/passwd"), "");
    EXPECT_NE(showHelpTopic("x.htm?a=b"), "");
    EXPECT_EQ(opened, (std::vector<std::string>{online + "main.htm", online + "main.htm",
                                                online + "layers.htm#blend"}));

    // The local pages: a page that is there opens; a missing one gives way
    // to the start page; with no start page either, the user is told and
    // nothing opens.
    opened.clear();
    setWebSiteHelpSource([] { return false; });
    const fs::path help = FFolder / "help pages";
    setLocalHelpFolder(help);
    fs::create_directories(help);
    // The file name with blanks exists, so the empty result of getLocalHelpAddress below comes
    // from the name itself, not from a missing file.
    std::ofstream(help / "qv test page.htm") << "<html></html>";
    // Neither the page nor main.htm exists yet, so the message mentions that help is not installed
    // and the hook is not called.
    const std::string missing = showHelpTopic("qv-missing-page.htm");
    EXPECT_NE(missing.find("not installed"), std::string::npos) << missing;
    EXPECT_NE(showHelpContents(), "");
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(getLocalHelpAddress("qv test page.htm"), ""); // blanks are no page names
    // After the rename and with main.htm present, a topic opens with its anchor and a missing page
    // falls back to main.htm.
    fs::rename(help / "qv test page.htm", help / "qv_test_page.htm");
    std::ofstream(help / "main.htm") << "<html></html>";
    EXPECT_EQ(showHelpTopic("qv_test_page.htm#top"), "");
    EXPECT_EQ(showHelpTopic("qv-missing-page.htm"), "");
    EXPECT_EQ(showHelpContents(), "");
    // Local addresses are file URLs in which the blank of the folder name is written as %20.
    const std::string folder = "file://" + help.parent_path().string() + "/help%20pages/";
    EXPECT_EQ(opened, (std::vector<std::string>{folder + "qv_test_page.htm#top", folder + "main.htm",
                                                folder + "main.htm"}));

    // A browser that does not start is reported.
    setOpenUrlHook([](const std::string&) { return false; });
    EXPECT_NE(showHelpContents(), "");
}

// The maker pages are support/, tutorials/ and news/ under quillavine/ on the update server.
TEST_F(HelpLinks, makerPagesLieOnTheUpdateServersHost) {
    std::vector<std::string> opened;
    setOpenUrlHook([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    const std::string base = FServer->baseUrl();
    EXPECT_EQ(openMakerPage(TMakerPage::mpSupport), "");
    EXPECT_EQ(openMakerPage(TMakerPage::mpTutorialVideos), "");
    EXPECT_EQ(openMakerPage(TMakerPage::mpNews), "");
    EXPECT_EQ(opened, (std::vector<std::string>{base + "quillavine/support/", base + "quillavine/tutorials/",
                                                base + "quillavine/news/"}));
    // Without a server there is no address: the user is told, nothing opens.
    writeSettingsString("Updater", "server", "");
    opened.clear();
    EXPECT_EQ(getMakerPageAddress(TMakerPage::mpSupport), "");
    EXPECT_NE(openMakerPage(TMakerPage::mpNews), "");
    setWebSiteHelpSource([] { return true; });
    EXPECT_NE(showHelpTopic("main.htm"), "");
    EXPECT_TRUE(opened.empty());
}

// Only http and https servers give an online help address. Scheme, host, an IPv6 literal, port and
// folder are kept, a missing trailing slash is added, and the query and fragment are dropped.
TEST_F(HelpLinks, onlineHelpKeepsTheServersSchemePortAndFolder) {
    const struct {
        const char* server;
        const char* help;
    } cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/quillavine/docs/onlinehelp/"},
        {"https://example.org/", "https://example.org/quillavine/docs/onlinehelp/"},
        {"https://example.org:8443/mirror/", "https://example.org:8443/mirror/quillavine/docs/onlinehelp/"},
        {"http://[::1]:8080/", "http://[::1]:8080/quillavine/docs/onlinehelp/"},
        {"http://example.org/?a=b#c", "http://example.org/quillavine/docs/onlinehelp/"},
        {"ftp://example.org/", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        writeSettingsString("Updater", "server", c.server);
        EXPECT_EQ(getOnlineHelpAddress(), c.help) << c.server;
    }
}

// Without a source of its own, help follows the preferences record as it is
// now, not the value stored at the last shut-down.
TEST_F(HelpLinks, followsThePreferenceOfThisRun) {
    std::vector<std::string> opened;
    setOpenUrlHook([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    const fs::path help = FFolder / "help";
    setLocalHelpFolder(help);
    fs::create_directories(help);
    std::ofstream(help / "main.htm") << "<html></html>";
    // The global record is saved and put back so that later tests see its earlier value.
    const bool saved = preferences.useWebSiteHelp;
    // In each step the stored setting and the in-memory record disagree, and the opened addresses
    // show that the record decides.
    writeSettingsInteger("Preferences", "useWebSiteHelp", 0);
    preferences.useWebSiteHelp = true;
    EXPECT_EQ(showHelpContents(), "");
    writeSettingsInteger("Preferences", "useWebSiteHelp", 1);
    preferences.useWebSiteHelp = false;
    // With the record off, local help opens main.htm in place of layers.htm, because only main.htm
    // exists in that folder.
    EXPECT_EQ(showHelpTopic("layers.htm"), "");
    preferences.useWebSiteHelp = saved;
    EXPECT_EQ(opened, (std::vector<std::string>{getOnlineHelpAddress() + "main.htm",
                                                "file://" + (help / "main.htm").string()}));
}

using UrlDataRetriever = UpdateCheck;

// downloadData returns true and fills data with an empty error on success; on any failure it
// returns false, sets error, and leaves data as it was.
TEST_F(UrlDataRetriever, reportsStatusAndTransferErrors) {
    FVersionFile = "body";
    TBasicUrlDataRetriever retriever;
    retriever.setConnectTimeout(2000);
    retriever.setReadTimeout(2000);
    std::string data = "old", error = "old";
    EXPECT_TRUE(retriever.downloadData(FServer->baseUrl() + "quillavine/updater.cfg?1", data, error));
    EXPECT_EQ(data, "body");
    EXPECT_EQ(error, "");
    data = "kept";
    EXPECT_FALSE(retriever.downloadData(FServer->baseUrl() + "nothing", data, error));
    // For an HTTP error status the message is the status code followed by its reason phrase.
    EXPECT_EQ(error, "404 Not Found");
    EXPECT_EQ(data, "kept");
    EXPECT_FALSE(retriever.downloadData("file:///etc/hostname", data, error));
    EXPECT_FALSE(error.empty());
    // A port nobody listens on: the server's port after it stopped.
    const std::string stopped = FServer->baseUrl();
    FServer.reset();
    EXPECT_FALSE(retriever.downloadData(stopped, data, error));
    EXPECT_FALSE(error.empty());
}
