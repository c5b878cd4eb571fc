/*
 * Shows a brush container as a grid of square slot widgets and turns clicks, menu commands and app
 * events into edits of that container. The window keeps a pointer to the shown container (the
 * current project's or the global one, chosen by the tab), a list of slot widgets indexed by entry
 * number, the selected slot and the entry last made the current brush. Most edits run in the same
 * order: change the container, mark the project changed when the container is the project's,
 * refreshSlots to sync captions and thumbnails, layoutSlots to place them, then selectOnly. An
 * event handler on the app event queue reloads the window on project or brush-container updates
 * and inserts brushes sent by other code, and the window itself is one instance held in a guarded
 * pointer.
 */
#include "toolwindows/ui/apDlgBrushContainer.h"

#include <QAction>
#include <QFileDialog>
#include <QFont>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/suBaseForm.h"
#include "appframe/ui/suExtendedMessageDlg.h"
#include "canvas/apScreenBitmap.h"
#include "core/apFileUtils.h"
#include "document/project/prProject.h"
#include "platform/apMsgDlgTypes.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "toolwindows/apBrushContainer.h"
#include "toolwindows/apBrushContainerCycling.h"

namespace qv {

namespace {

// Guarded pointer to the one window; it turns null by itself once the window is deleted, so the
// create function can make a new one.
QPointer<TDlgBrushContainer> gBrushContainerWindow;

// Looks up a text of the language tables by key and turns it into a QString for captions and tool
// tips.
QString brushContainerText(const char* key) {
    return QString::fromStdString(getText(key));
}

// An error box through the program's pop-up handler.
void brushContainerError(const std::string& text) {
    // Without an event queue the error is dropped without any message.
    TAppEventQueue* queue = getAppEventQueue();
    if (queue == nullptr) return;
    TMessagePopupEvent box(text, TMsgDlgType::mtError, TMsgDlgButtons{TMsgDlgBtn::mbOK});
    queue->process(&box, false);
}

// Yes/No question with a don't-show-again option stored under identifier; true only when the
// result is mrYes.
bool brushContainerAsk(QObject* owner, const char* key, const char* identifier) {
    return showMessageWithDontShowAgain(owner, getText("STRING_CONST.confirmation.title"), getText(key),
                                        identifier, TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
                                        true) == mrYes;
}

// Copies the thumbnail rows into an RGB32 image, forcing the alpha byte of each pixel to 0xFF so
// the thumbnail draws opaque; an empty bitmap gives a null pixmap.
QPixmap brushContainerThumbnailPixmap(const TScreenBitmap& bitmap) {
    const int32_t width = bitmap.getWidth(), height = bitmap.getHeight();
    if (width <= 0 || height <= 0) return {};
    QImage image(width, height, QImage::Format_RGB32);
    for (int32_t y = 0; y < height; ++y) {
        const TPixelARGB* row = bitmap.getRow(y);
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int32_t x = 0; x < width; ++x)
            target[x] = row[x].value | 0xFF000000u;
    }
    return QPixmap::fromImage(image);
}

// Pixels the slot adds to its thumbnail: the slot side is thumbnail size plus this, and the image
// label sits 6 pixels in, leaving 8 on the right and bottom.
constexpr int32_t kBrushContainerSlotMargin = 14;

} // namespace

// ---------------------------------------------------------------------------
// Event handler

bool TDlgBrushContainerAppEventHandler::canProcess(const TAppEvent& event) {
    // Add-to-container events are always taken.
    if (dynamic_cast<const TBrushAddToCurrentContainerEvent*>(&event) != nullptr) return true;
    // Project events only when the project changed, since tab 0 may then have to show a different
    // container.
    if (const auto* project = dynamic_cast<const TProjectEvent*>(&event))
        return project->getElements().contains(TProjectEventElements::peProjectChanged);
    // Brush container UI updates are taken unless this window sent them, so the window does not
    // reload for its own updates.
    if (const auto* update = dynamic_cast<const TUiUpdateEvent*>(&event))
        return update->getSender() != &FDlgBrushContainer &&
               update->getElements().contains(TUiUpdateElements::ueBrushContainer);
    return false;
}

