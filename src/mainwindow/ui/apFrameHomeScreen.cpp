/*
 * Builds and drives the home screen shown in the main form. It has a top bar of project buttons
 * with a clickable new-version banner, two lists of recent project files and other recent files,
 * and a news view. Nothing is filled until initialize runs. It loads the news, shows the banner,
 * enables the buttons by the commands and the session file that exist, and refills both lists. The
 * list rows hold only display texts; the full names stay in FRecentProjectFiles and
 * FRecentOtherFiles, matched by row index. One event filter on the banner and both lists handles
 * clicks, resizes and the Enter key.
 */
#include "mainwindow/ui/apFrameHomeScreen.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "appframe/apHelpLinks.h"
#include "appframe/apMenuModel.h"
#include "appframe/apSystemPresets.h"
#include "appframe/apUpdateChecker.h"
#include "core/apFileUtils.h"
#include "core/apLogging.h"
#include "events/ui/apAppEventQueue.h"
#include "mainwindow/apRecentFileLists.h"
#include "mainwindow/apRtfConverter.h"
#include "mainwindow/apSessionFile.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormFileCommands.h"
#include "toolwindows/apBrushContainer.h"

namespace qv {

namespace homeScreenFrame {

// The default news text, set in the constructor. loadNews replaces it only when a news file is
// read and converted.
const char kNoNews[] =
    "<p>No news is available at the moment.</p><p>The check for updates and news at start can be switched "
    "off in the preferences.</p>";

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QPushButton* makeButton(const char* name, const char* caption, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QListWidget* makeList(const char* name, QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    // Extended selection lets several files be chosen and then loaded together.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // There is no horizontal scroll bar; long names are elided to the list's width by
    // shortenListTexts instead.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return list;
}

// A titled area of the left half: label, list and its load button.
QFrame* makeListArea(const char* name, const char* caption, QListWidget* list, QPushButton* button,
                     QWidget* parent) {
    auto* area = new QFrame(parent);
    area->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(area);
    auto* label = new QLabel(QString::fromUtf8(caption), area);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    layout->addWidget(label);
    // Reparented into the area, so the area owns both the list and its button.
    list->setParent(area);
    layout->addWidget(list, 1);
    button->setParent(area);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(button);
    layout->addLayout(row);
    return area;
}

} // namespace homeScreenFrame

// Adds miShowHome under miOptions and creates miOptions at the root when it is absent. Once
// miShowHome is found from the root, further calls change nothing.
void addHomeScreenMenuItems(TMenu& menu) {
    TMenuItem& root = menu.getItems();
    if (root.find("miShowHome") != nullptr) return;
    TMenuItem* options = root.find("miOptions");
    if (options == nullptr) options = &root.add("miOptions", "miOptions");
    options->add("miShowHome", "miShowHome");
}

TFrameHomeScreen::TFrameHomeScreen(TMainForm& form, QWidget* parent) : QFrame(parent), FForm(form) {
    using namespace homeScreenFrame;
    setObjectName(QStringLiteral("FrameHomeScreen"));
    setAutoFillBackground(true);

    panelTopArea = new QFrame(this);
    panelTopArea->setObjectName(QStringLiteral("panelTopArea"));
    panelTopArea->setFixedHeight(46);
    btnNewProject = makeButton("btnNewProject", "New project...", panelTopArea);
    btnLoadProject = makeButton("btnLoadProject", "Load project...", panelTopArea);
    btnLoadPreviousSession = makeButton("btnLoadPreviousSession", "Load previous session", panelTopArea);
    panelNewVersionAvailable =
        new QLabel(QStringLiteral("A new version is available. Click here to download it."), panelTopArea);
    panelNewVersionAvailable->setObjectName(QStringLiteral("panelNewVersionAvailable"));
    panelNewVersionAvailable->setCursor(Qt::PointingHandCursor);
    panelNewVersionAvailable->setStyleSheet(
        QStringLiteral("background-color: #2e8b3a; color: white; padding: 6px; font-weight: bold;"));
    // The event filter turns a mouse release on this label into opening the download page.
    panelNewVersionAvailable->installEventFilter(this);
    // Stays hidden until initialize finds that a newer version is available.
    panelNewVersionAvailable->hide();
    auto* top = new QHBoxLayout(panelTopArea);
    top->setContentsMargins(8, 6, 8, 6);
    top->addWidget(btnNewProject);
    top->addWidget(btnLoadProject);
    top->addWidget(btnLoadPreviousSession);
    top->addStretch(1);
    top->addWidget(panelNewVersionAvailable);

    listBoxRecentProjects = makeList("listBoxRecentProjects", this);
    btnLoadSelectedProjects = makeButton("btnLoadSelectedProjects", "Load selected projects", this);
    listBoxRecentOtherFiles = makeList("listBoxRecentOtherFiles", this);
    btnLoadSelectedOtherFiles = makeButton("btnLoadSelectedOtherFiles", "Load selected files", this);
    // Each load button is enabled only while its list has a selection; see the selection handlers
    // below.
    btnLoadSelectedProjects->setEnabled(false);
    btnLoadSelectedOtherFiles->setEnabled(false);

    auto* clientArea = new QFrame(this);
    clientArea->setObjectName(QStringLiteral("panelClientArea"));
    auto* leftArea = new QFrame(clientArea);
    leftArea->setObjectName(QStringLiteral("panelClientLeftArea"));
    auto* rightArea = new QFrame(clientArea);
    rightArea->setObjectName(QStringLiteral("panelClientRightArea"));
    auto* left = new QVBoxLayout(leftArea);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(makeListArea("panelRecentProjectsArea", "Recent projects", listBoxRecentProjects,
                                 btnLoadSelectedProjects, leftArea),
                    1);
    left->addWidget(makeListArea("panelRecentOtherFilesArea", "Other recent files", listBoxRecentOtherFiles,
                                 btnLoadSelectedOtherFiles, leftArea),
                    1);
    labelNews = new QLabel(QStringLiteral("News"), rightArea);
    labelNews->setObjectName(QStringLiteral("labelNews"));
    QFont bold = labelNews->font();
    bold.setBold(true);
    labelNews->setFont(bold);
    newsDisplay = new QTextBrowser(rightArea);
    newsDisplay->setObjectName(QStringLiteral("newsDisplay"));
    newsDisplay->setReadOnly(true);
    // Links are checked and opened by the screen itself; the view follows none.
    newsDisplay->setOpenLinks(false);
    newsDisplay->setOpenExternalLinks(false);
    newsDisplay->setContextMenuPolicy(Qt::NoContextMenu);
    // Only the links react to mouse and keyboard; the text itself cannot be selected.
    newsDisplay->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    newsDisplay->setHtml(QString::fromUtf8(kNoNews));
    auto* right = new QVBoxLayout(rightArea);
    right->addWidget(labelNews);
    right->addWidget(newsDisplay, 1);
    auto* client = new QHBoxLayout(clientArea);
    client->setContentsMargins(0, 0, 0, 0);
    client->addWidget(leftArea, 1);
    client->addWidget(rightArea, 1);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(panelTopArea);
    root->addWidget(clientArea, 1);

    connect(btnNewProject, &QPushButton::clicked, this, [this] { FForm.executeCommand("miCreateProject"); });
    connect(btnLoadProject, &QPushButton::clicked, this, [this] { FForm.executeCommand("miLoadProject"); });
    connect(btnLoadPreviousSession, &QPushButton::clicked, this, &TFrameHomeScreen::loadPreviousSession);
    connect(btnLoadSelectedProjects, &QPushButton::clicked, this, &TFrameHomeScreen::loadSelectedProjects);
    connect(btnLoadSelectedOtherFiles, &QPushButton::clicked, this,
            &TFrameHomeScreen::loadSelectedOtherFiles);
    connect(listBoxRecentProjects, &QListWidget::itemSelectionChanged, this, [this] {
        btnLoadSelectedProjects->setEnabled(!listBoxRecentProjects->selectedItems().isEmpty());
    });
    connect(listBoxRecentOtherFiles, &QListWidget::itemSelectionChanged, this, [this] {
        btnLoadSelectedOtherFiles->setEnabled(!listBoxRecentOtherFiles->selectedItems().isEmpty());
    });
    // A double click loads the whole current selection, not only the item that was clicked.
    connect(listBoxRecentProjects, &QListWidget::itemDoubleClicked, this, [this] { loadSelectedProjects(); });
    connect(listBoxRecentOtherFiles, &QListWidget::itemDoubleClicked, this,
            [this] { loadSelectedOtherFiles(); });
    // Filtered for resizes, to elide the texts again, and for Enter, to load the selection.
    listBoxRecentProjects->installEventFilter(this);
    listBoxRecentOtherFiles->installEventFilter(this);
    // With link following switched off, anchorClicked is the only route by which a news link is
    // opened.
    connect(newsDisplay, &QTextBrowser::anchorClicked, this, &TFrameHomeScreen::newsLinkClicked);
}

void TFrameHomeScreen::initialize() {
    loadNews();
    TUpdateChecker* checker = updateChecker();
    // The banner shows only when an update checker exists and reports a newer version.
    panelNewVersionAvailable->setVisible(checker != nullptr && checker->newerVersionAvailable());
    std::error_code error;
    // The error_code overload keeps a failing check from throwing; a failure counts as no session
    // file.
    btnLoadPreviousSession->setEnabled(std::filesystem::exists(TSessionFile::getSessionFileName(), error));
    // A button whose command is not there is disabled rather than doing nothing.
    btnNewProject->setEnabled(FForm.hasCommand("miCreateProject"));
    btnLoadProject->setEnabled(FForm.hasCommand("miLoadProject"));
    // Runs before getRecentFiles, so the lists show the recent files as they stand after the
    // clean-up.
    cleanUpRecentFiles();
    TRecentFileLists lists = splitRecentFiles(getRecentFiles());
    FRecentProjectFiles = std::move(lists.projects);
    FRecentOtherFiles = std::move(lists.others);
    fillList(*listBoxRecentProjects, FRecentProjectFiles);
    fillList(*listBoxRecentOtherFiles, FRecentOtherFiles);
    // fillList blocks the list signals, so the selection handlers do not run; the buttons are
    // reset here instead.
    btnLoadSelectedProjects->setEnabled(false);
    btnLoadSelectedOtherFiles->setEnabled(false);
}

void TFrameHomeScreen::loadNews() {
    // The news marks its text colour as 10, 10, 10; it becomes the theme's.
    const QColor text = newsDisplay->palette().color(QPalette::WindowText);
    QPalette palette = newsDisplay->palette();
    // Base takes the window colour, so the news view blends with the screen behind it.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    palette.setColor(QPalette::Text, text);
    newsDisplay->setPalette(palette);
    const std::filesystem::path file = getNewsFileName();
    std::error_code error;
    // Without a news file the view keeps its current text.
    if (!std::filesystem::is_regular_file(file, error)) return;
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) throw std::runtime_error("the news file " + file.string() + " cannot be opened");
        // One character more than the converter reads tells it the input was cut.
        std::string rtf(TRtfConverter::kMaxInput + 1, '\0');
        in.read(rtf.data(), std::streamsize(rtf.size()));
        // Only bad() counts as an error. A file shorter than the buffer sets eof and fail, which
        // is expected here.
        if (in.bad()) throw std::runtime_error("the news file " + file.string() + " cannot be read");
        // gcount is the number of bytes actually read. For example, a 300-byte file shrinks the
        // buffer to 300, and a longer file stays at kMaxInput + 1.
        rtf.resize(size_t(in.gcount()));
        const TRtfConversion news = TRtfConverter::convert(
            replaceNewsTextColor(rtf, uint8_t(text.red()), uint8_t(text.green()), uint8_t(text.blue())));
        // Output that was only partly converted is still shown; the cut is only logged.
        if (!news.complete) log("the news file " + file.string() + " could be read only in part");
        newsDisplay->setHtml(homeScreenFrame::qs(news.html));
    } catch (const std::exception& failure) {
        log(failure.what());
    }
}

