#pragma once

#include <string>

#include <QStringList>

#include "mainwindow/apFileCommands.h"

class QWidget;

namespace qv {

class TMainForm;

// The file commands' questions as Qt dialogs and message boxes.
class TQtFileCommandsUi : public IFileCommandsUi {
public:
    explicit TQtFileCommandsUi(QWidget* parent) : FParent(parent) {}

    std::optional<TFileDialogResult> runFileDialog(const TFileDialogRequest& request) override;
    TDialogAnswer ask(const std::string& text, bool withCancel, bool warning) override;
    void showError(const std::string& text) override;
    void showWarning(const std::string& text) override;
    std::optional<TSaveProjectOption> askSaveAllOptions() override;
    // The colour quantisation dialog on the presets; false when cancelled.
    bool askColorReduction(TColorQuantizationPresets& presets, bool showAlphaImportSetting) override;
    // The export settings dialog.
    bool askFrameExportSettings(TProject& project, int32_t frameIndex) override;
    void setBusyCursor(bool busy) override;

private:
    QWidget* FParent;
};

// A filter of description and pattern pairs, each part followed by "|", as
// the name filters of a Qt file dialog ("PNG (*.png)"); ";" between patterns
// becomes a blank.
QStringList toQtNameFilters(const std::string& filter);

class TMenu;

// The File menu's entries beyond those that carry default keys: the
// save-as and save-copy commands beside their plain saves, and the
// import/export sub-menu (import an image, append an animation file, load
// and save an animation as single images).
void addFileMenuItems(TMenu& menu);
// The recent-files sub-menu of the File menu, named "miRecentFiles": the
// first 25 entries of the recent list (files that no longer exist dropped
// first), each opening its file; disabled while the list is empty.
void rebuildRecentFilesMenu(TMainForm& form);

// Puts the open, save and close commands into the main window: its File
// menu commands, the opener of waiting files and the close question; and
// the crash rescue before the program ends on an unhandled exception. The
// commands live as long as the window.
void installFileCommands(TMainForm& form);
// The commands installed in the main window; null without one.
TFileCommands* getMainFormFileCommands();

} // namespace qv