// An add event inserts its brush at the selection (or after it) and does nothing without a brush;
// every other accepted event reloads the shown container and its slots.
void TDlgBrushContainerAppEventHandler::process(TAppEvent& event) {
    if (auto* add = dynamic_cast<TBrushAddToCurrentContainerEvent*>(&event)) {
        if (add->getBrush() != nullptr)
            FDlgBrushContainer.insertBrushAtFocus(*add->getBrush(), add->getAfterFocused());
        return;
    }
    FDlgBrushContainer.loadBrushContainerData();
}

// ---------------------------------------------------------------------------
// Slot

TBrushContainerImageSlot::TBrushContainerImageSlot(TDlgBrushContainer& window, int32_t number,
                                                   QWidget* parent)
    : QFrame(parent), FWindow(window), FNumber(number) {
    // Slot names carry the entry number, e.g. "slot3".
    setObjectName(QStringLiteral("slot%1").arg(number));
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    // The "+" caption is what an empty entry shows; showEntry switches between it and the image
    // label.
    FEmptyCaption = new QLabel(QStringLiteral("+"), this);
    FEmptyCaption->setAlignment(Qt::AlignCenter);
    QFont big = FEmptyCaption->font();
    big.setPointSize(30);
    FEmptyCaption->setFont(big);
    FEmptyCaption->setStyleSheet(QStringLiteral("color: #C0C0C0"));
    FEmptyCaption->setToolTip(brushContainerText("STRING_CONST.brushContainer.caption.emptySlot"));
    FImage = new QLabel(this);
    FImage->setObjectName(QStringLiteral("image"));
    FClearButton = new QToolButton(this);
    FClearButton->setObjectName(QStringLiteral("clearButton"));
    FClearButton->setText(QStringLiteral("x"));
    FClearButton->setAutoRaise(true);
    FClearButton->setFixedSize(14, 13);
    FAnimBrushFlag = new QLabel(QStringLiteral(" A "), this);
    FAnimBrushFlag->setStyleSheet(QStringLiteral("color: white; background: #0000FF; font-size: 7pt"));
    FAnimBrushFlag->setToolTip(brushContainerText("STRING_CONST.brushContainer.caption.animBrushSlot"));
    // These labels let mouse events through, so presses and releases reach the slot frame; only
    // the clear button takes its own clicks.
    for (QWidget* child : std::initializer_list<QWidget*>{FEmptyCaption, FImage, FAnimBrushFlag})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The remove button goes through the asking remove, which refuses entry 0 and numbers past the
    // end.
    connect(FClearButton, &QToolButton::clicked, this, [this] { FWindow.removeEntryAsked(FNumber); });
    // Slots start hidden; layoutSlots shows those that have an entry.
    hide();
}

void TBrushContainerImageSlot::setSelected(bool value) {
    FSelected = value;
    updateColour();
}

// Highlight colour only for a selected slot that holds a brush; otherwise the parent's button
// colour, so the slot needs a parent widget.
void TBrushContainerImageSlot::updateColour() {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, FSelected && !FEmpty
                                           ? palette().color(QPalette::Highlight)
                                           : parentWidget()->palette().color(QPalette::Button));
    setPalette(colours);
}

// Slots past the container's entries hide and return false. The thumbnail is rebuilt only when
// forced or when the hint text changed, so a new brush with the same width, height and frame count
// keeps the old picture unless forceThumbnail is set.
bool TBrushContainerImageSlot::showEntry(const TBrushContainer& container, bool forceThumbnail) {
    if (FNumber >= container.getNumberOfEntries()) {
        hide();
        return false;
    }
    const TBrushContainerEntry& entry = container.getEntry(FNumber);
    FEmpty = entry.isEmpty();
    const TBitmapBrush* brush = entry.getStoredBrush();
    QString hint = brushContainerText("STRING_CONST.brushContainer.caption.emptySlot");
    // A 32 by 16 brush with 4 frames gives "32x16 [4] " and a line break, followed by the
    // operating hint.
    if (brush != nullptr)
        hint = QStringLiteral("%1x%2 [%3] \r\n")
                   .arg(brush->getWidth())
                   .arg(brush->getHeight())
                   .arg(brush->getFrameCount()) +
               brushContainerText("STRING_CONST.brushContainer.hint.operate");
    const bool changed = hint != FImage->toolTip();
    FImage->setToolTip(hint);
    setToolTip(hint);
    // The "A" mark only for brushes with more than one frame.
    FAnimBrushFlag->setVisible(brush != nullptr && brush->getFrameCount() > 1);
    FClearButton->setVisible(brush != nullptr);
    FImage->setVisible(brush != nullptr);
    FEmptyCaption->setVisible(brush == nullptr);
    if (brush != nullptr && (forceThumbnail || changed))
        FImage->setPixmap(brushContainerThumbnailPixmap(entry.getThumbnail()));
    updateColour();
    return changed;
}

