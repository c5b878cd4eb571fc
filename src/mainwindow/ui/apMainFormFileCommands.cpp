#include "mainwindow/ui/apMainFormFileCommands.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>

#include "appframe/laLanguageManagement.h"
#include "appframe/ui/suBaseForm.h"
#include "document/apTimeLine.h"
#include "document/prProject.h"
#include "fileio/fiFileAccessorManager.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "projectfile/prProjectManager.h"

namespace qv {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

bool isSaveDialog(TFileDialogKind kind) {
    return kind == TFileDialogKind::fdkSaveImage || kind == TFileDialogKind::fdkSaveAnimation ||
           kind == TFileDialogKind::fdkSaveProject || kind == TFileDialogKind::fdkSaveBrushContainer;
}

// What the commands need of the main window.
class TMainFormHost : public IFileCommandsHost {
public:
    explicit TMainFormHost(TMainForm& form) : FForm(form) {}
    void setMainWindowEnabled(bool enabled) override { FForm.setEnabled(enabled); }
    void setApplicationClosing() override { applicationClosing = true; }
    // The current project changes only through the project tabs.
    void switchProject(TProject* project) override {
        FForm.getProjects().getProjectTabs().switchProject(project, false);
    }
    void updateProjectList() override { FForm.getProjects().getProjectTabs().updateProjectList(); }
    void storeViewState(TProject& project) override { FForm.getProjects().storeViewState(project); }
    void clearActiveProject() override { FForm.getProjects().getProjectTabs().clearActiveProject(); }
    void projectFileNamingChanged(TProject& project) override {
        FForm.getProjects().getProjectTabs().updateProjectTabCaption(project);
        FForm.getProjects().getProjectTabs().updateApplicationTitle();
    }

private:
    TMainForm& FForm;
};

// The commands and their dialogs, owned by the main window.
struct TInstalledFileCommands {
    explicit TInstalledFileCommands(TMainForm& form) : ui(&form), host(form), commands(ui, host) {}
    TQtFileCommandsUi ui;
    TMainFormHost host;
    TFileCommands commands;
};

std::unique_ptr<TInstalledFileCommands> gInstalled;
std::terminate_handler gPreviousTerminateHandler = nullptr;
bool gTerminateHandlerInstalled = false;

bool hasNoFolder(const std::string& fileName) {
    return std::filesystem::path(fileName).parent_path().empty();
}

// An exception nobody handled: the notice and the emergency backups come
// before the run-time library's own report and the end of the program.
void terminateWithRescue() {
    static bool rescuing = false;
    if (!rescuing && getProjectManager()) {
        rescuing = true;
        if (gInstalled) {
            gInstalled->commands.crashRescue();
        } else {
            try {
                getProjectManager()->emergencyBackup();
            } catch (...) {
            }
        }
    }
    if (gPreviousTerminateHandler) gPreviousTerminateHandler();
    std::abort();
}

} // namespace