void TFrameHomeScreen::fillList(QListWidget& list, const std::vector<std::string>& files) {
    // Blocking the signals keeps clear() and the new items from firing itemSelectionChanged.
    const QSignalBlocker blocker(&list);
    list.clear();
    for (const std::string& file : files) {
        // Each item gets only a tooltip with the full name here; shortenListTexts sets its visible
        // text.
        auto* item = new QListWidgetItem(&list);
        item->setToolTip(homeScreenFrame::qs(file));
    }
    shortenListTexts(list, files);
}

void TFrameHomeScreen::shortenListTexts(QListWidget& list, const std::vector<std::string>& files) {
    const QFontMetrics metrics(list.font());
    // For example, a list 250 pixels wide elides to 220. Any list narrower than 70 still uses 40.
    const int width = std::max(list.width() - 30, 40);
    // Both counts bound the loop, so a row is never paired with a missing name.
    for (int i = 0; i < list.count() && size_t(i) < files.size(); ++i)
        list.item(i)->setText(
            metrics.elidedText(homeScreenFrame::qs(files[size_t(i)]), Qt::ElideMiddle, width));
}

std::vector<std::string> TFrameHomeScreen::selectedFiles(const QListWidget& list,
                                                         const std::vector<std::string>& files) {
    std::vector<std::string> selected;
    for (int i = 0; i < list.count() && size_t(i) < files.size(); ++i)
        if (list.item(i)->isSelected()) selected.push_back(files[size_t(i)]);
    return selected;
}