// Lays out a square slot of side size: the caption fills it, the image is inset by 6, the clear
// button sits 1 pixel from the top right, the mark 1 pixel from the bottom left. With size 78 the
// image is 64 by 64 at (6, 6).
void TBrushContainerImageSlot::resizeSlot(int32_t size) {
    resize(size, size);
    FEmptyCaption->setGeometry(0, 0, size, size);
    FImage->setGeometry(6, 6, size - kBrushContainerSlotMargin, size - kBrushContainerSlotMargin);
    FClearButton->move(size - FClearButton->width() - 1, 1);
    FAnimBrushFlag->adjustSize();
    FAnimBrushFlag->move(1, size - FAnimBrushFlag->height() - 1);
}

void TBrushContainerImageSlot::mousePressEvent(QMouseEvent* event) {
    // A middle press removes a filled entry after the question; all other presses go to the frame.
    if (event->button() == Qt::MiddleButton && !FEmpty) {
        FWindow.removeEntryAsked(FNumber);
        return;
    }
    QFrame::mousePressEvent(event);
}

// A click counts only when the button is released inside the slot, so dragging off it cancels;
// every button is passed on and slotClicked decides.
void TBrushContainerImageSlot::mouseReleaseEvent(QMouseEvent* event) {
    if (rect().contains(event->position().toPoint()))
        FWindow.slotClicked(*this, event->button(), event->modifiers());
}

// ---------------------------------------------------------------------------
// Window

