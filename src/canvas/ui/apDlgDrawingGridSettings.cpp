/*
 * A modal dialog edits the current project's drawing grid entries in place. The dialog shows them
 * as a checkable list beside the selected entry's controls, a zoomed pattern picture and a
 * rendered preview. FormShow runs once per opening: it takes the current project, backs up its
 * grid settings, fills the list and shows the first entry. From then on, every control handler
 * writes its change straight into the selected TGridEntry and calls preview, which renders the
 * grids and redraws the canvas overlays. done restores the backup unless OK was chosen; OK may
 * copy the grids to the other open projects first. FRebuilding and skipCheckBoxUpdate keep
 * handlers from writing back into the entries while the code itself fills the list or the
 * controls.
 */
#include "canvas/ui/apDlgDrawingGridSettings.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWindow>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apUiUtils.h"
#include "canvas/apDlgDrawingGridSettings.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apScreenBitmap.h"
#include "colourui/ui/apDlgSingleColorEdit.h"
#include "document/project/apGridSettings.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "events/ui/apAppEventQueue.h"
#include "pixeldata/apColorProcessing.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"
#include "platform/apSettingsStore.h"
#include "platform/suPropertyContainerFacade.h"
#include "projectfile/prProjectManager.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"

namespace qv {

namespace {

// Side of the square preview label in pixels; the constructor sizes the screen bitmap from that
// label, so the rendered preview has this size as well.
constexpr int32_t cPreviewSize = 256;
constexpr int32_t cPatternImageSize = 128;
// Upper bound of the box width and height spin boxes, whose lower bound is 1.
constexpr int32_t cMaxBoxSize = 16384;
// Upper bound of both zoom limit spin boxes; their minimum 0 is shown as "-" through the special
// value text set in buildControls.
constexpr int32_t cMaxZoomLimit = 50;

// The length is passed explicitly, so the whole std::string is converted, including any embedded
// zero bytes.
QString toQ(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The preferences hold the transparency pattern colours as BGR integers; they are swapped to RGB
// and given alpha 255 for the screen bitmap.
TPixelARGB patternColorOf(int32_t bgr) {
    return toPixelARGB(TColorProcessing::BGRToRGB(TColorBGR(uint32_t(bgr))), 255);
}

// The frame paints this Window colour only because buildControls turns on its auto-fill
// background.
void setSwatchColor(QFrame* swatch, TColorBGR color) {
    QPalette palette = swatch->palette();
    palette.setColor(QPalette::Window, QColor(color.red(), color.green(), color.blue()));
    swatch->setPalette(palette);
}

// The colour a palette index shows with in the palette windows; outside the
// shared table's lifetime the table of the project's edited colour frame.
QColor paletteColor(const TProject* project, uint8_t index) {
    if (const TColorTable* shared = getSharedColorTable()) {
        const TColorRGB color = shared->getColorRGB(index);
        return QColor(color.red(), color.green(), color.blue());
    }
    const TFrame* frame =
        project != nullptr ? project->getSelectedFramePlane(TFrameContainerType::fctIndexedColor) : nullptr;
    // With no project or no indexed colour frame, the index is shown as a grey of that value; for
    // example, index 200 becomes (200, 200, 200).
    if (frame == nullptr) return QColor(index, index, index);
    const TRGBTableEntry entry = frame->getRgbTableEntry(index);
    return QColor(entry.red, entry.green, entry.blue);
}

QSpinBox* makeSpin(QWidget* parent, const char* name, int minimum, int maximum) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(minimum, maximum);
    return spin;
}

QPushButton* makeButton(QWidget* parent, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    // Auto-default is off, so a focused button does not take over Enter; OkBtn is the only button
    // made default.
    button->setAutoDefault(false);
    return button;
}

QLabel* makeLabel(QWidget* parent, const char* name, const char* caption) {
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

// Controls are built before the base form's create step runs. The screen bitmap is then sized to
// the preview label, which buildControls fixed at 256 by 256. The dialog is fixed to its size
// hint, so it cannot be resized.
TDlgDrawingGridSettings::TDlgDrawingGridSettings(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DlgDrawingGridSettings"));
    setWindowTitle(QStringLiteral("Drawing Grids"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);
    buildControls();
    TBaseForm::FormCreate();

    // The preview is rendered into this bitmap; its checkerboard colours come from the two
    // transparency pattern preferences.
    screenBitmap = std::make_unique<TScreenBitmap>();
    screenBitmap->setTransparencyColor1(patternColorOf(preferences.transparencyPatternColor1));
    screenBitmap->setTransparencyColor2(patternColorOf(preferences.transparencyPatternColor2));
    screenBitmap->resize(imagePreview->width(), imagePreview->height());
    adjustSize();
    setFixedSize(sizeHint());
}

TDlgDrawingGridSettings::~TDlgDrawingGridSettings() = default;

// Creates every control and lays them out as the list column, the entry group box and the preview
// column, with a row of buttons below. It then connects the handlers, each of which writes its
// change into the selected entry and redraws the preview at once.
void TDlgDrawingGridSettings::buildControls() {
    CheckListBoxLayers = new QListWidget(this);
    CheckListBoxLayers->setObjectName(QStringLiteral("CheckListBoxLayers"));
    CheckListBoxLayers->setMinimumWidth(210);
    btnAdd = makeButton(this, "btnAdd", "Add");
    btnDelete = makeButton(this, "btnDelete", "Delete");
    btnUp = makeButton(this, "btnUp", "Up");
    BtnDown = makeButton(this, "BtnDown", "Down");

    labelPreview = makeLabel(this, "labelPreview", "Preview (zoom 4)");
    imagePreview = new QLabel(this);
    imagePreview->setObjectName(QStringLiteral("imagePreview"));
    imagePreview->setFixedSize(cPreviewSize, cPreviewSize);

    groupBoxGrid = new QGroupBox(QStringLiteral("Selected grid"), this);
    groupBoxGrid->setObjectName(QStringLiteral("groupBoxGrid"));
    labelColor = makeLabel(groupBoxGrid, "labelColor", "Color:");
    GridColorShape = new QFrame(groupBoxGrid);
    GridColorShape->setObjectName(QStringLiteral("GridColorShape"));
    GridColorShape->setFrameShape(QFrame::Box);
    GridColorShape->setAutoFillBackground(true);
    GridColorShape->setFixedSize(48, 20);
    GridColorShape->setCursor(Qt::PointingHandCursor);
    // A QFrame has no click signal, so eventFilter turns a left button press on the swatch into
    // GridColorShapeMouseDown.
    GridColorShape->installEventFilter(this);
    radioBoxGrid = new QRadioButton(QStringLiteral("Box grid"), groupBoxGrid);
    radioBoxGrid->setObjectName(QStringLiteral("radioBoxGrid"));
    checkBoxHorizontalRule = new QCheckBox(QStringLiteral("Horizontal lines"), groupBoxGrid);
    checkBoxHorizontalRule->setObjectName(QStringLiteral("checkBoxHorizontalRule"));
    checkBoxVerticalRule = new QCheckBox(QStringLiteral("Vertical lines"), groupBoxGrid);
    checkBoxVerticalRule->setObjectName(QStringLiteral("checkBoxVerticalRule"));
    labelBoxGridWidth = makeLabel(groupBoxGrid, "labelBoxGridWidth", "Width:");
    spinEditBoxGridWidth = makeSpin(groupBoxGrid, "spinEditBoxGridWidth", 1, cMaxBoxSize);
    labelBoxGridHeight = makeLabel(groupBoxGrid, "labelBoxGridHeight", "Height:");
    spinEditBoxGridHeight = makeSpin(groupBoxGrid, "spinEditBoxGridHeight", 1, cMaxBoxSize);
    btnUseBrushSizeRules = makeButton(groupBoxGrid, "btnUseBrushSizeRules", "Brush size");
    radioPatternGrid = new QRadioButton(QStringLiteral("Pattern grid"), groupBoxGrid);
    radioPatternGrid->setObjectName(QStringLiteral("radioPatternGrid"));
    imagePattern = new QLabel(groupBoxGrid);
    imagePattern->setObjectName(QStringLiteral("imagePattern"));
    imagePattern->setFixedSize(cPatternImageSize, cPatternImageSize);
    btnGetPattern = makeButton(groupBoxGrid, "btnGetPattern", "Pattern from brush");
    labelZoomLimit = makeLabel(groupBoxGrid, "labelZoomLimit", "Show from zoom:");
    spinEditZoomLimitStart = makeSpin(groupBoxGrid, "spinEditZoomLimitStart", 0, cMaxZoomLimit);
    labelZoomLimitTo = makeLabel(groupBoxGrid, "labelZoomLimitTo", "to:");
    spinEditZoomLimitEnd = makeSpin(groupBoxGrid, "spinEditZoomLimitEnd", 0, cMaxZoomLimit);
    for (QSpinBox* spin : {spinEditZoomLimitStart, spinEditZoomLimitEnd})
        spin->setSpecialValueText(QStringLiteral("-"));

    btnSaveAsDefault = makeButton(this, "btnSaveAsDefault", "Save as default");
    CheckBoxUseAsGlobalDefault = new QCheckBox(QStringLiteral("Use for all unsaved projects"), this);
    CheckBoxUseAsGlobalDefault->setObjectName(QStringLiteral("CheckBoxUseAsGlobalDefault"));
    OkBtn = makeButton(this, "OkBtn", "OK");
    // Enter presses OK through keyPressEvent and clickOnEnter; being the default also marks it
    // visually.
    OkBtn->setDefault(true);
    Button2 = makeButton(this, "Button2", "Cancel");

    // The left column: the entries and their buttons.
    auto* listButtons = new QHBoxLayout();
    for (QPushButton* button : {btnAdd, btnDelete, btnUp, BtnDown})
        listButtons->addWidget(button);
    auto* left = new QVBoxLayout();
    left->addWidget(CheckListBoxLayers, 1);
    left->addLayout(listButtons);

    // The selected entry.
    auto* entry = new QGridLayout(groupBoxGrid);
    auto* colorRow = new QHBoxLayout();
    colorRow->addWidget(labelColor);
    colorRow->addWidget(GridColorShape);
    colorRow->addStretch(1);
    entry->addLayout(colorRow, 0, 0, 1, 4);
    entry->addWidget(radioBoxGrid, 1, 0, 1, 4);
    entry->addWidget(checkBoxHorizontalRule, 2, 0, 1, 2);
    entry->addWidget(checkBoxVerticalRule, 2, 2, 1, 2);
    entry->addWidget(labelBoxGridWidth, 3, 0);
    entry->addWidget(spinEditBoxGridWidth, 3, 1);
    entry->addWidget(labelBoxGridHeight, 3, 2);
    entry->addWidget(spinEditBoxGridHeight, 3, 3);
    entry->addWidget(btnUseBrushSizeRules, 4, 1, 1, 3);
    entry->addWidget(radioPatternGrid, 5, 0, 1, 4);
    entry->addWidget(imagePattern, 6, 0, 1, 2);
    entry->addWidget(btnGetPattern, 6, 2, 1, 2, Qt::AlignTop);
    auto* zoomRow = new QHBoxLayout();
    zoomRow->addWidget(labelZoomLimit);
    zoomRow->addWidget(spinEditZoomLimitStart);
    zoomRow->addWidget(labelZoomLimitTo);
    zoomRow->addWidget(spinEditZoomLimitEnd);
    zoomRow->addStretch(1);
    entry->addLayout(zoomRow, 7, 0, 1, 4);
    entry->setRowStretch(8, 1);

    auto* right = new QVBoxLayout();
    right->addWidget(labelPreview);
    right->addWidget(imagePreview);
    right->addStretch(1);

    auto* top = new QHBoxLayout();
    top->addLayout(left, 1);
    top->addWidget(groupBoxGrid);
    top->addLayout(right);

    auto* bottom = new QHBoxLayout();
    bottom->addWidget(btnSaveAsDefault);
    bottom->addWidget(CheckBoxUseAsGlobalDefault);
    bottom->addStretch(1);
    bottom->addWidget(OkBtn);
    bottom->addWidget(Button2);

    auto* root = new QVBoxLayout(this);
    root->addLayout(top, 1);
    root->addLayout(bottom);

    // Entering a rule box or a size edit makes the entry a box grid.
    for (QWidget* control : std::initializer_list<QWidget*>{checkBoxHorizontalRule, checkBoxVerticalRule,
                                                            spinEditBoxGridWidth, spinEditBoxGridHeight}) {
        control->installEventFilter(this);
        // A spin box takes keyboard focus in its inner line edit, so the filter goes there too;
        // otherwise tabbing into a size edit would not switch the entry to a box grid.
        if (auto* edit = control->findChild<QLineEdit*>()) edit->installEventFilter(this);
    }

    // FRebuilding blocks this while rebuildList or selectItem changes the row from code.
    // skipCheckBoxUpdate makes updateItemText return early while the new entry's values are loaded
    // into the controls.
    connect(CheckListBoxLayers, &QListWidget::currentRowChanged, this, [this](int) {
        if (FRebuilding) return;
        skipCheckBoxUpdate = true;
        showSelectedEntry();
        skipCheckBoxUpdate = false;
    });
    // itemChanged also fires on text changes, so a row whose check state already matches the entry
    // changes nothing. Rows past the end of the entry vector are ignored.
    connect(CheckListBoxLayers, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (FRebuilding || grids() == nullptr) return;
        const int32_t row = CheckListBoxLayers->row(item);
        if (row < 0 || row >= int32_t(grids()->grids.size())) return;
        TGridEntry& entry = *grids()->grids[size_t(row)];
        const bool checked = item->checkState() == Qt::Checked;
        if (entry.enabled == checked) return;
        entry.enabled = checked;
        preview();
    });
    connect(btnAdd, &QPushButton::clicked, this, &TDlgDrawingGridSettings::btnAddClick);
    connect(btnDelete, &QPushButton::clicked, this, &TDlgDrawingGridSettings::btnDeleteClick);
    connect(btnUp, &QPushButton::clicked, this, &TDlgDrawingGridSettings::btnUpClick);
    connect(BtnDown, &QPushButton::clicked, this, &TDlgDrawingGridSettings::BtnDownClick);
    connect(btnUseBrushSizeRules, &QPushButton::clicked, this,
            &TDlgDrawingGridSettings::btnUseBrushSizeRulesClick);
    connect(btnGetPattern, &QPushButton::clicked, this, &TDlgDrawingGridSettings::btnGetPatternClick);
    connect(btnSaveAsDefault, &QPushButton::clicked, this, &TDlgDrawingGridSettings::btnSaveAsDefaultClick);
    connect(OkBtn, &QPushButton::clicked, this, &TDlgDrawingGridSettings::OkBtnClick);
    connect(Button2, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    // Each radio button gets its own handler. Only the button that becomes checked acts, so the
    // other button being unchecked does not set the mode back.
    auto modeHandler = [this](TGridEntryMode mode) {
        return [this, mode](bool checked) {
            TGridEntry* entry = getSelectedEntry();
            if (!checked || entry == nullptr) return;
            entry->mode = mode;
            updateItemText();
            preview();
        };
    };
    connect(radioBoxGrid, &QRadioButton::toggled, this, modeHandler(TGridEntryMode::grBox));
    connect(radioPatternGrid, &QRadioButton::toggled, this, modeHandler(TGridEntryMode::grPattern));
    connect(checkBoxHorizontalRule, &QCheckBox::toggled, this, [this](bool checked) {
        if (TGridEntry* entry = getSelectedEntry()) {
            entry->horizontalRule = checked;
            preview();
        }
    });
    connect(checkBoxVerticalRule, &QCheckBox::toggled, this, [this](bool checked) {
        if (TGridEntry* entry = getSelectedEntry()) {
            entry->verticalRule = checked;
            preview();
        }
    });
    // Both size spin boxes share one handler through a pointer to a TGridEntry member. A value
    // below 1 is stored as 1, and the item text is refreshed because it shows the size.
    auto sizeHandler = [this](int32_t TGridEntry::*field) {
        return [this, field](int value) {
            if (TGridEntry* entry = getSelectedEntry()) {
                entry->*field = std::max(1, value);
                updateItemText();
                preview();
            }
        };
    };
    connect(spinEditBoxGridWidth, &QSpinBox::valueChanged, this, sizeHandler(&TGridEntry::boxWidth));
    connect(spinEditBoxGridHeight, &QSpinBox::valueChanged, this, sizeHandler(&TGridEntry::boxHeight));
    // Negative values are ignored; 0, shown as "-", is stored as it is. Unlike the size handlers,
    // this one does not refresh the item text.
    auto zoomHandler = [this](int32_t TGridEntry::*field) {
        return [this, field](int value) {
            TGridEntry* entry = getSelectedEntry();
            if (entry == nullptr || value < 0) return;
            entry->*field = value;
            preview();
        };
    };
    connect(spinEditZoomLimitStart, &QSpinBox::valueChanged, this, zoomHandler(&TGridEntry::zoomStartLimit));
    connect(spinEditZoomLimitEnd, &QSpinBox::valueChanged, this, zoomHandler(&TGridEntry::zoomEndLimit));
}

// Null until FormShow has taken a project, and whenever that project has no grid settings; every
// handler checks for this before touching entries.
TGridSettings* TDlgDrawingGridSettings::grids() const {
    return FProject != nullptr ? FProject->gridSettings.get() : nullptr;
}

// The current row counts only when it is within kMaxGridCount, the list's row count and the entry
// vector all at once. Otherwise the result is null, and callers treat null as "no entry selected".
TGridEntry* TDlgDrawingGridSettings::getSelectedEntry() const {
    const TGridSettings* settings = grids();
    if (settings == nullptr) return nullptr;
    const int32_t index = CheckListBoxLayers->currentRow();
    if (index < 0 || index >= TGridSettings::kMaxGridCount || index >= CheckListBoxLayers->count() ||
        index >= int32_t(settings->grids.size()))
        return nullptr;
    return settings->grids[size_t(index)].get();
}

// --- Showing and closing ---

void TDlgDrawingGridSettings::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // Only the first non-spontaneous show of each opening runs FormShow. Window-system shows, such
    // as a restore from minimised, keep the edits made so far.
    if (event->spontaneous() || FShown) return;
    FShown = true;
    FormShow();
    // A move to a screen of another resolution draws both pictures again.
    if (QWindow* window = windowHandle(); window && !FScreenHooked) {
        // done resets FShown on every close but leaves FScreenHooked set, so reopening the dialog
        // does not add a second screenChanged connection.
        FScreenHooked = true;
        connect(window, &QWindow::screenChanged, this, [this](QScreen*) {
            imagePreview->clear();
            imagePattern->clear();
            preview();
            drawPatternImage();
        });
    }
}

void TDlgDrawingGridSettings::FormShow() {
    // The project is looked up again on each opening. The backup copies its grids before any edit,
    // so that done can put them back.
    FProject = getCurrentProject();
    const TPoint position = getDefaultPosition();
    move(position.x, position.y);
    gridSettingsBackup = std::make_unique<TGridSettings>();
    if (grids() != nullptr) gridSettingsBackup->assign(*grids());
    // rebuildList leaves no row current and selectItem changes the row silently, so
    // showSelectedEntry has to be called explicitly afterwards.
    rebuildList();
    // The first entry is shown at once, so that its settings can be edited
    // without a click into the list first.
    selectItem(CheckListBoxLayers->count() > 0 ? 0 : -1);
    showSelectedEntry();
    preview();
    CheckListBoxLayers->setFocus();
}

void TDlgDrawingGridSettings::done(int result) {
    // The grids go back once, whichever way the dialog is left without OK.
    if (FShown && result != mrOk && grids() != nullptr && gridSettingsBackup) {
        grids()->assign(*gridSettingsBackup);
        if (TDrawingFramework* framework = getDrawingFramework())
            framework->updateViews(TViewUpdateMode::vumOverlaysOnly);
    }
    // Clearing FShown makes the next opening run FormShow again. It also stops a second done from
    // restoring the backup once more.
    FShown = false;
    TBaseForm::done(result);
}

void TDlgDrawingGridSettings::keyPressEvent(QKeyEvent* event) {
    if (clickOnEnter(event, OkBtn)) return;
    TBaseForm::keyPressEvent(event);
}

bool TDlgDrawingGridSettings::eventFilter(QObject* watched, QEvent* event) {
    if (watched == GridColorShape && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        GridColorShapeMouseDown();
        // Returning true consumes the press, so the base form never sees it.
        return true;
    }
    if (event->type() == QEvent::FocusIn) {
        // Only the user's entering counts, not focus moved by the program.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason ||
            reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
            switchToBoxGrid();
    }
    // Focus events go on to the base form even after the entry was switched to a box grid.
    return TBaseForm::eventFilter(watched, event);
}

// --- The list ---

void TDlgDrawingGridSettings::rebuildList() {
    // FRebuilding silences the row and check handlers while items are added; otherwise setting
    // each check state would reach the entries.
    FRebuilding = true;
    CheckListBoxLayers->clear();
    if (const TGridSettings* settings = grids())
        for (const auto& entry : settings->grids) {
            auto* item = new QListWidgetItem(toQ(TDrawingGridSettingsEditing::getItemText(*entry)));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(entry->enabled ? Qt::Checked : Qt::Unchecked);
            CheckListBoxLayers->addItem(item);
        }
    // No row is left current; each caller picks the row afterwards through selectItem.
    CheckListBoxLayers->setCurrentRow(-1);
    FRebuilding = false;
}

// Sets the current row without running the row-change handler, so callers must call
// showSelectedEntry themselves. An index of -1 clears the selection.
void TDlgDrawingGridSettings::selectItem(int32_t index) {
    FRebuilding = true;
    CheckListBoxLayers->setCurrentRow(index);
    FRebuilding = false;
}

void TDlgDrawingGridSettings::updateItemText() {
    // Returns early while a row change is loading the selected entry into the controls.
    if (skipCheckBoxUpdate) return;
    const TGridEntry* entry = getSelectedEntry();
    QListWidgetItem* item = CheckListBoxLayers->currentItem();
    if (entry == nullptr || item == nullptr) return;
    // setText emits itemChanged; FRebuilding keeps that signal from reaching the check handler.
    FRebuilding = true;
    item->setText(toQ(TDrawingGridSettingsEditing::getItemText(*entry)));
    FRebuilding = false;
}

// The entry controls are enabled only when getSelectedEntry finds an entry. They are filled
// through the Silently setters so their handlers do not write the values back. Without an entry,
// the swatch turns light grey (240, 240, 240).
void TDlgDrawingGridSettings::showSelectedEntry() {
    const TGridEntry* entry = getSelectedEntry();
    const bool selected = entry != nullptr;
    for (QWidget* control : std::initializer_list<QWidget*>{
             radioBoxGrid, radioPatternGrid, checkBoxHorizontalRule, checkBoxVerticalRule,
             spinEditBoxGridWidth, spinEditBoxGridHeight, btnUseBrushSizeRules, btnGetPattern,
             spinEditZoomLimitStart, spinEditZoomLimitEnd})
        control->setEnabled(selected);
    GridColorShape->setEnabled(selected);
    if (selected) {
        // Any mode other than pattern is shown as a box grid.
        setRadioButtonCheckedSilently(radioBoxGrid, entry->mode != TGridEntryMode::grPattern);
        setRadioButtonCheckedSilently(radioPatternGrid, entry->mode == TGridEntryMode::grPattern);
        setCheckBoxCheckedSilently(checkBoxHorizontalRule, entry->horizontalRule);
        setCheckBoxCheckedSilently(checkBoxVerticalRule, entry->verticalRule);
        setSpinEditValueSilently(spinEditBoxGridWidth, entry->boxWidth);
        setSpinEditValueSilently(spinEditBoxGridHeight, entry->boxHeight);
        setSpinEditValueSilently(spinEditZoomLimitStart, entry->zoomStartLimit);
        setSpinEditValueSilently(spinEditZoomLimitEnd, entry->zoomEndLimit);
        setSwatchColor(GridColorShape, entry->color);
    } else {
        setSwatchColor(GridColorShape, TColorBGR::fromChannels(240, 240, 240));
    }
    drawPatternImage();
}

// For example, a 5 by 3 pattern in the 128 by 128 picture gives cell = min(128/5, 128/3) = 25, so
// 5 columns and 3 rows fill a 125 by 75 area at the top left. A 200 by 10 pattern gives cell 1,
// 128 columns and 10 rows. Indexing by the full patternWidth keeps the cropped rows aligned. Any
// other mode, or a pattern with an invalid size, leaves the picture white.
void TDlgDrawingGridSettings::drawPatternImage() {
    QImage image(imagePattern->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    const TGridEntry* entry = getSelectedEntry();
    if (entry != nullptr && entry->mode == TGridEntryMode::grPattern && entry->hasValidPatternSize()) {
        // A cell is a square of whole pixels, as large as lets the pattern
        // fit; a pattern larger than the picture shows its top-left part.
        const int32_t cell = std::max(1, std::min(int32_t(image.width()) / entry->patternWidth,
                                                  int32_t(image.height()) / entry->patternHeight));
        const int32_t columns = std::min(entry->patternWidth, int32_t(image.width()) / cell);
        const int32_t rows = std::min(entry->patternHeight, int32_t(image.height()) / cell);
        QPainter painter(&image);
        for (int32_t row = 0; row < rows; ++row)
            for (int32_t column = 0; column < columns; ++column)
                painter.fillRect(
                    column * cell, row * cell, cell, cell,
                    paletteColor(FProject, entry->pattern[size_t(row * entry->patternWidth + column)]));
    }
    imagePattern->setPixmap(QPixmap::fromImage(image));
}

void TDlgDrawingGridSettings::preview() {
    // Without a project or grid settings nothing is rendered, and the label keeps its previous
    // picture.
    if (FProject == nullptr || !FProject->gridSettings) return;
    // Renders every grid entry of the project at the preview label's size into the screen bitmap.
    TDrawingGridSettingsEditing::renderPreview(*screenBitmap, *FProject, imagePreview->width(),
                                               imagePreview->height());
    // The backdrop is shown as it is: the preview ignores the alpha channel.
    const QImage image(reinterpret_cast<const uchar*>(screenBitmap->getRow(0)), screenBitmap->getWidth(),
                       screenBitmap->getHeight(), screenBitmap->getWidth() * 4, QImage::Format_RGB32);
    // The QImage only wraps the bitmap's memory, using row 0 as the start and four bytes per pixel
    // as the stride. The copy detaches it, so the next render cannot change the picture already
    // shown. The overlays are then redrawn so the open views follow each edit.
    imagePreview->setPixmap(QPixmap::fromImage(image.copy()));
    if (TDrawingFramework* framework = getDrawingFramework())
        framework->updateViews(TViewUpdateMode::vumOverlaysOnly);
}

// Called when the user enters a rule or size control. A pattern entry becomes a box entry, its
// radio button is set without firing the mode handler, and the pattern picture turns white.
void TDlgDrawingGridSettings::switchToBoxGrid() {
    TGridEntry* entry = getSelectedEntry();
    if (entry == nullptr || entry->mode == TGridEntryMode::grBox) return;
    entry->mode = TGridEntryMode::grBox;
    setRadioButtonCheckedSilently(radioBoxGrid, true);
    updateItemText();
    drawPatternImage();
    preview();
}

// --- The controls ---

void TDlgDrawingGridSettings::GridColorShapeMouseDown() {
    TGridEntry* entry = getSelectedEntry();
    if (entry == nullptr) return;
    // Whatever editColor returns replaces the entry's colour; the swatch and the item text follow.
    entry->color = editColor(entry->color, "colorEdit.picks.rulers", this);
    setSwatchColor(GridColorShape, entry->color);
    updateItemText();
    preview();
}

void TDlgDrawingGridSettings::btnAddClick() {
    TGridSettings* settings = grids();
    // When addEntry refuses, nothing changes. Otherwise the list is rebuilt and its first row is
    // selected and shown.
    if (settings == nullptr || !TDrawingGridSettingsEditing::addEntry(*settings)) return;
    rebuildList();
    selectItem(0);
    showSelectedEntry();
    preview();
}

void TDlgDrawingGridSettings::btnDeleteClick() {
    TGridSettings* settings = grids();
    if (settings == nullptr || getSelectedEntry() == nullptr) return;
    // deleteEntry returns the row to select next; a negative result leaves the list, the selection
    // and the preview as they were.
    const int32_t next =
        TDrawingGridSettingsEditing::deleteEntry(*settings, CheckListBoxLayers->currentRow());
    if (next < 0) return;
    rebuildList();
    selectItem(next);
    showSelectedEntry();
    preview();
}

void TDlgDrawingGridSettings::btnUpClick() {
    TGridSettings* settings = grids();
    const int32_t index = CheckListBoxLayers->currentRow();
    if (settings == nullptr || getSelectedEntry() == nullptr ||
        !TDrawingGridSettingsEditing::moveEntry(*settings, index, -1))
        return;
    // The list is rebuilt only after a successful move, and the selection follows the entry to
    // index - 1.
    rebuildList();
    selectItem(index - 1);
    showSelectedEntry();
    preview();
}

void TDlgDrawingGridSettings::BtnDownClick() {
    TGridSettings* settings = grids();
    const int32_t index = CheckListBoxLayers->currentRow();
    if (settings == nullptr || getSelectedEntry() == nullptr ||
        !TDrawingGridSettingsEditing::moveEntry(*settings, index, 1))
        return;
    // The selection follows the moved entry to index + 1.
    rebuildList();
    selectItem(index + 1);
    showSelectedEntry();
    preview();
}

void TDlgDrawingGridSettings::btnUseBrushSizeRulesClick() {
    TGridEntry* entry = getSelectedEntry();
    const TBitmapBrush* brush = getCurrentBrush();
    if (entry == nullptr || brush == nullptr) return;
    // setValue clamps the brush size into 1..16384, so the values read back below are the clamped
    // ones.
    spinEditBoxGridWidth->setValue(brush->getWidth());
    spinEditBoxGridHeight->setValue(brush->getHeight());
    // An unchanged value fires no handler; the entry takes the size anyway.
    entry->boxWidth = std::max(1, spinEditBoxGridWidth->value());
    entry->boxHeight = std::max(1, spinEditBoxGridHeight->value());
    // The mode is set directly and the radio button is set silently, so the mode handler does not
    // run a second preview.
    entry->mode = TGridEntryMode::grBox;
    setRadioButtonCheckedSilently(radioBoxGrid, true);
    updateItemText();
    drawPatternImage();
    preview();
}

void TDlgDrawingGridSettings::btnGetPatternClick() {
    TGridEntry* entry = getSelectedEntry();
    TBitmapBrush* brush = getCurrentBrush();
    if (entry == nullptr || brush == nullptr) return;
    // The brush size is recorded before takePatternFromBrush, so that a trim it makes can be
    // detected.
    const TPoint brushSize = brush->getSizeAsPoint();
    const bool taken = TDrawingGridSettingsEditing::takePatternFromBrush(*entry, *brush);
    // Trimming may have made the brush smaller: its displays follow.
    if (!(brush->getSizeAsPoint() == brushSize))
        if (TAppEventQueue* queue = getAppEventQueue())
            queue->process(std::make_unique<TBrushModificationEvent>(brush, false));
    // The brush event above is sent even when the pattern is refused, because the brush may
    // already have been trimmed by then.
    if (!taken) {
        showMessagePopup(getText("STRING_CONST.drawGrid.pattern.tooLarge"), TMsgDlgType::mtWarning,
                         {TMsgDlgBtn::mbOK});
        return;
    }
    setRadioButtonCheckedSilently(radioPatternGrid, true);
    // grids() is not null here because an entry was found. The line definitions are recalculated
    // for the new pattern before the entry and the preview are shown.
    calculateGridLineDefinitions(*grids());
    showSelectedEntry();
    updateItemText();
    preview();
}

// Writes the grids under "Preferences" in the settings store and flushes the file; the project's
// own grids stay as they are.
void TDlgDrawingGridSettings::btnSaveAsDefaultClick() {
    const TGridSettings* settings = grids();
    if (settings == nullptr) return;
    TRegistryIniFile ini(getSettingsRegistryKey());
    TPropertyContainerFacade container(ini);
    writeGridSettings(container, "Preferences", *settings);
    ini.updateFile();
}

// OK keeps the edited grids. If the checkbox is on, they are first handed to propagate; then grids
// without enabled entries are switched off and the overlays redrawn. mrOk makes done skip the
// restore.
void TDlgDrawingGridSettings::OkBtnClick() {
    if (TGridSettings* settings = grids()) {
        if (CheckBoxUseAsGlobalDefault->isChecked())
            if (const TProjectManager* manager = getProjectManager()) {
                std::vector<TProject*> projects;
                // Collects every project the manager holds, the current one included; propagate
                // receives FProject separately as the source.
                for (int32_t i = 0; i < manager->getCount(); ++i)
                    projects.push_back(manager->getProject(i));
                TDrawingGridSettingsEditing::propagate(*settings, FProject, projects);
            }
        TDrawingGridSettingsEditing::switchOffWithoutEnabledEntries(*settings);
        if (TDrawingFramework* framework = getDrawingFramework())
            framework->updateViews(TViewUpdateMode::vumOverlaysOnly);
    }
    setModalResult(mrOk);
}

} // namespace qv
