/*
 * Edits a working copy of the active keyboard shortcuts in a modal dialog and hands it back only
 * on OK. FKeyboardShortcuts is copied from activeShortcuts when the dialog is built. The list
 * shows the entries that match the filter text, each row keeping its entry's index in UserRole.
 * Every edit (typed key, Modify dialog, Remove, Reset All, Load) changes the copy and then calls
 * fillList, which rebuilds the rows, keeps the row position and updates buttons and hint through
 * selectionChanged. confirm stores the copy as user settings first, then assigns it to the active
 * set.
 */
#include "mainwindow/ui/apDlgKeyboardShortCuts.h"

#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>
#include <filesystem>
#include <system_error>

#include "appframe/laLanguageManagement.h"
#include "events/ui/apAppEventQueue.h"
#include "mainwindow/ui/apDlgEditKeyboardShortcut.h"
#include "mainwindow/ui/apExtCtrls.h"

namespace qv {

namespace {

const QString kShortcutFileFilter = QStringLiteral("Short cut configuragtion (.scc) (*.scc)");

// Turns std::string values from the shortcut set into Qt text.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// A flat three-column list with whole-row, multi-row selection and no editing in place; keys are
// assigned through the dialog's event filter.
QTreeWidget* createShortcutListView(QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QStringLiteral("ListViewShortCuts"));
    list->setColumnCount(3);
    list->setHeaderLabels(
        {QStringLiteral("Menu / Category"), QStringLiteral("Operation"), QStringLiteral("Shortcut")});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setAllColumnsShowFocus(true);
    list->header()->setStretchLastSection(false);
    list->setColumnWidth(0, 240);
    list->setColumnWidth(1, 260);
    list->setColumnWidth(2, 110);
    return list;
}

void fillShortcutList(QTreeWidget* list, const TKeyboardShortcuts& shortcuts, const std::string& filter,
                      int position) {
    // Painting is off while the rows are rebuilt, and the items are added in one batch.
    list->setUpdatesEnabled(false);
    list->clear();
    QList<QTreeWidgetItem*> items;
    // Rows come from findByText in the order it returns them, so a row number is not an entry
    // index.
    for (const TKeyboardShortcut& entry : shortcuts.findByText(filter)) {
        auto* item =
            new QTreeWidgetItem({qs(entry.parentHierarchyCaption), qs(entry.caption),
                                 entry.shortCut ? qs(shortCutToDisplayText(entry.shortCut)) : QString()});
        // Every other method finds the entry through this stored index, whatever filter is
        // applied.
        item->setData(0, Qt::UserRole, entry.index);
        items.push_back(item);
    }
    list->addTopLevelItems(items);
    list->setUpdatesEnabled(true);
    if (items.isEmpty()) return;
    // A position beyond the new rows, for example 7 when the filter leaves 3 rows, falls back to
    // the first row.
    if (position < 0 || position >= items.size()) position = 0;
    QTreeWidgetItem* selected = items[position];
    // Selected whatever modifier keys the toolkit believes held.
    list->setCurrentItem(selected, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->scrollToItem(selected);
}

// -1 when the list has no such row.
int32_t shortcutIndexOfRow(QTreeWidget* list, int row) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

std::string openShortcutFileDialog(QWidget* parent) {
    QFileDialog dialog(parent, QStringLiteral("Load Shortcuts"));
    dialog.setObjectName(QStringLiteral("OpenShortcutFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(kShortcutFileFilter);
    // Cancelling, or accepting with no file, gives an empty name, which the callers take as
    // nothing chosen.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front().toStdString();
}

std::string saveShortcutFileDialog(QWidget* parent) {
    QFileDialog dialog(parent, QStringLiteral("Save Shortcuts"));
    dialog.setObjectName(QStringLiteral("SaveShortcutFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(kShortcutFileFilter);
    dialog.setDefaultSuffix(QStringLiteral("scc"));
    // The dialog asks about overwriting itself, after the extension is set.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    std::filesystem::path name = dialog.selectedFiles().front().toStdString();
    // Any other extension is replaced: "keys.txt" becomes "keys.scc" and "keys" becomes
    // "keys.scc".
    name.replace_extension("scc");
    return name.string();
}

TDlgKeyboardShortCuts::TDlgKeyboardShortCuts(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FKeyboardShortcuts(std::make_unique<TKeyboardShortcuts>()) {
    setObjectName(QStringLiteral("DlgKeyboardShortCuts"));
    setWindowTitle(QStringLiteral("Keyboard Shortcuts"));
    setModal(true);
    // Edits only touch this copy; the active set changes in confirm.
    FKeyboardShortcuts->assign(activeShortcuts());

    auto* filterLabel = new QLabel(QStringLiteral("Filter:"), this);
    filterLabel->setObjectName(QStringLiteral("labelFilter"));
    editShortcutFilter = new QLineEdit(this);
    editShortcutFilter->setObjectName(QStringLiteral("editShortcutFilter"));
    // The filter is limited to 32 characters.
    editShortcutFilter->setMaxLength(32);
    editShortcutFilter->setClearButtonEnabled(true);
    filterLabel->setBuddy(editShortcutFilter);
    ListViewShortCuts = createShortcutListView(this);
    ListViewShortCuts->setToolTip(
        QStringLiteral("Type a key combination to assign it to the selected operation."));
    LabelShortcutDescription = new QLabel(this);
    LabelShortcutDescription->setObjectName(QStringLiteral("LabelShortcutDescription"));
    LabelShortcutDescription->setWordWrap(true);
    LabelShortcutDescription->setMinimumHeight(32);
    btnModify = new QPushButton(QStringLiteral("Modify..."), this);
    btnModify->setObjectName(QStringLiteral("btnModify"));
    btnRemove = new QPushButton(QStringLiteral("Remove"), this);
    btnRemove->setObjectName(QStringLiteral("btnRemove"));
    BtnResetShortCuts = new QPushButton(QStringLiteral("Reset All"), this);
    BtnResetShortCuts->setObjectName(QStringLiteral("BtnResetShortCuts"));
    btnSaveShortcuts = new QPushButton(QStringLiteral("Save..."), this);
    btnSaveShortcuts->setObjectName(QStringLiteral("btnSaveShortcuts"));
    btnLoadShortcuts = new QPushButton(QStringLiteral("Load..."), this);
    btnLoadShortcuts->setObjectName(QStringLiteral("btnLoadShortcuts"));
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    actionModify = new QAction(QStringLiteral("Modify..."), this);
    actionModify->setObjectName(QStringLiteral("actionModify"));
    actionRemove = new QAction(QStringLiteral("Remove"), this);
    actionRemove->setObjectName(QStringLiteral("actionRemove"));
    // The context menu and the buttons share actions whose enabled state selectionChanged keeps in
    // step with the buttons.
    ListViewShortCuts->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListViewShortCuts, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu popup(this);
        popup.addAction(actionModify);
        popup.addAction(actionRemove);
        popup.exec(ListViewShortCuts->viewport()->mapToGlobal(at));
    });

    auto* filter = new QHBoxLayout();
    filter->addWidget(filterLabel);
    filter->addWidget(editShortcutFilter, 1);
    auto* edits = new QHBoxLayout();
    edits->addWidget(btnModify);
    edits->addWidget(btnRemove);
    edits->addStretch(1);
    edits->addWidget(BtnResetShortCuts);
    edits->addWidget(btnSaveShortcuts);
    edits->addWidget(btnLoadShortcuts);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto* root = new QVBoxLayout(this);
    root->addLayout(filter);
    root->addWidget(ListViewShortCuts, 1);
    root->addWidget(LabelShortcutDescription);
    root->addLayout(edits);
    root->addLayout(buttons);
    resize(680, 560);

    connect(editShortcutFilter, &QLineEdit::textChanged, this, [this] { fillList(); });
    // Both signals are watched because the current item and the selection can change apart from
    // each other.
    connect(ListViewShortCuts, &QTreeWidget::itemSelectionChanged, this, [this] { selectionChanged(); });
    connect(ListViewShortCuts, &QTreeWidget::currentItemChanged, this, [this] { selectionChanged(); });
    connect(ListViewShortCuts, &QTreeWidget::itemDoubleClicked, this, [this] { modifySelected(); });
    connect(btnModify, &QPushButton::clicked, this, [this] { modifySelected(); });
    connect(actionModify, &QAction::triggered, this, [this] { modifySelected(); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { removeSelected(); });
    connect(actionRemove, &QAction::triggered, this, [this] { removeSelected(); });
    connect(BtnResetShortCuts, &QPushButton::clicked, this, [this] { resetToDefaults(); });
    connect(btnSaveShortcuts, &QPushButton::clicked, this, [this] {
        const std::string name = saveShortcutFileDialog(this);
        if (!name.empty()) saveToFile(name);
    });
    connect(btnLoadShortcuts, &QPushButton::clicked, this, [this] {
        const std::string name = openShortcutFileDialog(this);
        if (!name.empty()) loadFromFile(name);
    });
    connect(OkBtn, &QPushButton::clicked, this, [this] { confirm(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    // The filter takes key presses on the list as new shortcuts for the selected entry.
    ListViewShortCuts->installEventFilter(this);
    TBaseForm::FormCreate();
}

TDlgKeyboardShortCuts::~TDlgKeyboardShortCuts() = default;

void TDlgKeyboardShortCuts::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // The list is filled only on the first show; later shows keep the rows and the filter.
    if (ListViewShortCuts->topLevelItemCount() == 0) fillList();
    editShortcutFilter->setFocus();
}

void TDlgKeyboardShortCuts::fillList() {
    QTreeWidgetItem* current = ListViewShortCuts->currentItem();
    // The row number is kept, not the entry, so after a filter change the same row number may hold
    // another entry.
    const int position = current ? ListViewShortCuts->indexOfTopLevelItem(current) : 0;
    fillShortcutList(ListViewShortCuts, *FKeyboardShortcuts, editShortcutFilter->text().toStdString(),
                     position);
    selectionChanged();
}

TKeyboardShortcut TDlgKeyboardShortCuts::getSelectedShortcut() const {
    QTreeWidgetItem* current = ListViewShortCuts->currentItem();
    // The current item counts only while selected; otherwise the first selected row is used, and
    // with none an empty value is returned.
    if (!current || !current->isSelected()) {
        const QList<QTreeWidgetItem*> selected = ListViewShortCuts->selectedItems();
        if (selected.isEmpty()) return {};
        current = selected.front();
    }
    const int32_t index = current->data(0, Qt::UserRole).toInt();
    // An index outside the working set also gives an empty value.
    if (index < 0 || index >= FKeyboardShortcuts->getCount()) return {};
    return FKeyboardShortcuts->getShortcut(index);
}

void TDlgKeyboardShortCuts::selectionChanged() {
    const TKeyboardShortcut selected = getSelectedShortcut();
    bool anyKey = false;
    // Remove is enabled when any selected row has a key, even if the current one has none.
    for (QTreeWidgetItem* item : ListViewShortCuts->selectedItems()) {
        const int32_t index = item->data(0, Qt::UserRole).toInt();
        if (index >= 0 && index < FKeyboardShortcuts->getCount())
            anyKey = anyKey || FKeyboardShortcuts->getShortcut(index).shortCut != 0;
    }
    btnModify->setEnabled(selected.index >= 0);
    actionModify->setEnabled(selected.index >= 0);
    btnRemove->setEnabled(anyKey);
    actionRemove->setEnabled(anyKey);
    LabelShortcutDescription->setText(selected.index >= 0 ? qs(selected.hint) : QString());
}

void TDlgKeyboardShortCuts::assignTypedShortcut(TShortCut value) {
    const TKeyboardShortcut selected = getSelectedShortcut();
    // Nothing happens without a selection, for key 0 or for the key the entry already has.
    if (selected.index < 0 || value == 0 || value == selected.shortCut) return;
    // A command of the same group that would lose the key, unless it takes
    // turns with the selected one on it.
    const TKeyboardShortcut* holder = nullptr;
    // Looks for the first other entry with the same key and groupId. Two entries with the same
    // non-zero cycleId, for example both 3, share a key without a question; cycleId 0 never counts
    // as shared.
    for (int32_t i = 0; i < FKeyboardShortcuts->getCount() && !holder; ++i) {
        const TKeyboardShortcut& other = FKeyboardShortcuts->getShortcut(i);
        if (other.index == selected.index || other.shortCut != value || other.groupId != selected.groupId)
            continue;
        if (other.cycleId != 0 && other.cycleId == selected.cycleId) continue;
        holder = &other;
    }
    if (holder) {
        const std::string question = getText("STRING_CONST.026F") + shortCutToDisplayText(value) +
                                     getText("STRING_CONST.0270") + holder->parentHierarchyCaption + ": " +
                                     holder->caption + "\"!\n" + getText("STRING_CONST.0271");
        // Only a yes answer goes on to assign the key.
        if (showMessagePopup(question, TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) !=
            mrYes)
            return;
    }
    FKeyboardShortcuts->redefine(selected.index, value);
    fillList();
}

void TDlgKeyboardShortCuts::modifySelected() {
    const TKeyboardShortcut selected = getSelectedShortcut();
    if (selected.index < 0) return;
    TDlgEditKeyboardShortcut dialog(this);
    // The edit dialog gets a copy of the entry and a pointer to the working set, which outlives it
    // since the dialog is local.
    dialog.FShortcutToEdit = selected;
    dialog.FCurrentShortCuts = FKeyboardShortcuts.get();
    if (dialog.showModal() != mrOk) return;
    // Only the key chosen in the edit dialog is taken back.
    FKeyboardShortcuts->redefine(selected.index, dialog.FShortcutToEdit.shortCut);
    fillList();
}

void TDlgKeyboardShortCuts::removeSelected() {
    const QList<QTreeWidgetItem*> selected = ListViewShortCuts->selectedItems();
    if (selected.isEmpty()) return;
    for (QTreeWidgetItem* item : selected)
        FKeyboardShortcuts->redefine(item->data(0, Qt::UserRole).toInt(), 0);
    fillList();
}

void TDlgKeyboardShortCuts::resetToDefaults() {
    // The defaults replace the working copy only; the active set changes on OK.
    FKeyboardShortcuts->assign(defaultShortcuts());
    fillList();
}

void TDlgKeyboardShortCuts::saveToFile(const std::string& fileName) {
    std::error_code error;
    // An error while checking existence counts as a missing file, so it is written without asking.
    if (std::filesystem::exists(fileName, error) &&
        showMessagePopup(fileName + getText("STRING_CONST.0148") + "\n" + getText("STRING_CONST.0149"),
                         TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
        return;
    // A non-empty answer is the error text to show; empty means it was written.
    const std::string failure = FKeyboardShortcuts->exportToFile(fileName);
    if (!failure.empty()) showMessagePopup(failure, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

void TDlgKeyboardShortCuts::loadFromFile(const std::string& fileName) {
    const std::string failure = FKeyboardShortcuts->importFromFile(fileName);
    // After a failed load the list is not refilled.
    if (!failure.empty()) {
        showMessagePopup(failure, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    fillList();
}

// The settings are written first: when they cannot be, the current set
// stays as it was and the dialog stays open.
void TDlgKeyboardShortCuts::confirm() {
    try {
        FKeyboardShortcuts->saveAsUserSettings();
    } catch (const std::exception& error) {
        showMessagePopup(std::string("The shortcuts could not be stored: ") + error.what(),
                         TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    // Reached only after the settings were written, so the active set and the stored settings
    // agree.
    activeShortcuts().assign(*FKeyboardShortcuts);
    setModalResult(mrOk);
}

bool TDlgKeyboardShortCuts::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListViewShortCuts &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        // Enter, Escape and lone modifier keys go on to normal handling, so Enter and Escape still
        // act on the dialog and Shift or Ctrl alone assign nothing.
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
            break;
        default:
            // Accepting the override makes the toolkit send the key as a KeyPress, which the next
            // branch handles.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            // Every other key, Tab and arrows included, is consumed; without a selection it does
            // nothing.
            if (getSelectedShortcut().index >= 0) assignTypedShortcut(shortCutOfKeyEvent(*key));
            return true;
        }
    }
    return TBaseForm::eventFilter(watched, event);
}

void TDlgKeyboardShortCuts::keyPressEvent(QKeyEvent* event) {
    if (clickOnEnter(event, OkBtn)) return;
    TBaseForm::keyPressEvent(event);
}

} // namespace qv