TDlgBrushContainer::TDlgBrushContainer(QWidget* owner) : TToolingForm(owner) {
    setObjectName(QStringLiteral("DlgBrushContainer"));
    setCaption(QStringLiteral("Brush container"));
    // Starts on the global container; loadBrushContainerData at the end picks the container of the
    // tab.
    brushContainer = getGlobalBrushContainer();

    auto* root = new QVBoxLayout(clientArea());
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    TabControlBrushContainerSelection = new QTabBar(clientArea());
    TabControlBrushContainerSelection->setObjectName(QStringLiteral("TabControlBrushContainerSelection"));
    TabControlBrushContainerSelection->addTab(QStringLiteral("Project"));
    TabControlBrushContainerSelection->addTab(QStringLiteral("Global"));
    root->addWidget(TabControlBrushContainerSelection);
    scrollBox = new QScrollArea(clientArea());
    scrollBox->setObjectName(QStringLiteral("scrollBox"));
    scrollBox->setFrameShape(QFrame::NoFrame);
    scrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The slot host is sized by layoutSlots, not by the scroll area; there is no horizontal bar
    // because the columns follow the viewport width.
    scrollBox->setWidgetResizable(false);
    FSlotHost = new QWidget;
    FSlotHost->setObjectName(QStringLiteral("slotHost"));
    scrollBox->setWidget(FSlotHost);
    root->addWidget(scrollBox, 1);
    // Switching tabs reloads the container of the new tab.
    connect(TabControlBrushContainerSelection, &QTabBar::currentChanged, this,
            [this] { loadBrushContainerData(); });

    PopupMenuExtra = new QMenu(this);
    PopupMenuExtra->setObjectName(QStringLiteral("PopupMenuExtra"));
    miLoad = PopupMenuExtra->addAction(QStringLiteral("Load..."), this, [this] { loadContainerFile(); });
    miLoad->setObjectName(QStringLiteral("miLoad"));
    miSave = PopupMenuExtra->addAction(QStringLiteral("Save"), this, [this] { saveContainerFile(false); });
    miSave->setObjectName(QStringLiteral("miSave"));
    miSaveAs =
        PopupMenuExtra->addAction(QStringLiteral("Save as..."), this, [this] { saveContainerFile(true); });
    miSaveAs->setObjectName(QStringLiteral("miSaveAs"));
    PopupMenuExtra->addSeparator();
    // Inserts the current brush at the selected position, as a click on the "+" slot does.
    miInsert = PopupMenuExtra->addAction(QStringLiteral("Insert current brush"), this, [this] {
        if (TBitmapBrush* brush = getCurrentBrush()) insertBrushAtFocus(*brush, false);
    });
    miInsert->setObjectName(QStringLiteral("miInsert"));
    // Entry 0 is never deleted; the item is also disabled for it just before the menu shows.
    miDelete = PopupMenuExtra->addAction(QStringLiteral("Delete"), this, [this] {
        if (FSelectedPosition > 0) removeEntryAsked(FSelectedPosition);
    });
    miDelete->setObjectName(QStringLiteral("miDelete"));
    // Enables Delete only for a selected entry from 1 to the last one, checked each time the menu
    // opens.
    connect(PopupMenuExtra, &QMenu::aboutToShow, this, [this] {
        miDelete->setEnabled(brushContainer != nullptr && FSelectedPosition > 0 &&
                             FSelectedPosition < brushContainer->getNumberOfEntries());
    });
    setExtraFunctions(PopupMenuExtra);

    setAllowOnTopPin(true);
    loadPinnedState();
    // The client part starts 216 pixels high, plus the tool window header.
    resize(310, 216 + getHeaderHeight());
    setMinimumSize(50, 50);

    // The queue owns the handler; the window keeps only the raw pointer and the queue it was added
    // to, for removal in the destructor.
    if (TAppEventQueue* queue = getAppEventQueue()) {
        auto handler = std::make_unique<TDlgBrushContainerAppEventHandler>(*this);
        FEventHandler = handler.get();
        FEventQueue = queue;
        queue->addHandler(std::move(handler));
    }
    // The cycler is a callback outside this window; the guarded pointer turns it into a no-op once
    // the window is gone, and the destructor clears it as well.
    QPointer<TDlgBrushContainer> self = this;
    setBrushContainerCycler([self](int32_t delta) {
        if (self) self->cycleSelectedBrush(delta);
    });
    loadBrushContainerData();
}

TDlgBrushContainer::~TDlgBrushContainer() {
    setBrushContainerCycler({});
    // The handler is removed only when the program's queue is still the one it was added to;
    // otherwise the old queue is not touched.
    if (FEventHandler != nullptr && FEventQueue != nullptr && getAppEventQueue() == FEventQueue)
        FEventQueue->removeHandler(FEventHandler);
    FEventHandler = nullptr;
}

// Null for positions outside the slot list; slots may exist past the current entry count.
TBrushContainerImageSlot* TDlgBrushContainer::slotAt(int32_t position) const {
    if (position < 0 || position >= int32_t(imageSlots.size())) return nullptr;
    return imageSlots[size_t(position)];
}

// Tab 0 shows the current project's container when there is a project with one, otherwise the
// global one; tab 1 always shows the global one. Changing container clears the selection and
// resets the latest selected brush to 0, since those positions belonged to the other container.
void TDlgBrushContainer::loadBrushContainerData() {
    TBrushContainer* shown = getGlobalBrushContainer();
    if (TabControlBrushContainerSelection->currentIndex() == 0)
        if (TProject* project = getCurrentProject())
            if (project->getBrushContainer() != nullptr) shown = project->getBrushContainer();
    if (shown != brushContainer) {
        FSelectedPosition = -1;
        latestSelectedBrush = 0;
    }
    brushContainer = shown;
    refreshSlots(true);
    layoutSlots();
}

