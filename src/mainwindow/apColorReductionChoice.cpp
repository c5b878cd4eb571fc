/*
 * Keeps one process-wide colour reduction dialog, set through setColorReductionDialog, and calls
 * it on request; asking while the installed function is empty throws std::logic_error instead of
 * calling it.
 */
#include "mainwindow/apColorReductionChoice.h"

#include <stdexcept>
#include <utility>

namespace qv {

namespace {
TColorReductionDialog& installedColorReductionDialog() {
    static TColorReductionDialog dialog;
    return dialog;
}
} // namespace

void setColorReductionDialog(TColorReductionDialog dialog) {
    installedColorReductionDialog() = std::move(dialog);
}

bool askColorReductionChoice(TProject& project, TColorReductionChoice& choice) {
    const TColorReductionDialog& dialog = installedColorReductionDialog();
    if (!dialog) throw std::logic_error("the colour reduction dialog is not installed");
    return dialog(project, choice);
}

} // namespace qv
