/*
 * Builds the Help menu's layout, binds its page commands, and routes the help key to a page for
 * the window it was pressed in. Each opener returns an error string, and reportHelpError shows a
 * warning box only when that string is not empty. The help key's page is looked up by the window's
 * class name with its namespace removed.
 */
#include "mainwindow/ui/apMainFormHelpCommands.h"

#include <QMessageBox>
#include <QWidget>

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "appframe/apHelpLinks.h"
#include "appframe/apMenuModel.h"
#include "appframe/ui/suBaseForm.h"
#include "events/ui/apAppEventQueue.h"
#include "mainwindow/apHelpPages.h"
#include "mainwindow/ui/apDlgEditKeyboardShortcut.h"
#include "mainwindow/ui/apDlgKeyboardShortCuts.h"
#include "mainwindow/ui/apMainForm.h"

namespace qv {

namespace helpCommandsDetail {

// The class name of a window without its namespace, as the help table
// knows it.
std::string windowClassName(const QWidget& window) {
    // typeid of the QWidget reference yields the window's most-derived class. __cxa_demangle
    // returns a buffer allocated with malloc, so it is released with std::free.
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(typeid(window).name(), nullptr, nullptr, &status), std::free);
    // When demangling fails, the raw typeid name is used instead.
    std::string name = status == 0 && demangled ? demangled.get() : typeid(window).name();
    // Everything up to the last "::" is dropped; for example, "qv::TDlgGradients" becomes
    // "TDlgGradients".
    if (const size_t colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
    return name;
}

void reportHelpError(QWidget* parent, const std::string& error) {
    if (!error.empty()) QMessageBox::warning(parent, messageBoxTitle(), QString::fromStdString(error));
}

} // namespace helpCommandsDetail

void addHelpMenuItems(TMenu& menu) {
    TMenuItem* help = menu.getItems().find("miHelp");
    // Returns at once when miHelpContents is already present, so a second call does not duplicate
    // entries.
    if (help == nullptr || help->find("miHelpContents")) return;
    std::vector<std::unique_ptr<TMenuItem>> existing;
    while (help->getCount() > 0) existing.push_back(help->extract(help->getItem(0)));
    help->add("miHelpContents", "miHelpContents");
    help->add("miSearchHelp", "miSearchHelp");
    std::unique_ptr<TMenuItem> about;
    for (std::unique_ptr<TMenuItem>& item : existing) {
        if (item->getName() == "miAboutProgram")
            about = std::move(item);
        else
            help->add(std::move(item));
    }
    help->add("miSupport", "miSupport");
    help->add("miTutorialVideos", "miTutorialVideos");
    help->add("miNews", "miNews");
    if (about) help->add(std::move(about));
}

void installHelpCommands(TMainForm& form) {
    using helpCommandsDetail::reportHelpError;
    form.setCommand("miHelpContents", [&form] { reportHelpError(&form, showHelpContents()); });
    form.setCommand("miSearchHelp", [&form] { reportHelpError(&form, showHelpIndex()); });
    form.setCommand("miSupport", [&form] { reportHelpError(&form, openMakerPage(TMakerPage::mpSupport)); });
    form.setCommand("miTutorialVideos",
                    [&form] { reportHelpError(&form, openMakerPage(TMakerPage::mpTutorialVideos)); });
    form.setCommand("miNews", [&form] { reportHelpError(&form, openMakerPage(TMakerPage::mpNews)); });
}

bool windowTakesHelpKey(const QWidget& window) {
    // Only the program's own forms take the key; any other widget returns false.
    if (dynamic_cast<const TBaseForm*>(&window) == nullptr) return false;
    return dynamic_cast<const TDlgKeyboardShortCuts*>(&window) == nullptr &&
           dynamic_cast<const TDlgEditKeyboardShortcut*>(&window) == nullptr;
}

void showHelpForWindow(QWidget& window) {
    helpCommandsDetail::reportHelpError(
        &window, showHelpTopic(getHelpPage(helpCommandsDetail::windowClassName(window))));
}

} // namespace qv
