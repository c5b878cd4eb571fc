/*
 * Gives the file helpers their folder choice through setFolderSelector: a modal, non-native folder
 * dialog over the active window that starts at the given folder. On accept it writes the chosen
 * folder into the reference argument and answers true.
 */
#include "appframe/ui/apFolderSelector.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

#include <string>

#include "core/apFileUtils.h"

namespace qv {

void installFolderSelector() {
    setFolderSelector([](const std::string& title, std::string& folder) {
        QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(title),
                           QString::fromStdString(folder));
        dialog.setObjectName(QStringLiteral("FolderSelector"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        // Cancel, or an accepted dialog with nothing selected, answers false and leaves folder
        // unchanged.
        if (dialog.exec() != QDialog::Accepted) return false;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty()) return false;
        folder = chosen.front().toStdString();
        return true;
    });
}

} // namespace qv