// Creates slots when needed, one per entry number, and never deletes them; showEntry hides the
// surplus ones. A selection past the last entry is dropped, and forceThumbnails rebuilds every
// thumbnail instead of only those whose hint changed.
void TDlgBrushContainer::refreshSlots(bool forceThumbnails) {
    if (brushContainer == nullptr) {
        for (TBrushContainerImageSlot* slot : imageSlots)
            slot->hide();
        return;
    }
    const int32_t count = brushContainer->getNumberOfEntries();
    while (int32_t(imageSlots.size()) < count)
        imageSlots.push_back(new TBrushContainerImageSlot(*this, int32_t(imageSlots.size()), FSlotHost));
    if (FSelectedPosition >= count) FSelectedPosition = -1;
    for (TBrushContainerImageSlot* slot : imageSlots) {
        slot->showEntry(*brushContainer, forceThumbnails);
        slot->setSelected(slot->number() == FSelectedPosition);
    }
}

// Places slots row by row in as many columns as fit the viewport, at least one. Thumbnail size 64
// gives a side of 78; a 310 pixel viewport holds 3 columns, so 10 entries take 4 rows and the host
// becomes 310 by 312.
void TDlgBrushContainer::layoutSlots() {
    if (brushContainer == nullptr) return;
    FSlotSize = brushContainer->getThumbnailSize() + kBrushContainerSlotMargin;
    const int32_t available = scrollBox->viewport()->width();
    slotColumns = std::max(1, available / FSlotSize);
    const int32_t count = brushContainer->getNumberOfEntries();
    for (int32_t i = 0; i < int32_t(imageSlots.size()); ++i) {
        TBrushContainerImageSlot* slot = imageSlots[size_t(i)];
        if (i >= count) {
            slot->hide();
            continue;
        }
        slot->resizeSlot(FSlotSize);
        slot->move(FSlotSize * (i % slotColumns), FSlotSize * (i / slotColumns));
        slot->show();
    }
    const int32_t rows = (count + slotColumns - 1) / slotColumns;
    FSlotHost->resize(std::max(available, FSlotSize * slotColumns), FSlotSize * std::max(1, rows));
}

// Selects exactly one slot (none for -1) and scrolls it into view.
void TDlgBrushContainer::selectOnly(int32_t position) {
    FSelectedPosition = position;
    for (TBrushContainerImageSlot* slot : imageSlots)
        slot->setSelected(slot->number() == position);
    if (TBrushContainerImageSlot* slot = slotAt(position)) scrollBox->ensureWidgetVisible(slot, 0, 0);
}

// Only changes to the current project's container mark the project unsaved.
void TDlgBrushContainer::containerChanged() {
    if (TProject* project = getCurrentProject())
        if (brushContainer != nullptr && brushContainer == project->getBrushContainer())
            project->setUnsavedChanges(true);
}

// Refused without a shown container or when it holds kMaxEntries. Without afterSelected the brush
// goes to the selected position, or to 1 when nothing or entry 0 is selected; with it, one past
// the selection, never past the entry count. With 5 entries and slot 4 selected, afterSelected
// gives 5, otherwise 4.
void TDlgBrushContainer::insertBrushAtFocus(const TBitmapBrush& brush, bool afterSelected) {
    if (brushContainer == nullptr || brushContainer->getNumberOfEntries() >= TBrushContainer::kMaxEntries)
        return;
    int32_t position = 0;
    if (afterSelected && FSelectedPosition >= 0)
        position = std::min(FSelectedPosition + 1, brushContainer->getNumberOfEntries());
    else
        position = std::max(1, FSelectedPosition);
    position = std::min(position, brushContainer->getNumberOfEntries());
    // A null result from insertBrush is reported as lack of memory and nothing else changes.
    if (brushContainer->insertBrush(position, brush) == nullptr) {
        brushContainerError(getText("STRING_CONST.brushContainer.error.notEnoughMemory"));
        return;
    }
    // A brush added to the project's container is a change of the project,
    // or closing the project would lose it without a question.
    containerChanged();
    refreshSlots(true);
    layoutSlots();
    selectOnly(position);
}