void TFrameHomeScreen::loadSelectedProjects() {
    // Without file commands nothing is loaded and nothing is reported.
    TFileCommands* commands = getMainFormFileCommands();
    if (!commands) return;
    // Opening a project hides this screen and may refill it: the names first.
    for (const std::string& file : selectedFiles(*listBoxRecentProjects, FRecentProjectFiles))
        commands->loadProject(file);
}

void TFrameHomeScreen::loadSelectedOtherFiles() {
    TFileCommands* commands = getMainFormFileCommands();
    if (!commands) return;
    // As with projects, selectedFiles returns the names as a new vector before the first load
    // starts.
    for (const std::string& file : selectedFiles(*listBoxRecentOtherFiles, FRecentOtherFiles))
        commands->loadFile(file);
}

void TFrameHomeScreen::loadPreviousSession() {
    TSessionLoadHooks hooks;
    // Loading reports failure when the file commands are not available.
    hooks.loadFile = [](const std::string& file) {
        TFileCommands* commands = getMainFormFileCommands();
        return commands != nullptr && commands->loadFile(file);
    };
    // The hook returns an error text: a fixed message when there is no brush container, otherwise
    // whatever loadFromFile returns.
    hooks.loadBrushContainer = [](const std::string& file) {
        TBrushContainer* container = getGlobalBrushContainer();
        if (container == nullptr)
            return "The brush container " + file + " cannot be opened: the brush container is not available.";
        return container->loadFromFile(file);
    };
    // Every session error is shown as a critical message box over this screen.
    hooks.showError = [this](const std::string& text) {
        QMessageBox::critical(this, messageBoxTitle(), homeScreenFrame::qs(text));
    };
    TSessionFile::loadPreviousSession(TSessionFile::getSessionFileName(), hooks);
    std::error_code error;
    // Checked again after the load, so the button follows whether the session file still exists.
    btnLoadPreviousSession->setEnabled(std::filesystem::exists(TSessionFile::getSessionFileName(), error));
}