QStringList toQtNameFilters(const std::string& filter) {
    QStringList parts = qs(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i];
        QString patterns = parts[i + 1];
        if (description.isEmpty() && patterns.isEmpty()) continue;
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters.push_back(description + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return filters;
}

std::optional<TFileDialogResult> TQtFileCommandsUi::runFileDialog(const TFileDialogRequest& request) {
    QFileDialog dialog(FParent);
    const bool save = isSaveDialog(request.kind);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The commands ask about overwriting themselves.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    const QStringList filters = toQtNameFilters(request.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        if (request.typeIndex >= 1 && request.typeIndex <= filters.size())
            dialog.selectNameFilter(filters[request.typeIndex - 1]);
    }
    if (!request.startFolder.empty()) dialog.setDirectory(qs(request.startFolder));
    if (!request.suggestedName.empty()) dialog.selectFile(qs(request.suggestedName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    TFileDialogResult result;
    result.fileName = dialog.selectedFiles().front().toStdString();
    result.typeIndex = int32_t(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (result.typeIndex < 1) result.typeIndex = 1;
    return result;
}

TDialogAnswer TQtFileCommandsUi::ask(const std::string& text, bool withCancel, bool warning) {
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (withCancel) buttons |= QMessageBox::Cancel;
    const QMessageBox::StandardButton answer =
        warning ? QMessageBox::warning(FParent, QApplication::applicationName(), qs(text), buttons)
                : QMessageBox::question(FParent, QApplication::applicationName(), qs(text), buttons);
    if (answer == QMessageBox::Yes) return TDialogAnswer::daYes;
    if (answer == QMessageBox::No) return TDialogAnswer::daNo;
    return withCancel ? TDialogAnswer::daCancel : TDialogAnswer::daNo;
}

void TQtFileCommandsUi::showError(const std::string& text) {
    QMessageBox::critical(FParent, QApplication::applicationName(), qs(text));
}

void TQtFileCommandsUi::showWarning(const std::string& text) {
    QMessageBox::warning(FParent, QApplication::applicationName(), qs(text));
}

std::optional<TSaveProjectOption> TQtFileCommandsUi::askSaveAllOptions() {
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(),
                    qs(getText("STRING_CONST.dlgSaveAllOptions.question")), QMessageBox::Cancel, FParent);
    QPushButton* projects =
        box.addButton(qs(getText("STRING_CONST.dlgSaveAllOptions.createProject")), QMessageBox::AcceptRole);
    QPushButton* ifNeeded = box.addButton(qs(getText("STRING_CONST.dlgSaveAllOptions.createProjectIfNeeded")),
                                          QMessageBox::AcceptRole);
    QPushButton* none =
        box.addButton(qs(getText("STRING_CONST.dlgSaveAllOptions.noProjects")), QMessageBox::AcceptRole);
    box.setDefaultButton(projects);
    box.exec();
    if (box.clickedButton() == projects) return TSaveProjectOption::spCreateProject;
    if (box.clickedButton() == ifNeeded) return TSaveProjectOption::spCreateProjectIfNeeded;
    if (box.clickedButton() == none) return TSaveProjectOption::spNoProjects;
    return std::nullopt;
}

bool TQtFileCommandsUi::askColorReduction(TColorQuantizationPresets&, bool) {
    return true;
}

bool TQtFileCommandsUi::askFrameExportSettings(TProject&, int32_t) {
    return true;
}

void TQtFileCommandsUi::setBusyCursor(bool busy) {
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

TFileCommands* getMainFormFileCommands() {
    return gInstalled ? &gInstalled->commands : nullptr;
}

void installFileCommands(TMainForm& form) {
    gInstalled = std::make_unique<TInstalledFileCommands>(form);
    QObject::connect(&form, &QObject::destroyed, [] { gInstalled.reset(); });
    TFileCommands& commands = gInstalled->commands;

    // Waiting files: the shell examines them in its order, these open them.
    TPendingFileOpeners openers = form.getFileOpeners();
    openers.matchesProject = [](const std::string& name, std::string& error) {
        std::string scanError;
        const bool project = !TProjectManager::scanType(name, scanError).empty();
        if (!scanError.empty()) error += scanError;
        return project;
    };
    openers.openAnimation = [&commands](const std::string& name) { return commands.loadAnimation(name); };
    openers.openImage = [&commands](const std::string& name) { return commands.loadImage(name, true); };
    openers.openProject = [&commands](const std::string& name) {
        commands.loadProject(name);
        TProject* current = getCurrentProject();
        return current != nullptr && current->getFileName() == name;
    };
    form.setFileOpeners(openers);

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
    form.setCommand("miSaveProject",
                    onCurrent([&commands](TProject& p) { commands.saveProjectCommand(p, false, true); }));
    form.setCommand("miSaveProjectas",
                    onCurrent([&commands](TProject& p) { commands.saveProjectCommand(p, true, true); }));
    form.setCommand("miSaveProjectCopy",
                    onCurrent([&commands](TProject& p) { commands.saveProjectCommand(p, true, false); }));
    form.setCommand("miSaveImage", onCurrent([&commands](TProject& p) {
                        commands.saveImage(p, hasNoFolder(p.getActiveFrameSettings().imageFileName));
                    }));
    form.setCommand("miSaveImageAs", onCurrent([&commands](TProject& p) { commands.saveImage(p, true); }));
    form.setCommand("miSaveAnimation", onCurrent([&commands](TProject& p) {
                        commands.saveAnimation(p, hasNoFolder(p.animationFileName));
                    }));
    form.setCommand("miSaveAnimationAs",
                    onCurrent([&commands](TProject& p) { commands.saveAnimation(p, true); }));
    form.setCommand("miSaveModifiedProjects", [&commands] { commands.saveModifiedProjects(false); });

    // The save questions of the project tabs.
    TMainFormProjects& projects = form.getProjects();
    projects.onSaveProjectForClose = [&commands](TProject& project) {
        if (TFileCommands::hasProjectFileName(project))
            return commands.saveProject(project.getFileName(), project, true);
        return commands.saveProjectCommand(project, true, true);
    };
    projects.onSaveModifiedProjects = [&commands](bool askFirst) {
        return commands.saveModifiedProjects(askFirst);
    };

    // The close question: the window stays while the commands refuse.
    form.setCloseEventHandler([&commands](TBaseForm&, TBaseForm::TCloseAction& action) {
        if (applicationClosing) return;
        if (!commands.closeQuery()) action = TBaseForm::TCloseAction::caNone;
    });

    if (!gTerminateHandlerInstalled) {
        gPreviousTerminateHandler = std::set_terminate(terminateWithRescue);
        gTerminateHandlerInstalled = true;
    }
}

} // namespace qv
