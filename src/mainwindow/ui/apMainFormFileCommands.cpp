/*
 * Connects the main window to TFileCommands. A Qt-backed UI object provides file dialogs,
 * questions, messages and the busy cursor. A host object forwards project switching, tab captions,
 * session writing and brush container access to the window. Both live with the commands in one
 * object that installFileCommands creates; it sits in a file-level pointer that
 * getMainFormFileCommands returns and that is reset when the form is destroyed.
 * installFileCommands then binds the File and brush entries, the pending file openers, the recent
 * files sub-menu, the tabs' save callbacks and the close question, and installs a terminate
 * handler that runs a rescue; addFileMenuItems reorders and extends the File menu model
 * beforehand.
 */
#include "mainwindow/ui/apMainFormFileCommands.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>

#include "appframe/apMenuModel.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/suBaseForm.h"
#include "colourui/ui/apDlgColorQuantization.h"
#include "core/apLogging.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "events/ui/apAppEventQueue.h"
#include "fileio/fiFileAccessorManager.h"
#include "mainwindow/apMainFormTexts.h"
#include "mainwindow/apSessionFile.h"
#include "mainwindow/ui/apDlgFrameExportSettings.h"
#include "mainwindow/ui/apDlgSaveAllOptions.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormWindowLayouts.h"
#include "mainwindow/ui/apMainFormImageSeries.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/apToolbox.h"
#include "projectfile/prProjectManager.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apToolManager.h"
#include "toolwindows/apBrushContainer.h"