void TFrameHomeScreen::newsLinkClicked(const QUrl& url) {
    // The link is passed on fully percent-encoded.
    openWebAddress(url.toString(QUrl::FullyEncoded).toStdString());
}

void TFrameHomeScreen::openDownloadPage() {
    // Without an update checker a click on the banner does nothing.
    if (TUpdateChecker* checker = updateChecker()) openWebAddress(checker->downloadUrl());
}

bool TFrameHomeScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panelNewVersionAvailable && event->type() == QEvent::MouseButtonRelease) {
        openDownloadPage();
        // The release is consumed once the page has been opened.
        return true;
    }
    // Resize events are not consumed; after the texts are elided again they still reach the list.
    if (watched == listBoxRecentProjects && event->type() == QEvent::Resize)
        shortenListTexts(*listBoxRecentProjects, FRecentProjectFiles);
    if (watched == listBoxRecentOtherFiles && event->type() == QEvent::Resize)
        shortenListTexts(*listBoxRecentOtherFiles, FRecentOtherFiles);
    if ((watched == listBoxRecentProjects || watched == listBoxRecentOtherFiles) &&
        event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return or Enter loads the list's selection and is consumed, so the list does not handle
        // the key as well.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == listBoxRecentProjects)
                loadSelectedProjects();
            else
                loadSelectedOtherFiles();
            return true;
        }
    }
    // Every other event goes on to the default handling.
    return QFrame::eventFilter(watched, event);
}

} // namespace qv
