/*
 * Shows which commands, whose shortcut the user never changed, now carry new default keys. process
 * gets the list from changedShortcuts, which overlays the stored user settings on a copy of the
 * current defaults and compares. It returns quietly when reading throws or nothing changed.
 * Otherwise it fills a dialog it creates on the stack and shows it modally. fill renders each
 * entry through the hidden label's template with formatEntry and appends the result to the
 * read-only memo, which the copy button copies whole.
 */
#include "mainwindow/ui/apDlgShortcutChangedInfo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "appframe/laLanguageManagement.h"
#include "core/apLogging.h"

namespace qv {

namespace {

// A shortcut value of 0 is shown as "(none)" instead of being passed to shortCutToDisplayText.
std::string keyText(TShortCut shortCut) {
    return shortCut == 0 ? std::string("(none)") : shortCutToDisplayText(shortCut);
}

} // namespace

TDlgShortcutChangedInfo::TDlgShortcutChangedInfo(QWidget* owner) : TBaseForm(owner) {
    setObjectName(QStringLiteral("DlgShortcutChangedInfo"));
    setWindowTitle(QStringLiteral("Changed keyboard shortcuts"));
    // process creates the dialog on the stack, so closing it must not also delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    labelInfo =
        new QLabel(QStringLiteral("This version has new default keyboard shortcuts for commands whose "
                                  "shortcut you never changed. They now have the new keys:"),
                   this);
    labelInfo->setObjectName(QStringLiteral("labelInfo"));
    labelInfo->setWordWrap(true);
    labelSingleModifiedShortCutText =
        new QLabel(QStringLiteral("<operation>\n    before: <before>\n    new: <new>"), this);
    labelSingleModifiedShortCutText->setObjectName(QStringLiteral("labelSingleModifiedShortCutText"));
    // The label is never added to a layout. Its text only serves as the template that fill reads.
    labelSingleModifiedShortCutText->setVisible(false);
    memoModifiedDefaultShortcuts = new QPlainTextEdit(this);
    memoModifiedDefaultShortcuts->setObjectName(QStringLiteral("memoModifiedDefaultShortcuts"));
    memoModifiedDefaultShortcuts->setReadOnly(true);
    btnCopyToClipboard = new QPushButton(QStringLiteral("Copy to clipboard"), this);
    btnCopyToClipboard->setObjectName(QStringLiteral("btnCopyToClipboard"));
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCopyToClipboard);
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labelInfo);
    layout->addWidget(memoModifiedDefaultShortcuts, 1);
    layout->addLayout(buttons);
    resize(480, 360);

    connect(btnCopyToClipboard, &QPushButton::clicked, this,
            &TDlgShortcutChangedInfo::btnCopyToClipboardClick);
    connect(OKBtn, &QPushButton::clicked, this, [this] { setModalResult(mrOk); });
    FormCreate();
}

std::string TDlgShortcutChangedInfo::formatEntry(const std::string& templateText,
                                                 const TModifiedDefaultShortcut& entry) {
    // One pass per placeholder over the template only, so that a caption
    // holding a placeholder's text is kept as it is.
    std::string result;
    // Values are appended to the result and never scanned again. For example, a caption "Copy
    // <new>" in place of "<operation>" stays literal, because only the template is searched for
    // placeholders.
    for (size_t at = 0; at < templateText.size();) {
        struct {
            const char* placeholder;
            std::string value;
        } const parts[] = {{"<operation>", entry.fullHierarchyCaption},
                           {"<before>", keyText(entry.previousShortCut)},
                           {"<new>", keyText(entry.newShortCut)}};
        bool replaced = false;
        for (const auto& part : parts) {
            const std::string placeholder = part.placeholder;
            // std::string::compare clamps the length at the template's end, so a partial
            // placeholder such as "<ne" at the end does not match.
            if (templateText.compare(at, placeholder.size(), placeholder) == 0) {
                result += part.value;
                at += placeholder.size();
                replaced = true;
                break;
            }
        }
        // Text outside the placeholders is copied one character at a time.
        if (!replaced) result += templateText[at++];
    }
    return result;
}

std::vector<TModifiedDefaultShortcut>
TDlgShortcutChangedInfo::changedShortcuts(const TKeyboardShortcuts& currentDefaults) {
    TKeyboardShortcuts stored;
    // Starts from the current defaults so that the user settings overlay a complete set. The
    // comparison then finds the commands still on an old default. Reading the settings may throw;
    // process catches that.
    stored.assign(currentDefaults);
    stored.updateFromUserSettings();
    return stored.getUnchangedShortcutsHavingNewDefaults(currentDefaults);
}

void TDlgShortcutChangedInfo::fill(const std::vector<TModifiedDefaultShortcut>& entries) {
    // The template is read once per fill, with its line breaks, from the hidden label.
    const std::string templateText = labelSingleModifiedShortCutText->text().toStdString();
    memoModifiedDefaultShortcuts->clear();
    for (const TModifiedDefaultShortcut& entry : entries)
        memoModifiedDefaultShortcuts->appendPlainText(
            QString::fromStdString(formatEntry(templateText, entry)));
}

void TDlgShortcutChangedInfo::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // No selection, the caret at the start.
    QTextCursor cursor = memoModifiedDefaultShortcuts->textCursor();
    cursor.movePosition(QTextCursor::Start);
    memoModifiedDefaultShortcuts->setTextCursor(cursor);
}

void TDlgShortcutChangedInfo::btnCopyToClipboardClick() {
    // Selecting everything lets copy take the whole text. The selection is then cleared so the
    // memo looks as it did before.
    memoModifiedDefaultShortcuts->selectAll();
    memoModifiedDefaultShortcuts->copy();
    QTextCursor cursor = memoModifiedDefaultShortcuts->textCursor();
    cursor.clearSelection();
    memoModifiedDefaultShortcuts->setTextCursor(cursor);
}

bool TDlgShortcutChangedInfo::process(const TKeyboardShortcuts& currentDefaults, QWidget* owner) {
    std::vector<TModifiedDefaultShortcut> entries;
    // Any std::exception from reading the stored shortcuts is logged and treated as having nothing
    // to report.
    try {
        entries = changedShortcuts(currentDefaults);
    } catch (const std::exception& error) {
        log(std::string("stored keyboard shortcuts not read: ") + error.what());
        return false;
    }
    if (entries.empty()) return false;
    TDlgShortcutChangedInfo dialog(owner);
    dialog.fill(entries);
    dialog.showModal();
    // true means the dialog was shown, whatever button closed it.
    return true;
}

} // namespace qv