namespace qv {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

bool isSaveDialog(TFileDialogKind kind) {
    // Exactly these six kinds are save dialogs; every other kind opens an existing file.
    return kind == TFileDialogKind::fdkSaveImage || kind == TFileDialogKind::fdkSaveAnimation ||
           kind == TFileDialogKind::fdkSaveProject || kind == TFileDialogKind::fdkSaveBrushContainer ||
           kind == TFileDialogKind::fdkSaveBrushImage || kind == TFileDialogKind::fdkSaveBrushAnimation;
}

// What the commands need of the main window.
class TMainFormHost : public IFileCommandsHost {
public:
    // Holds a reference to the form, so it must not outlive it; the owning object is reset when
    // the form is destroyed.
    explicit TMainFormHost(TMainForm& form) : FForm(form) {}
    void setMainWindowEnabled(bool enabled) override { FForm.setEnabled(enabled); }
    // Sets the global flag that the close handler checks, so later close events are no longer
    // questioned.
    void setApplicationClosing() override { applicationClosing = true; }
    // The current project changes only through the project tabs.
    void switchProject(TProject* project) override {
        FForm.getProjects().getProjectTabs().switchProject(project, false);
    }
    void updateProjectList() override { FForm.getProjects().getProjectTabs().updateProjectList(); }
    void storeViewState(TProject& project) override { FForm.getProjects().storeViewState(project); }
    void clearActiveProject() override { FForm.getProjects().getProjectTabs().clearActiveProject(); }
    // A command may change the list while one of the sub-menu's own entries
    // runs it: the entries are made again once that has returned.
    void rebuildRecentFilesMenu() override {
        // The form is the timer's context object, so the rebuild is dropped if the form is gone
        // before the event loop runs it.
        QTimer::singleShot(0, &FForm, [form = &FForm] { qv::rebuildRecentFilesMenu(*form); });
    }
    void projectFileNamingChanged(TProject& project) override {
        FForm.getProjects().getProjectTabs().updateProjectTabCaption(project);
        FForm.getProjects().getProjectTabs().updateApplicationTitle();
    }
    // A brush read from a picture is stamped with the dotted freehand tool.
    void brushLoadedFromPicture() override {
        // Goes through the toolbox when there is one, otherwise straight to the tool manager; with
        // neither, no tool changes.
        if (TToolbox* toolbox = FForm.getToolbox())
            toolbox->selectTool(TToolIdentifier::tlPaintDotted);
        else if (TToolManager* manager = getToolManager())
            manager->setActiveTool(TToolIdentifier::tlPaintDotted);
    }
    // Closing is refused while the splash window is still there.
    bool isSplashWindowShown() const override { return FForm.isSplashWindowPresent(); }
    // The global brush container.
    bool isBrushContainerModified() const override {
        const TBrushContainer* container = getGlobalBrushContainer();
        // A missing container counts as unmodified, and its file name below as empty.
        return container != nullptr && container->hasUnsavedChanges();
    }
    std::string getBrushContainerFileName() const override {
        const TBrushContainer* container = getGlobalBrushContainer();
        return container != nullptr ? container->getLatestFilename() : std::string();
    }
    std::string saveBrushContainer(const std::string& fileName) override {
        TBrushContainer* container = getGlobalBrushContainer();
        // Without a container the base class's implementation answers.
        return container != nullptr ? container->saveToFile(fileName)
                                    : IFileCommandsHost::saveBrushContainer(fileName);
    }
    // The files to reopen next time, with the brush container file last used.
    void writeSessionFile() override {
        TProjectManager* manager = getProjectManager();
        if (!manager) return;
        const std::string error =
            TSessionFile::write(TSessionFile::getSessionFileName(),
                                TSessionFile::contentOf(*manager, getBrushContainerFileName()));
        // An empty result means the session was written; otherwise the text is logged and shown to
        // the user.
        if (error.empty()) return;
        log(error, true);
        QMessageBox::critical(&FForm, messageBoxTitle(), qs(error));
    }
    // The default layout keeps the places the windows have at close.
    void saveActiveWindowLayout() override {
        if (TMainFormWindowLayouts* layouts = FForm.getWindowLayouts()) layouts->saveActiveWindowLayout();
    }

private:
    TMainForm& FForm;
};

// The commands and their dialogs, owned by the main window.
struct TInstalledFileCommands {
    // Members are built in declaration order, so ui and host exist before commands is constructed
    // with references to them.
    explicit TInstalledFileCommands(TMainForm& form) : ui(&form), host(form), commands(ui, host) {}
    TQtFileCommandsUi ui;
    TMainFormHost host;
    TFileCommands commands;
};

// Null until installFileCommands runs and again after the form is destroyed.
std::unique_ptr<TInstalledFileCommands> gInstalled;
// The handler that was in place before terminateWithRescue; it is called after the rescue.
std::terminate_handler gPreviousTerminateHandler = nullptr;
bool gTerminateHandlerInstalled = false;

bool hasNoFolder(const std::string& fileName) {
    // True for a bare name such as "a.png" or for an empty name, false for "dir/a.png"; Save
    // passes it as the argument that Save As sets to true.
    return std::filesystem::path(fileName).parent_path().empty();
}

// An exception nobody handled: the notice and the emergency backups come
// before the run-time library's own report and the end of the program.
void terminateWithRescue() {
    // The static flag makes a termination during the rescue skip the rescue and go straight on to
    // the previous handler and abort.
    static bool rescuing = false;
    if (!rescuing && getProjectManager()) {
        rescuing = true;
        if (gInstalled) {
            // With the commands installed they run their own rescue; otherwise only the manager's
            // emergency backup runs, and any exception from it is swallowed so termination goes
            // on.
            gInstalled->commands.crashRescue();
        } else {
            try {
                getProjectManager()->emergencyBackup();
            } catch (...) {
            }
        }
    }
    if (gPreviousTerminateHandler) gPreviousTerminateHandler();
    // Reached if the previous handler returns or there was none, so the program always ends here.
    std::abort();
}

} // namespace

// Turns a "description|patterns|…" filter into Qt name filters, and a trailing part without a
// partner is ignored. Example: "Images|*.png;*.bmp;*.png" gives "Images (*.png *.bmp)", and "PNG
// (*.png)|*.png" gives "PNG (*.png)", because the description already ends in its list.
QStringList toQtNameFilters(const std::string& filter) {
    QStringList parts = qs(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        // A pair whose description and patterns are both empty is skipped.
        if (description.isEmpty() && parts[i + 1].isEmpty()) continue;
        // Each pattern once, in its first place.
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!patterns.contains(pattern.trimmed())) patterns.push_back(pattern.trimmed());
        const QString list = QStringLiteral("(") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
        // A description that already ends in its pattern list keeps it alone.
        if (description.endsWith(list)) description.chop(list.size());
        description = description.trimmed();
        const QString entry = description.isEmpty() ? list : description + QLatin1Char(' ') + list;
        // An entry that is identical to an earlier one is not added again.
        if (!filters.contains(entry)) filters.push_back(entry);
    }
    return filters;
}

