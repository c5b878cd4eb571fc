/*
 * Connects the image-series command logic to the main window. TQtImageSeriesUi shows the load and
 * save dialogs, and TImageSeriesHost forwards project switches, list changes and caption changes
 * to the project tabs. installImageSeriesCommands builds one bundle of these objects, keeps it in
 * a file-level pointer, and releases it when the form is destroyed. The File menu commands call
 * into that bundle.
 */
#include "mainwindow/ui/apMainFormImageSeries.h"

#include <memory>

#include "document/project/prProject.h"
#include "mainwindow/apProjectTabs.h"
#include "mainwindow/ui/apDlgLoadAnimationFromSingleImages.h"
#include "mainwindow/ui/apDlgSaveAnimationAsSingleImages.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormFileCommands.h"
#include "mainwindow/ui/apMainFormProjects.h"

namespace qv {

namespace {

// What the series commands need of the main window.
class TImageSeriesHost : public IFileCommandsHost {
public:
    explicit TImageSeriesHost(TMainForm& form) : FForm(form) {}
    // The project is shown afresh: appended frames change what the views show.
    void switchProject(TProject* project) override {
        FForm.getProjects().getProjectTabs().switchProject(project, true);
    }
    void updateProjectList() override { FForm.getProjects().getProjectTabs().updateProjectList(); }
    void projectFileNamingChanged(TProject& project) override {
        FForm.getProjects().getProjectTabs().updateProjectTabCaption(project);
        FForm.getProjects().getProjectTabs().updateApplicationTitle();
    }

private:
    TMainForm& FForm;
};

// Member order matters: commands is constructed from references to ui, seriesUi and host, which
// are declared before it and so are built first.
struct TInstalledImageSeriesCommands {
    explicit TInstalledImageSeriesCommands(TMainForm& form)
        : ui(&form), seriesUi(&form), host(form), commands(ui, seriesUi, host) {}
    TQtFileCommandsUi ui;
    TQtImageSeriesUi seriesUi;
    TImageSeriesHost host;
    TImageSeriesCommands commands;
};

std::unique_ptr<TInstalledImageSeriesCommands> gInstalledSeries;

} // namespace

// Returns nullopt on Cancel; otherwise it copies the chosen file names and the two alignment
// values.
std::optional<TSingleImagesChoice> TQtImageSeriesUi::askImagesToLoad() {
    TDlgLoadAnimationFromSingleImages dialog(FParent);
    if (dialog.showModal() != mrOk) return std::nullopt;
    TSingleImagesChoice choice;
    choice.fileNames = dialog.fileNames;
    choice.alignX = dialog.alignX;
    choice.alignY = dialog.alignY;
    return choice;
}

// Returns null on Cancel; otherwise it returns the accessor the dialog set up for the given
// project.
TImageFileAccessor* TQtImageSeriesUi::askSeriesSettings(TProject& project) {
    TDlgSaveAnimationAsSingleImages dialog(FParent);
    dialog.project = &project;
    if (dialog.showModal() != mrOk) return nullptr;
    return dialog.imageFileAccessor;
}

TImageSeriesCommands* getMainFormImageSeriesCommands() {
    return gInstalledSeries ? &gInstalledSeries->commands : nullptr;
}

void installImageSeriesCommands(TMainForm& form) {
    // A second install replaces the bundle, destroying the commands the earlier lambdas refer to.
    gInstalledSeries = std::make_unique<TInstalledImageSeriesCommands>(form);
    // Clearing the pointer when the form is destroyed makes getMainFormImageSeriesCommands return
    // null afterwards.
    QObject::connect(&form, &QObject::destroyed, [] { gInstalledSeries.reset(); });
    TImageSeriesCommands& commands = gInstalledSeries->commands;
    // The lambdas hold references into the bundle and are valid only while it lives.
    form.setCommand("miLoadAnimationAsSingleImages", [&commands] { commands.loadAsSingleImagesCommand(); });
    form.setCommand("miSaveAnimationAsSingleImages", [&commands] { commands.saveAsSingleImagesCommand(); });
    // File > New > Create Project from Images: always a new project.
    form.setCommand("miCreateProjectFromImages", [&commands] { commands.loadAsSingleImages(false); });
}

} // namespace qv
