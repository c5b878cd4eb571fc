#pragma once

#include <QFrame>

#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QTextBrowser;
class QUrl;

namespace qv {

class TMainForm;
class TMenu;

// The Options menu's entry that keeps a home tab (miShowHome).
void addHomeScreenMenuItems(TMenu& menu);

// What the work window shows while no project is current: buttons for a new
// project, loading a project and loading the previous session, the recent
// project files and the other recent files (several may be selected and are
// opened in list order), the news document and, when the update check found
// a newer version, a link to its download page.
class TFrameHomeScreen : public QFrame {
    Q_OBJECT
public:
    explicit TFrameHomeScreen(TMainForm& form, QWidget* parent = nullptr);

    // Refreshes the whole screen; the work window calls it each time it shows
    // the home screen.
    void initialize();
    // Reopens the files of the session file (the file goes once everything
    // in it opened).
    void loadPreviousSession();
    void loadSelectedProjects();
    void loadSelectedOtherFiles();

    const std::vector<std::string>& getRecentProjectFiles() const { return FRecentProjectFiles; }
    const std::vector<std::string>& getRecentOtherFiles() const { return FRecentOtherFiles; }

    QFrame* panelTopArea = nullptr;
    QPushButton* btnNewProject = nullptr;
    QPushButton* btnLoadProject = nullptr;
    QPushButton* btnLoadPreviousSession = nullptr;
    QLabel* panelNewVersionAvailable = nullptr;
    QListWidget* listBoxRecentProjects = nullptr;
    QPushButton* btnLoadSelectedProjects = nullptr;
    QListWidget* listBoxRecentOtherFiles = nullptr;
    QPushButton* btnLoadSelectedOtherFiles = nullptr;
    QLabel* labelNews = nullptr;
    QTextBrowser* newsDisplay = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadNews();
    void fillList(QListWidget& list, const std::vector<std::string>& files);
    void shortenListTexts(QListWidget& list, const std::vector<std::string>& files);
    // The selected entries' full paths in list order.
    static std::vector<std::string> selectedFiles(const QListWidget& list,
                                                  const std::vector<std::string>& files);
    void newsLinkClicked(const QUrl& url);
    void openDownloadPage();

    TMainForm& FForm;
    std::vector<std::string> FRecentProjectFiles;
    std::vector<std::string> FRecentOtherFiles;
};

} // namespace qv