std::optional<TFileDialogResult> TQtFileCommandsUi::runFileDialog(const TFileDialogRequest& request) {
    QFileDialog dialog(FParent);
    const bool save = isSaveDialog(request.kind);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Save dialogs accept a name that does not exist yet; open dialogs accept only an existing
    // file.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The commands ask about overwriting themselves.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    const QStringList filters = toQtNameFilters(request.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // typeIndex counts from 1; a value outside 1..filters.size() leaves Qt's default filter
        // selected.
        if (request.typeIndex >= 1 && request.typeIndex <= filters.size())
            dialog.selectNameFilter(filters[request.typeIndex - 1]);
    }
    if (!request.startFolder.empty()) dialog.setDirectory(qs(request.startFolder));
    if (!request.suggestedName.empty()) dialog.selectFile(qs(request.suggestedName));
    // Cancelling or choosing nothing yields nullopt.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    TFileDialogResult result;
    result.fileName = dialog.selectedFiles().front().toStdString();
    // The chosen filter is mapped back to a 1-based index; a filter not in the list gives -1 + 1 =
    // 0, which becomes 1.
    result.typeIndex = int32_t(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (result.typeIndex < 1) result.typeIndex = 1;
    return result;
}

TDialogAnswer TQtFileCommandsUi::ask(const std::string& text, bool withCancel, bool warning) {
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (withCancel) buttons |= QMessageBox::Cancel;
    const QMessageBox::StandardButton answer =
        warning ? QMessageBox::warning(FParent, messageBoxTitle(), qs(text), buttons)
                : QMessageBox::question(FParent, messageBoxTitle(), qs(text), buttons);
    if (answer == QMessageBox::Yes) return TDialogAnswer::daYes;
    if (answer == QMessageBox::No) return TDialogAnswer::daNo;
    // Any other answer, such as closing the box, counts as Cancel when Cancel was offered and as
    // No otherwise.
    return withCancel ? TDialogAnswer::daCancel : TDialogAnswer::daNo;
}

void TQtFileCommandsUi::showError(const std::string& text) {
    QMessageBox::critical(FParent, messageBoxTitle(), qs(text));
}

void TQtFileCommandsUi::showWarning(const std::string& text) {
    QMessageBox::warning(FParent, messageBoxTitle(), qs(text));
}

std::optional<TSaveProjectOption> TQtFileCommandsUi::askSaveAllOptions() {
    TDlgSaveAllOptions dialog(FParent);
    // Anything but OK yields nullopt.
    if (dialog.showModal() != mrOk) return std::nullopt;
    return dialog.saveProjectOption;
}

bool TQtFileCommandsUi::askColorReduction(TColorQuantizationPresets& presets, bool showAlphaImportSetting) {
    TDlgColorQuantization dialog(FParent);
    // The presets are copied into the dialog and written back only on OK, so cancelling leaves the
    // caller's presets unchanged.
    dialog.presets = presets;
    dialog.showAlphaImportSetting = showAlphaImportSetting;
    if (dialog.showModal() != mrOk) return false;
    presets = dialog.presets;
    return true;
}

bool TQtFileCommandsUi::askFrameExportSettings(TProject& project, int32_t frameIndex) {
    return TDlgFrameExportSettings::execute(project, frameIndex, FParent);
}

void TQtFileCommandsUi::setBusyCursor(bool busy) {
    // Calls must pair: each true pushes an override cursor and each false pops one.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void addFileMenuItems(TMenu& menu) {
    TMenuItem* file = menu.getItems().find("miFile");
    // Returns without a File menu. Every entry is taken out and re-added in its order, and after
    // each Save entry its followers are appended unless they are already in the tree. Example:
    // [Save project, Exit] becomes [Save project, Save project as, Save project copy, Exit].
    if (!file) return;
    // The entries that follow a command of the File menu.
    const std::pair<const char*, std::vector<const char*>> followers[] = {
        {"miSaveProject", {"miSaveProjectas", "miSaveProjectCopy"}},
        {"miSaveImage", {"miSaveImageAs"}},
        {"miSaveAnimation", {"miSaveAnimationAs"}},
    };
    std::vector<std::unique_ptr<TMenuItem>> items;
    while (file->getCount() > 0)
        items.push_back(file->extract(file->getItem(0)));
    for (std::unique_ptr<TMenuItem>& item : items) {
        const std::string name = item->getName();
        file->add(std::move(item));
        for (const auto& [after, names] : followers)
            if (name == after)
                for (const char* follower : names)
                    if (!menu.getItems().find(follower)) file->add(follower, follower);
    }
    // The Import/Export sub-menu is appended after all re-added entries; an existing one anywhere
    // in the tree stops this whole step.
    if (!menu.getItems().find("miImportExportAnimation")) {
        TMenuItem& importExport = file->add("miImportExportAnimation", "miImportExportAnimation");
        importExport.add("miImportImage", "miImportImage");
        importExport.add("miAppedAnimationFile", "miAppedAnimationFile");
        // The series entries live in the sub-menu, wherever the defaults put them.
        std::unique_ptr<TMenuItem> load;
        // An existing Load as single images entry anywhere below File is moved into the sub-menu,
        // otherwise a new one is made.
        if (TMenuItem* loose = file->find("miLoadAnimationAsSingleImages"))
            if (TMenuItem* parent = loose->getParent()) load = parent->extract(loose);
        if (load)
            importExport.add(std::move(load));
        else
            importExport.add("miLoadAnimationAsSingleImages", "miLoadAnimationAsSingleImages");
        importExport.add("miSaveAnimationAsSingleImages", "miSaveAnimationAsSingleImages");
    }
}