// Position 0 or below adds the current brush as entry 1, refused when the container is full; a
// later position overwrites that entry's brush, asking first when confirm is set. Positions at or
// past the entry count are ignored.
void TDlgBrushContainer::storeCurrentBrushAt(int32_t position, bool confirm) {
    TBitmapBrush* current = getCurrentBrush();
    if (brushContainer == nullptr || current == nullptr) return;
    if (position <= 0) {
        if (brushContainer->getNumberOfEntries() >= TBrushContainer::kMaxEntries) return;
        if (brushContainer->insertBrush(1, *current) == nullptr) {
            brushContainerError(getText("STRING_CONST.brushContainer.error.notEnoughMemory"));
            return;
        }
        position = 1;
    } else {
        if (position >= brushContainer->getNumberOfEntries()) return;
        if (confirm && !brushContainerAsk(this, "STRING_CONST.brushContainer.warning.overwrite",
                                          "brushContainerOverwrite"))
            return;
        if (!brushContainer->storeBrush(position, *current)) {
            brushContainerError(getText("STRING_CONST.brushContainer.error.notEnoughMemory"));
            return;
        }
    }
    containerChanged();
    refreshSlots(true);
    layoutSlots();
    selectOnly(position);
}

// Copies the stored brush into the current brush, then gives it the shared foreground drawing
// colour while keeping its transparent colour. Empty entries and positions out of range are
// ignored.
void TDlgBrushContainer::selectBrush(int32_t position) {
    TBitmapBrush* current = getCurrentBrush();
    if (brushContainer == nullptr || current == nullptr || position < 0 ||
        position >= brushContainer->getNumberOfEntries() || brushContainer->getEntry(position).isEmpty())
        return;
    if (!brushContainer->getBrush(position, *current)) {
        brushContainerError(getText("STRING_CONST.brushContainer.error.notEnoughMemory"));
        return;
    }
    if (const TSharedGlobalUIValues* values = getSharedGlobalUIValues())
        current->setColors(uint8_t(values->getForegroundDrawingColor()), current->getTransparentColor());
    // The starting point for cycling.
    latestSelectedBrush = position;
    // Tells the rest of the program at once that the current brush was redefined.
    processAppEventNow(std::make_unique<TBrushRedefinitionEvent>(current));
}

// Entry 0 and positions past the end are never removed.
void TDlgBrushContainer::removeEntryAsked(int32_t position) {
    if (brushContainer == nullptr || position <= 0 || position >= brushContainer->getNumberOfEntries())
        return;
    if (!brushContainerAsk(this, "STRING_CONST.brushContainer.warning.delete", "brushContainerRemoveEntries"))
        return;
    brushContainer->removeEntry(position);
    containerChanged();
    // Keeps the cycling start inside the smaller container and drops the selection when it was the
    // removed slot.
    if (latestSelectedBrush >= brushContainer->getNumberOfEntries()) latestSelectedBrush = 0;
    if (FSelectedPosition == position) FSelectedPosition = -1;
    refreshSlots(true);
    layoutSlots();
}

// findCycledBrush picks the entry to use from the latest selected brush in the direction of delta;
// a negative result means none and nothing changes. refreshSlots(false) redraws only slots whose
// hint changed.
void TDlgBrushContainer::cycleSelectedBrush(int32_t delta) {
    if (brushContainer == nullptr) return;
    const int32_t found = findCycledBrush(*brushContainer, latestSelectedBrush, delta);
    if (found < 0) return;
    selectBrush(found);
    selectOnly(found);
    refreshSlots(false);
}

// Right click, or left click on an empty slot: select it, then insert the current brush (with Alt
// or on an empty slot) or overwrite the clicked entry after a question. Shift or Ctrl with a left
// click only selects, Alt with a left click exchanges the entry and the current brush, a plain
// left click makes the entry the current brush, and other buttons do nothing.
void TDlgBrushContainer::slotClicked(TBrushContainerImageSlot& slot, Qt::MouseButton button,
                                     Qt::KeyboardModifiers modifiers) {
    const int32_t position = slot.number();
    if (button == Qt::RightButton || (button == Qt::LeftButton && slot.isEmpty())) {
        selectOnly(position);
        if ((modifiers & Qt::AltModifier) || slot.isEmpty()) {
            if (TBitmapBrush* brush = getCurrentBrush()) insertBrushAtFocus(*brush, false);
        } else {
            storeCurrentBrushAt(position, true);
        }
        return;
    }
    if (button != Qt::LeftButton) return;
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier)) {
        selectOnly(position);
        return;
    }
    if (modifiers & Qt::AltModifier) {
        TBitmapBrush* current = getCurrentBrush();
        if (current == nullptr) return;
        // The swap changes both the stored entry and the current brush, so the program is told,
        // the project marked and only this slot redrawn.
        if (!brushContainer->swapBrush(position, *current)) {
            brushContainerError(getText("STRING_CONST.01DD"));
            return;
        }
        processAppEventNow(std::make_unique<TBrushRedefinitionEvent>(current));
        containerChanged();
        slot.showEntry(*brushContainer, true);
        return;
    }
    selectBrush(position);
    selectOnly(position);
}

