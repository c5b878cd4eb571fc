/*
 * A modal search over the active shortcut set. Typing in the filter box refills the list through
 * fillList, which calls fillShortcutList with the words and a row to select; fitToList then sizes
 * the list and the dialog's fixed height to the rows found. Each item carries the entry's index in
 * the set as Qt::UserRole data, and execute and editSelected read it back and bound it by
 * activeShortcuts().getCount(). Keys on the box and list, and mouse releases on the list's
 * viewport, are handled in eventFilter. done stores the search words on every close, and the first
 * show loads them.
 */
#include "mainwindow/ui/apDlgFindKeyboardShortCuts.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>

#include "mainwindow/ui/apDlgEditKeyboardShortcut.h"
#include "mainwindow/ui/apDlgKeyboardShortCuts.h"

namespace qv {

namespace {

// Gap in pixels around the filter box and the list and between them, used by every hand-made
// geometry below.
constexpr int kMargin = 6;

} // namespace

TDlgFindKeyboardShortCuts::TDlgFindKeyboardShortCuts(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DlgFindKeyboardShortCuts"));
    setWindowTitle(QStringLiteral("Find Shortcut"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);
    // Index -1 tells the caller that nothing was chosen; the first show resets it to -1 again.
    shortcutToExecute.index = -1;

    editShortcutFilter = new QLineEdit(this);
    editShortcutFilter->setObjectName(QStringLiteral("editShortcutFilter"));
    editShortcutFilter->setMaxLength(32);
    editShortcutFilter->setPlaceholderText(QStringLiteral("Words to find"));
    ListViewShortCuts = createShortcutListView(this);
    ListViewShortCuts->setSelectionMode(QAbstractItemView::SingleSelection);
    ListViewShortCuts->setToolTip(QStringLiteral("Click to execute. Right clickt to edit."));
    ListViewShortCuts->setContextMenuPolicy(Qt::NoContextMenu);
    ListViewShortCuts->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ListViewShortCuts->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Placed by hand: the dialog's height follows the list.
    const int listWidth = 240 + 260 + 110 + 2 * ListViewShortCuts->frameWidth() +
                          ListViewShortCuts->verticalScrollBar()->sizeHint().width();
    // listWidth adds both frame sides and room for a vertical scroll bar to the fixed content
    // width, so the bar appearing never narrows the content. The filter box takes the same width.
    editShortcutFilter->setGeometry(kMargin, kMargin, listWidth, editShortcutFilter->sizeHint().height());
    // The list starts one margin below the filter box; fitToList sets its height later.
    ListViewShortCuts->move(kMargin, editShortcutFilter->geometry().bottom() + 1 + kMargin);
    setFixedWidth(listWidth + 2 * kMargin);

    // Every edit of the words refills the list and selects row 0.
    connect(editShortcutFilter, &QLineEdit::textChanged, this, [this] { fillList(0); });
    editShortcutFilter->installEventFilter(this);
    ListViewShortCuts->installEventFilter(this);
    // Mouse events reach the viewport, not the tree itself, so clicks are watched there.
    ListViewShortCuts->viewport()->installEventFilter(this);
    TBaseForm::FormCreate();
}

void TDlgFindKeyboardShortCuts::showEvent(QShowEvent* event) {
    // Loading and the first fill happen once per dialog object. Later shows keep the current words
    // and list, and shortcutToExecute is cleared so no leftover choice runs.
    if (!FShown) {
        FShown = true;
        loadFromRegistry("");
        shortcutToExecute = {};
        shortcutToExecute.index = -1;
        fillList(0);
    }
    TBaseForm::showEvent(event);
    editShortcutFilter->setFocus();
}

// Every way out (a choice, Escape, the close box) keeps the search words.
void TDlgFindKeyboardShortCuts::done(int result) {
    storeToRegistry("");
    TBaseForm::done(result);
}

// position is the row to select after refilling; editSelected passes the edited row's place so the
// selection stays put.
void TDlgFindKeyboardShortCuts::fillList(int position) {
    fillShortcutList(ListViewShortCuts, activeShortcuts(), editShortcutFilter->text().toStdString(),
                     position);
    fitToList();
}

// The list shows its first 42 rows whole; with none it is hidden and the
// dialog keeps only the filter box.
void TDlgFindKeyboardShortCuts::fitToList() {
    // Row heights are summed rather than assumed equal, and a row reporting 0 counts as 1 pixel.
    // Example: 50 matches at 20 px give 42 rows and bottom 840, plus header, one margin and both
    // frames.
    const int rows = std::min(ListViewShortCuts->topLevelItemCount(), kMaxRowsShown);
    int bottom = 0;
    for (int row = 0; row < rows; ++row)
        bottom += std::max(ListViewShortCuts->sizeHintForRow(row), 1);
    const int header =
        ListViewShortCuts->header()->isHidden() ? 0 : ListViewShortCuts->header()->sizeHint().height();
    const int height = header + bottom + kMargin + 2 * ListViewShortCuts->frameWidth();
    ListViewShortCuts->resize(editShortcutFilter->width(), height);
    // With no rows the list is hidden, and execute then chooses nothing because it requires a
    // visible list.
    ListViewShortCuts->setVisible(rows > 0);
    const int clientHeight = rows > 0 ? ListViewShortCuts->y() + height + kMargin
                                      : editShortcutFilter->geometry().bottom() + 1 + kMargin;
    setFixedHeight(clientHeight);
}

// Always closes with mrOk. shortcutToExecute is set only when a row is current in the visible
// list, its index lies inside the set and FCommandEnabled accepts the entry; otherwise it keeps
// index -1.
void TDlgFindKeyboardShortCuts::execute() {
    QTreeWidgetItem* current = ListViewShortCuts->currentItem();
    if (current && ListViewShortCuts->isVisible()) {
        const int32_t index = current->data(0, Qt::UserRole).toInt();
        if (index >= 0 && index < activeShortcuts().getCount()) {
            const TKeyboardShortcut& entry = activeShortcuts().getShortcut(index);
            if (FCommandEnabled && FCommandEnabled(entry)) shortcutToExecute = entry;
        }
    }
    done(mrOk);
}

// Edits a copy of the entry. Only OK writes the new value through redefine, sets shortcutsModified
// and refills, because the list's text has changed.
void TDlgFindKeyboardShortCuts::editSelected() {
    QTreeWidgetItem* current = ListViewShortCuts->currentItem();
    if (!current) return;
    const int32_t index = current->data(0, Qt::UserRole).toInt();
    if (index < 0 || index >= activeShortcuts().getCount()) return;
    // Taken before the edit and the refill so the same row can be selected again afterwards.
    const int position = ListViewShortCuts->indexOfTopLevelItem(current);
    TDlgEditKeyboardShortcut dialog(this);
    dialog.FShortcutToEdit = activeShortcuts().getShortcut(index);
    dialog.FCurrentShortCuts = &activeShortcuts();
    if (dialog.showModal() != mrOk) return;
    activeShortcuts().redefine(index, dialog.FShortcutToEdit.shortCut);
    shortcutsModified = true;
    fillList(position);
}

bool TDlgFindKeyboardShortCuts::eventFilter(QObject* watched, QEvent* event) {
    // Left and right button releases act on the row under the pointer. Double clicks are eaten so
    // the tree's own double-click handling never runs.
    if (watched == ListViewShortCuts->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            QTreeWidgetItem* item = ListViewShortCuts->itemAt(mouse->position().toPoint());
            if (item && mouse->button() == Qt::LeftButton) {
                ListViewShortCuts->setCurrentItem(item);
                execute();
                return true;
            }
            if (item && mouse->button() == Qt::RightButton) {
                ListViewShortCuts->setCurrentItem(item);
                editSelected();
                return true;
            }
        }
        if (event->type() == QEvent::MouseButtonDblClick) return true;
    }
    if ((watched == editShortcutFilter || watched == ListViewShortCuts) &&
        event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter and the moves between box and list act on the release.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return true;
        if (watched == editShortcutFilter && key->key() == Qt::Key_Down) return true;
        // Up on the first row leaves the list when the key comes up.
        if (watched == ListViewShortCuts && key->key() == Qt::Key_Up) {
            // Decided at the press. If it were checked at the release, Up from the second row
            // would already have made the first row current and would leave the list as well.
            FUpOnFirstRow = ListViewShortCuts->currentItem() == ListViewShortCuts->topLevelItem(0);
            if (FUpOnFirstRow) return true;
        }
    }
    if ((watched == editShortcutFilter || watched == ListViewShortCuts) &&
        event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            execute();
            return true;
        }
        // Down moves into the list only while it is visible, and selects its current row so the
        // focus shows.
        if (watched == editShortcutFilter && key->key() == Qt::Key_Down && ListViewShortCuts->isVisible()) {
            ListViewShortCuts->setFocus();
            if (QTreeWidgetItem* current = ListViewShortCuts->currentItem()) current->setSelected(true);
            return true;
        }
        if (watched == ListViewShortCuts && key->key() == Qt::Key_Up && FUpOnFirstRow) {
            FUpOnFirstRow = false;
            editShortcutFilter->setFocus();
            return true;
        }
    }
    return TBaseForm::eventFilter(watched, event);
}

} // namespace qv