void rebuildRecentFilesMenu(TMainForm& form) {
    // Does nothing until the recent files sub-menu exists.
    auto* recent =
        form.mainMenuBar ? form.mainMenuBar->findChild<QMenu*>(QStringLiteral("miRecentFiles")) : nullptr;
    if (!recent) return;
    cleanUpRecentFiles();
    recent->clear();
    const std::vector<std::string>& files = getRecentFiles();
    // At most 25 files are shown; each caption is elided in the middle to 300 pixels of the form's
    // font, with the full path as tooltip.
    const size_t shown = std::min<size_t>(files.size(), 25);
    const QFontMetrics metrics(form.font());
    for (size_t i = 0; i < shown; ++i) {
        const std::string name = "miRecentFile" + std::to_string(i + 1);
        const std::string fileName = files[i];
        QAction* item = recent->addAction(metrics.elidedText(qs(fileName), Qt::ElideMiddle, 300));
        item->setObjectName(qs(name));
        item->setToolTip(qs(fileName));
        // Each item opens the entry at its own position when it is chosen.
        form.setCommand(name, [fileName] {
            if (TFileCommands* commands = getMainFormFileCommands()) commands->loadFile(fileName);
        });
        // The action runs by name through executeCommand, so it runs whatever command is set for
        // that position at the time.
        QObject::connect(item, &QAction::triggered, &form, [&form, name] { form.executeCommand(name); });
    }
    // Commands past the shown count are cleared; with 3 files, miRecentFile4 to miRecentFile25 are
    // set to null.
    for (size_t i = shown; i < 25; ++i)
        form.setCommand("miRecentFile" + std::to_string(i + 1), nullptr);
    // An empty list disables the sub-menu.
    recent->setEnabled(shown > 0);
}

TFileCommands* getMainFormFileCommands() {
    return gInstalled ? &gInstalled->commands : nullptr;
}