// Loading replaces the shown container's content; the selection and the cycling start are reset
// and the slots redrawn whatever the result. True only when no error text came back.
bool TDlgBrushContainer::loadContainerFile() {
    if (brushContainer == nullptr) return false;
    const QString fileName = QFileDialog::getOpenFileName(this, QStringLiteral("Load brush container"),
                                                          QString::fromStdString(getBaseFolder().string()),
                                                          QStringLiteral("Brush Container (*.brc)"));
    if (fileName.isEmpty()) return false;
    const std::string error = brushContainer->loadFromFile(fileName.toStdString());
    FSelectedPosition = -1;
    latestSelectedBrush = 0;
    refreshSlots(true);
    layoutSlots();
    if (!error.empty()) {
        brushContainerError(error);
        return false;
    }
    return true;
}

// Save uses the container's latest file name; Save as, or no name yet, asks for one. A name whose
// extension is not ".brc" in lower case gets ".brc" appended, e.g. "set.BRC" stays and "set"
// becomes "set.brc"; the dialog's own overwrite check is off so the question comes after the
// extension is added.
bool TDlgBrushContainer::saveContainerFile(bool saveAs) {
    if (brushContainer == nullptr) return false;
    std::string fileName = saveAs ? std::string() : brushContainer->getLatestFilename();
    if (fileName.empty()) {
        const QString chosen = QFileDialog::getSaveFileName(
            this, QStringLiteral("Save brush container"), QString::fromStdString(getBaseFolder().string()),
            QStringLiteral("Brush Container (*.brc)"), nullptr, QFileDialog::DontConfirmOverwrite);
        if (chosen.isEmpty()) return false;
        fileName = chosen.toStdString();
        std::string extension = std::filesystem::path(fileName).extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (extension != ".brc") fileName += ".brc";
        if (!confirmOverwrite(fileName)) return false;
    }
    const std::string error = brushContainer->saveToFile(fileName);
    if (!error.empty()) {
        brushContainerError(error);
        return false;
    }
    return true;
}

// Every time the window is shown, the main menu item is checked and the container reloaded, since
// the project may have changed while it was hidden.
void TDlgBrushContainer::showEvent(QShowEvent* event) {
    TToolingForm::showEvent(event);
    showMainMenuCheck(true);
    loadBrushContainerData();
}

void TDlgBrushContainer::hideEvent(QHideEvent* event) {
    showMainMenuCheck(false);
    TToolingForm::hideEvent(event);
}

void TDlgBrushContainer::resizeEvent(QResizeEvent* event) {
    TToolingForm::resizeEvent(event);
    layoutSlots();
}

void TDlgBrushContainer::keyPressEvent(QKeyEvent* event) {
    // Escape does not act on this window.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    TToolingForm::keyPressEvent(event);
}

// Finds the main window's action by object name and mirrors the window's visibility on it; nothing
// happens without a main form or that action.
void TDlgBrushContainer::showMainMenuCheck(bool checked) {
    if (QWidget* main = TBaseForm::mainForm())
        if (auto* item = main->findChild<QAction*>(QStringLiteral("miShowBrushContainer"))) {
            item->setCheckable(true);
            item->setChecked(checked);
        }
}

// Creates the window only when none exists.
void createBrushContainerWindow(QWidget* owner) {
    if (gBrushContainerWindow.isNull()) gBrushContainerWindow = new TDlgBrushContainer(owner);
}

// Deleting through the guarded pointer leaves it null, so create can run again.
void freeBrushContainerWindow() {
    delete gBrushContainerWindow.data();
}

TDlgBrushContainer* getBrushContainerWindow() {
    return gBrushContainerWindow.data();
}

} // namespace qv