void installFileCommands(TMainForm& form) {
    // A second call replaces the previous commands object and its dialogs.
    gInstalled = std::make_unique<TInstalledFileCommands>(form);
    // Reset on the form's destruction, so nothing refers to the form or its dialogs afterwards.
    QObject::connect(&form, &QObject::destroyed, [] { gInstalled.reset(); });
    TFileCommands& commands = gInstalled->commands;

    // Waiting files: the shell examines them in its order, these open them.
    TPendingFileOpeners openers = form.getFileOpeners();
    // A file counts as a project when the manager's type scan returns a non-empty type; scan
    // errors are appended to error, not put in its place.
    openers.matchesProject = [](const std::string& name, std::string& error) {
        std::string scanError;
        const bool project = !TProjectManager::scanType(name, scanError).empty();
        if (!scanError.empty()) error += scanError;
        return project;
    };
    openers.openAnimation = [&commands](const std::string& name) { return commands.loadAnimation(name); };
    openers.openImage = [&commands](const std::string& name) { return commands.loadImage(name, true); };
    // Loading counts as a success only when the current project afterwards has exactly this file
    // name.
    openers.openProject = [&commands](const std::string& name) {
        commands.loadProject(name);
        TProject* current = getCurrentProject();
        return current != nullptr && current->getFileName() == name;
    };
    form.setFileOpeners(openers);

    // Wraps an action so that it runs only when there is a current project; with none the command
    // does nothing.
    auto onCurrent = [](auto action) {
        return [action] {
            if (TProject* project = getCurrentProject()) action(*project);
        };
    };
    form.setCommand("miLoadImage", [&commands] { commands.loadImageCommand(true); });
    form.setCommand("miLoadAnimation", [&commands] { commands.loadAnimationCommand(); });
    form.setCommand("miLoadProject", [&commands] { commands.openLoadProjectDialog(); });
    form.setCommand("miAppedAnimationFile", [&commands] { commands.appendAnimationCommand(); });
    form.setCommand("miImportImage", [&commands] { commands.importImageCommand(); });
    // Save project as and Save project copy both pass true first and differ only in the second
    // argument.
    form.setCommand("miSaveProject",
                    onCurrent([&commands](TProject& p) { commands.saveProjectCommand(p, false, true); }));
    form.setCommand("miSaveProjectas",
                    onCurrent([&commands](TProject& p) { commands.saveProjectCommand(p, true, true); }));
    form.setCommand("miSaveProjectCopy",
                    onCurrent([&commands](TProject& p) { commands.saveProjectCommand(p, true, false); }));
    form.setCommand("miSaveImage", onCurrent([&commands](TProject& p) {
                        // Save asks as Save As does when the frame's stored image file name has no
                        // folder.
                        commands.saveImage(p, hasNoFolder(p.getActiveFrameSettings().imageFileName));
                    }));
    form.setCommand("miSaveImageAs", onCurrent([&commands](TProject& p) { commands.saveImage(p, true); }));
    form.setCommand("miSaveAnimation", onCurrent([&commands](TProject& p) {
                        commands.saveAnimation(p, hasNoFolder(p.animationFileName));
                    }));
    form.setCommand("miSaveAnimationAs",
                    onCurrent([&commands](TProject& p) { commands.saveAnimation(p, true); }));
    form.setCommand("miSaveModifiedProjects", [&commands] { commands.saveModifiedProjects(false); });
    // Like onCurrent, for the current brush: with no brush the command does nothing.
    auto onBrush = [](auto action) {
        return [action] {
            if (TBitmapBrush* brush = getCurrentBrush()) action(*brush);
        };
    };
    form.setCommand("miLoadBrush",
                    onBrush([&commands](TBitmapBrush& b) { commands.loadBrushImageCommand(b); }));
    form.setCommand("miSaveBrush",
                    onBrush([&commands](TBitmapBrush& b) { commands.saveBrushImageCommand(b); }));
    form.setCommand("miLoadAnimBrush",
                    onBrush([&commands](TBitmapBrush& b) { commands.loadBrushAnimationCommand(b); }));
    form.setCommand("miSaveAnimBrush",
                    onBrush([&commands](TBitmapBrush& b) { commands.saveBrushAnimationCommand(b); }));
    installImageSeriesCommands(form);

    // The recent files, just above the entry that ends the program.
    if (auto* file = form.mainMenuBar->findChild<QMenu*>(QStringLiteral("miFile"));
        file && !file->findChild<QMenu*>(QStringLiteral("miRecentFiles"))) {
        auto* recent = new QMenu(qs(menuCaptionFromName("miRecentFiles")), file);
        recent->setObjectName(QStringLiteral("miRecentFiles"));
        // Inserted before Exit; when Exit is not found, insertMenu with a null action appends at
        // the end.
        file->insertMenu(form.findAction("miExit"), recent);
        // Rebuilt on each opening, and once now so that the sub-menu's enabled state is right from
        // the start.
        QObject::connect(recent, &QMenu::aboutToShow, &form, [&form] { rebuildRecentFilesMenu(form); });
        rebuildRecentFilesMenu(form);
    }

    // The save questions of the project tabs.
    TMainFormProjects& projects = form.getProjects();
    projects.onSaveProjectForClose = [&commands](TProject& project) {
        // A project with a file name is saved there; otherwise the Save As path asks for a name.
        if (TFileCommands::hasProjectFileName(project))
            return commands.saveProject(project.getFileName(), project, true);
        return commands.saveProjectCommand(project, true, true);
    };
    projects.onSaveModifiedProjects = [&commands](bool askFirst) {
        return commands.saveModifiedProjects(askFirst);
    };

    // The close question: the window stays while the commands refuse.
    form.setCloseEventHandler([&commands](TBaseForm&, TBaseForm::TCloseAction& action) {
        // Once the host has set applicationClosing, no question is asked and the close goes ahead.
        if (applicationClosing) return;
        // caNone keeps the window open when closeQuery refuses.
        if (!commands.closeQuery()) action = TBaseForm::TCloseAction::caNone;
    });

    // Installed only once, so that a repeated call never stores terminateWithRescue as its own
    // previous handler.
    if (!gTerminateHandlerInstalled) {
        gPreviousTerminateHandler = std::set_terminate(terminateWithRescue);
        gTerminateHandlerInstalled = true;
    }
}

} // namespace qv
