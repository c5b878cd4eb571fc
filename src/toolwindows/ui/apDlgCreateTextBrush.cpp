/*
 * Runs the modal dialog that gathers text, its alignment and a font (a system font or a bitmap
 * font) for a text brush. The constructor builds and wires the widgets, then restores stored
 * choices; each showing rebuilds the bitmap font list from open font projects and the font manager
 * and resets per-use state. Bitmap font previews are drawn into the owned FPreviewBitmap by
 * updatePreview and painted through the event filter on PaintBoxPreview, with typing debounced by
 * a 200 ms single-shot timer. okClicked rejects blank text, records selectedBitmapFont and
 * remapBrushColors and closes with mrOk; getTextLines, getTextAlignment and getTextFontSpec return
 * the rest.
 */
#include "toolwindows/ui/apDlgCreateTextBrush.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "core/apColorTypes.h"
#include "core/apLogging.h"
#include "document/project/prProject.h"
#include "events/ui/apAppEventQueue.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "projectfile/prProjectManager.h"
#include "tools/framework/foFontManager.h"

namespace qv {

namespace createTextBrushDetail {

// Offset in pixels at which renderText starts the preview text.
constexpr int32_t kPreviewPadding = 4;
// Edge in pixels of one square of the checkerboard drawn behind a transparent preview.
constexpr int32_t kCheckerSize = 8;
// Smallest point size the memo displays while "Show small sizes larger" is checked; the real size
// in the spin box is not changed.
constexpr int32_t kMinPreviewFontSize = 10;

// Unpacks a preset colour stored with red in the low byte, green in the next and blue in the third
// into an opaque pixel; the top byte is ignored. Example: 0x00FF0000 gives red 0, green 0, blue
// 255.
TPixelARGB presetColor(int32_t bgr) {
    const uint32_t value = uint32_t(bgr);
    return TPixelARGB::fromChannels(255, int32_t(value & 0xFFu), int32_t((value >> 8) & 0xFFu),
                                    int32_t((value >> 16) & 0xFFu));
}

// A checkable tool button; checkable buttons added to an exclusive QButtonGroup act as one choice.
QToolButton* toggleButton(QWidget* parent, const char* name, const QString& text, const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setToolTip(hint);
    button->setCheckable(true);
    button->setMinimumWidth(28);
    return button;
}

// The range is set before the value, so a value outside it is clamped by QSpinBox.
QSpinBox* spinEdit(QWidget* parent, const char* name, int minimum, int maximum, int value) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    return spin;
}

} // namespace createTextBrushDetail

using namespace createTextBrushDetail;

// Builds every widget and layout, connects the handlers, then sizes the form and restores the
// stored choices; order matters because the restore triggers the handlers connected above.
TDlgCreateTextBrush::TDlgCreateTextBrush(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FPreviewBitmap(std::make_unique<TBaseBitmap>()) {
    setObjectName(QStringLiteral("DlgCreateTextBrush"));
    setWindowTitle(QStringLiteral("Create Text Brush"));
    setModal(true);

    // The text and its alignment.
    btnLeftAligned =
        toggleButton(this, "btnLeftAligned", QStringLiteral("Left"), QStringLiteral("Align left"));
    btnCenter = toggleButton(this, "btnCenter", QStringLiteral("Center"), QStringLiteral("Center the lines"));
    btnRightAligned =
        toggleButton(this, "btnRightAligned", QStringLiteral("Right"), QStringLiteral("Align right"));
    // Button ids are the TAlignment values, so getTextAlignment can turn checkedId straight back
    // into an alignment.
    FAlignmentGroup = new QButtonGroup(this);
    FAlignmentGroup->setExclusive(true);
    FAlignmentGroup->addButton(btnLeftAligned, int(TAlignment::taLeftJustify));
    FAlignmentGroup->addButton(btnCenter, int(TAlignment::taCenter));
    FAlignmentGroup->addButton(btnRightAligned, int(TAlignment::taRightJustify));
    // Checking one button at start means checkedId is not -1 before the stored choice is loaded.
    btnLeftAligned->setChecked(true);
    btnClearText = new QPushButton(QStringLiteral("Clear Text"), this);
    btnClearText->setObjectName(QStringLiteral("btnClearText"));
    memoInputText = new QTextEdit(this);
    memoInputText->setObjectName(QStringLiteral("memoInputText"));
    // Plain text with no wrapping keeps each typed line one line, matching getTextLines, which
    // splits only on newlines.
    memoInputText->setAcceptRichText(false);
    memoInputText->setLineWrapMode(QTextEdit::NoWrap);
    memoInputText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoInputText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // System font.
    auto* systemGroup = new QGroupBox(this);
    radioButtonSystemFont = new QRadioButton(QStringLiteral("System font"), systemGroup);
    radioButtonSystemFont->setObjectName(QStringLiteral("radioButtonSystemFont"));
    radioButtonSystemFont->setChecked(true);
    comboBoxTrueTypeFonts = new QFontComboBox(systemGroup);
    comboBoxTrueTypeFonts->setObjectName(QStringLiteral("comboBoxTrueTypeFonts"));
    comboBoxTrueTypeFonts->setEditable(false);
    // Point sizes 4 to 300, start 8; selectFontByDialog clamps to the same range.
    spinEditFontSize = spinEdit(systemGroup, "spinEditFontSize", 4, 300, 8);
    btnBold = toggleButton(systemGroup, "btnBold", QStringLiteral("B"), QStringLiteral("Bold"));
    btnItalic = toggleButton(systemGroup, "btnItalic", QStringLiteral("I"), QStringLiteral("Italic"));
    btnUnderlined =
        toggleButton(systemGroup, "btnUnderlined", QStringLiteral("U"), QStringLiteral("Underlined"));
    btnSelectFontByDialog = new QPushButton(QStringLiteral("Font..."), systemGroup);
    btnSelectFontByDialog->setObjectName(QStringLiteral("btnSelectFontByDialog"));
    checkBoxLimitPreviewFontSize = new QCheckBox(QStringLiteral("Show small sizes larger"), systemGroup);
    checkBoxLimitPreviewFontSize->setObjectName(QStringLiteral("checkBoxLimitPreviewFontSize"));
    checkBoxLimitPreviewFontSize->setToolTip(QStringLiteral("Show the text at least 10 points large"));
    auto* systemLayout = new QGridLayout(systemGroup);
    systemLayout->addWidget(radioButtonSystemFont, 0, 0, 1, 2);
    systemLayout->addWidget(new QLabel(QStringLiteral("Font:"), systemGroup), 1, 0);
    systemLayout->addWidget(comboBoxTrueTypeFonts, 1, 1, 1, 4);
    systemLayout->addWidget(new QLabel(QStringLiteral("Size:"), systemGroup), 2, 0);
    systemLayout->addWidget(spinEditFontSize, 2, 1);
    auto* styles = new QHBoxLayout();
    styles->addWidget(btnBold);
    styles->addWidget(btnItalic);
    styles->addWidget(btnUnderlined);
    styles->addStretch(1);
    styles->addWidget(btnSelectFontByDialog);
    systemLayout->addLayout(styles, 2, 2, 1, 3);
    systemLayout->addWidget(checkBoxLimitPreviewFontSize, 3, 0, 1, 5);

    // Bitmap font.
    auto* bitmapGroup = new QGroupBox(this);
    radioButtonBitmapFont = new QRadioButton(QStringLiteral("Bitmap font"), bitmapGroup);
    radioButtonBitmapFont->setObjectName(QStringLiteral("radioButtonBitmapFont"));
    // The two choices sit in two boxes but are one choice.
    auto* fontKind = new QButtonGroup(this);
    fontKind->addButton(radioButtonSystemFont);
    fontKind->addButton(radioButtonBitmapFont);
    comboBoxBitmapFonts = new QComboBox(bitmapGroup);
    comboBoxBitmapFonts->setObjectName(QStringLiteral("comboBoxBitmapFonts"));
    spinEditBitmapFontSpaceSize = spinEdit(bitmapGroup, "spinEditBitmapFontSpaceSize", 0, 32, 2);
    spinEditBitmapFontLineDistance = spinEdit(bitmapGroup, "spinEditBitmapFontLineDistance", 0, 32, 4);
    btnUseCurrentProjectAsBitmapFont = new QPushButton(QStringLiteral("Use Current Project"), bitmapGroup);
    btnUseCurrentProjectAsBitmapFont->setObjectName(QStringLiteral("btnUseCurrentProjectAsBitmapFont"));
    btnUseCurrentProjectAsBitmapFont->setToolTip(
        QStringLiteral("Turn the current project into a bitmap font and use it"));
    checkBoxTransparentBackground = new QCheckBox(QStringLiteral("Transparent background"), bitmapGroup);
    checkBoxTransparentBackground->setObjectName(QStringLiteral("checkBoxTransparentBackground"));
    checkBoxRemapColors = new QCheckBox(QStringLiteral("Remap colors to the palette"), bitmapGroup);
    checkBoxRemapColors->setObjectName(QStringLiteral("checkBoxRemapColors"));
    auto* bitmapLayout = new QGridLayout(bitmapGroup);
    bitmapLayout->addWidget(radioButtonBitmapFont, 0, 0, 1, 2);
    bitmapLayout->addWidget(new QLabel(QStringLiteral("Font:"), bitmapGroup), 1, 0);
    bitmapLayout->addWidget(comboBoxBitmapFonts, 1, 1, 1, 3);
    bitmapLayout->addWidget(new QLabel(QStringLiteral("Space width:"), bitmapGroup), 2, 0);
    bitmapLayout->addWidget(spinEditBitmapFontSpaceSize, 2, 1);
    bitmapLayout->addWidget(new QLabel(QStringLiteral("Line gap:"), bitmapGroup), 2, 2);
    bitmapLayout->addWidget(spinEditBitmapFontLineDistance, 2, 3);
    bitmapLayout->addWidget(btnUseCurrentProjectAsBitmapFont, 3, 0, 1, 2);
    bitmapLayout->addWidget(checkBoxTransparentBackground, 3, 2, 1, 2);
    bitmapLayout->addWidget(checkBoxRemapColors, 4, 0, 1, 4);

    // The preview of a bitmap font.
    panelBitmapFontPreview = new QWidget(this);
    panelBitmapFontPreview->setObjectName(QStringLiteral("panelBitmapFontPreview"));
    PaintBoxPreview = new QWidget(panelBitmapFontPreview);
    PaintBoxPreview->setObjectName(QStringLiteral("PaintBoxPreview"));
    PaintBoxPreview->setMinimumHeight(120);
    // Paint events of the preview box go to eventFilter, which draws FPreviewBitmap.
    PaintBoxPreview->installEventFilter(this);
    auto* previewLayout = new QVBoxLayout(panelBitmapFontPreview);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->addWidget(PaintBoxPreview);
    // Single shot and restarted on each text change, so a burst of typing yields one preview
    // redraw 200 ms after the last keystroke.
    previewTimer = new QTimer(this);
    previewTimer->setObjectName(QStringLiteral("previewTimer"));
    previewTimer->setInterval(200);
    previewTimer->setSingleShot(true);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* textBar = new QHBoxLayout();
    textBar->addWidget(btnLeftAligned);
    textBar->addWidget(btnCenter);
    textBar->addWidget(btnRightAligned);
    textBar->addStretch(1);
    textBar->addWidget(btnClearText);
    auto* fonts = new QHBoxLayout();
    fonts->addWidget(systemGroup, 1);
    fonts->addWidget(bitmapGroup, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* root = new QVBoxLayout(this);
    root->addLayout(textBar);
    root->addWidget(memoInputText, 2);
    root->addLayout(fonts);
    root->addWidget(panelBitmapFontPreview, 1);
    root->addLayout(buttons);

    // The memo's font starts as the family chosen in the list.
    QFont memoFont = memoInputText->font();
    const int familyIndex = comboBoxTrueTypeFonts->findText(memoFont.family());
    if (familyIndex >= 0) comboBoxTrueTypeFonts->setCurrentIndex(familyIndex);
    memoFont.setFamily(comboBoxTrueTypeFonts->currentFont().family());
    memoInputText->setFont(memoFont);

    connect(comboBoxTrueTypeFonts, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
        QFont memoFont = memoInputText->font();
        memoFont.setFamily(font.family());
        memoInputText->setFont(memoFont);
    });
    connect(spinEditFontSize, &QSpinBox::valueChanged, this, [this] { updateMemoFontSize(); });
    connect(checkBoxLimitPreviewFontSize, &QCheckBox::toggled, this, [this] { updateMemoFontSize(); });
    for (QToolButton* button : {btnBold, btnItalic, btnUnderlined})
        connect(button, &QToolButton::toggled, this, [this] { applyStyleButtons(); });
    connect(btnSelectFontByDialog, &QPushButton::clicked, this, [this] { selectFontByDialog(); });
    connect(radioButtonSystemFont, &QRadioButton::clicked, this, [this] { updateControlStates(); });
    connect(radioButtonBitmapFont, &QRadioButton::clicked, this, [this] {
        updateControlStates();
        updatePreview();
    });
    // fillBitmapFontList blocks this signal while refilling and calls bitmapFontChosen once
    // itself.
    connect(comboBoxBitmapFonts, &QComboBox::currentIndexChanged, this, [this] { bitmapFontChosen(); });
    for (QSpinBox* spin : {spinEditBitmapFontSpaceSize, spinEditBitmapFontLineDistance}) {
        connect(spin, &QSpinBox::valueChanged, this, [this] { updatePreview(); });
        // Changing a value only redraws; finishing an edit also stores the values as the preset of
        // the selected font's name.
        connect(spin, &QSpinBox::editingFinished, this, [this] { storeBitmapFontPreset(); });
    }
    connect(checkBoxTransparentBackground, &QCheckBox::toggled, this, [this] { updatePreview(); });
    connect(FAlignmentGroup, &QButtonGroup::idClicked, this, [this] {
        applyAlignment();
        updatePreview();
    });
    connect(btnClearText, &QPushButton::clicked, this, [this] {
        memoInputText->clear();
        memoInputText->setFocus();
        updatePreview();
    });
    // Restarting the timer rather than redrawing debounces the preview.
    connect(memoInputText, &QTextEdit::textChanged, this, [this] { previewTimer->start(); });
    connect(previewTimer, &QTimer::timeout, this, [this] { updatePreview(); });
    connect(btnUseCurrentProjectAsBitmapFont, &QPushButton::clicked, this,
            [this] { useCurrentProjectAsBitmapFont(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    // After the base setup, the size limits and initial size are applied before the alignment and
    // memo size, which the stored choices may then override.
    TBaseForm::FormCreate();
    setSizeConstraints(TSizeConstraints{480, 400, 0, 0});
    resize(761, 545);
    applyAlignment();
    updateMemoFontSize();
    // The stored choices come back with their handlers, as a user's would.
    loadFromRegistry("");
    // Run after the restore so the enabled controls and the preview panel match the restored font
    // kind.
    updateControlStates();
}

TDlgCreateTextBrush::~TDlgCreateTextBrush() = default;

// Empty lines are kept: "a\n\nb" gives three lines, a trailing newline gives a last empty line,
// and an empty memo gives one empty line.
std::vector<std::string> TDlgCreateTextBrush::getTextLines() const {
    std::vector<std::string> lines;
    for (const QString& line : memoInputText->toPlainText().split(QLatin1Char('\n')))
        lines.push_back(line.toStdString());
    return lines;
}

// -1 means no button is checked; left alignment is used then.
TAlignment TDlgCreateTextBrush::getTextAlignment() const {
    const int id = FAlignmentGroup->checkedId();
    return id < 0 ? TAlignment::taLeftJustify : TAlignment(id);
}

// Family and styles come from the memo's font, but the size comes from the spin box, because the
// memo may show a raised size. Example: spin 6 with the limit checked shows 10 points in the memo,
// yet the spec holds 6. strikeOut can only be set through the font dialog.
TTextFontSpec TDlgCreateTextBrush::getTextFontSpec() const {
    TTextFontSpec fontSpec;
    const QFont font = memoInputText->font();
    fontSpec.family = font.family().toStdString();
    fontSpec.pointSize = spinEditFontSize->value();
    fontSpec.bold = font.bold();
    fontSpec.italic = font.italic();
    fontSpec.underline = font.underline();
    fontSpec.strikeOut = font.strikeOut();
    return fontSpec;
}

// Out-of-range indexes, including -1 for an empty combo, give nullptr rather than failing.
TBitmapFont* TDlgCreateTextBrush::getListedFont(int32_t index) const {
    if (index < 0 || index >= int32_t(FListedFonts.size())) return nullptr;
    return FListedFonts[size_t(index)];
}

// Rebuilds the bitmap font list: font projects first, in project manager order, then the font
// manager's fonts. The previously selected font is found by pointer before the list is cleared and
// selected again if still present; otherwise the first entry, or -1 when empty. Font files are
// read on first use.
void TDlgCreateTextBrush::fillBitmapFontList() {
    TFontManager* manager = getFontManager();
    if (manager != nullptr && !manager->areFontsLoaded()) manager->readFontFiles();
    TBitmapFont* remembered = getListedFont(comboBoxBitmapFonts->currentIndex());

    std::vector<TBitmapFont*> fonts;
    QStringList names;
    if (const TProjectManager* projects = getProjectManager()) {
        for (int32_t i = 0; i < projects->getCount(); ++i) {
            TProject* project = projects->getProject(i);
            TBitmapFont* font = project != nullptr ? project->getBitmapFont() : nullptr;
            // Only projects marked as font projects that own a bitmap font and have a selected
            // indexed colour frame are listed.
            if (font == nullptr || !project->isFontProject()) continue;
            const TFrame* color = project->getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
            if (color == nullptr) continue;
            // The alpha plane is passed only when the project uses alpha; otherwise setData gets
            // nullptr.
            const TFrame* alpha = project->isAlphaEnabled()
                                      ? project->getSelectedFramePlane(TFrameContainerType::fctAlpha)
                                      : nullptr;
            // The project is cut afresh, so the list shows what it holds now.
            if (!font->setData(*color, alpha)) continue;
            // The project's short label becomes the font name, and that name is the key under
            // which presets are read and written.
            font->setName(project->getFilenameShortLabel(TFileNameLabelMode::fnlmProjectOnly));
            fonts.push_back(font);
            names << QString::fromStdString(font->getName());
        }
    }
    if (manager != nullptr)
        for (int32_t i = 0; i < manager->getFontCount(); ++i) {
            fonts.push_back(manager->getFont(i));
            names << QString::fromStdString(manager->getFont(i)->getName());
        }

    {
        // Blocking signals keeps clear, addItems and setCurrentIndex from calling bitmapFontChosen
        // while FListedFonts and the items do not yet match.
        const QSignalBlocker blocker(comboBoxBitmapFonts);
        comboBoxBitmapFonts->clear();
        comboBoxBitmapFonts->addItems(names);
        FListedFonts = fonts;
        // If the remembered pointer appears more than once, the last match wins.
        int index = fonts.empty() ? -1 : 0;
        for (size_t i = 0; i < fonts.size(); ++i)
            if (fonts[i] == remembered) index = int(i);
        comboBoxBitmapFonts->setCurrentIndex(index);
    }
    // With no fonts the bitmap choice is disabled and the system font is checked instead;
    // setChecked does not emit clicked, so updateControlStates is called by showEvent afterwards.
    radioButtonBitmapFont->setEnabled(!fonts.empty());
    if (fonts.empty() && radioButtonBitmapFont->isChecked()) radioButtonSystemFont->setChecked(true);
    const TProject* current = getCurrentProject();
    // Converting is offered only when a current project exists and is not already a font project.
    btnUseCurrentProjectAsBitmapFont->setEnabled(current != nullptr && !current->isFontProject());
    bitmapFontChosen();
}

// Enables the system font controls or the bitmap font controls by the checked radio button; the
// bitmap side also needs its radio button enabled. The preview panel is shown only for a bitmap
// font.
void TDlgCreateTextBrush::updateControlStates() {
    const bool system = radioButtonSystemFont->isChecked();
    const bool bitmap = radioButtonBitmapFont->isChecked() && radioButtonBitmapFont->isEnabled();
    for (QWidget* control : std::initializer_list<QWidget*>{comboBoxTrueTypeFonts, spinEditFontSize, btnBold,
                                                            btnItalic, btnUnderlined, btnSelectFontByDialog})
        control->setEnabled(system);
    for (QWidget* control : std::initializer_list<QWidget*>{comboBoxBitmapFonts, spinEditBitmapFontSpaceSize,
                                                            spinEditBitmapFontLineDistance})
        control->setEnabled(bitmap);
    panelBitmapFontPreview->setVisible(bitmap);
}

// Example: spin 6 with the limit checked shows 10; spin 12 shows 12; unchecked, 6 shows 6.
void TDlgCreateTextBrush::updateMemoFontSize() {
    int size = spinEditFontSize->value();
    if (checkBoxLimitPreviewFontSize->isChecked() && size < kMinPreviewFontSize) size = kMinPreviewFontSize;
    QFont font = memoInputText->font();
    font.setPointSize(size);
    memoInputText->setFont(font);
}

// Redraws the preview only for a checked bitmap font with a listed font. The spin values are
// written into the font object itself before rendering, so the listed font keeps them. The bitmap
// follows the paint box size, at least 1 by 1; if resizing fails the old picture stays.
void TDlgCreateTextBrush::updatePreview() {
    if (!radioButtonBitmapFont->isChecked()) return;
    TBitmapFont* font = getListedFont(comboBoxBitmapFonts->currentIndex());
    if (font == nullptr) return;
    font->setSpaceWidth(spinEditBitmapFontSpaceSize->value());
    font->setLineDistance(spinEditBitmapFontLineDistance->value());
    const int32_t width = std::max(1, PaintBoxPreview->width());
    const int32_t height = std::max(1, PaintBoxPreview->height());
    if (FPreviewBitmap->getWidth() != width || FPreviewBitmap->getHeight() != height)
        if (!FPreviewBitmap->resize(width, height)) return;
    // Checkerboard in 8-pixel squares clipped at the edges; the parity of column plus row picks
    // the colour. Example: width 20 gives squares at x 0, 8 and 16 with widths 8, 8 and 4.
    if (checkBoxTransparentBackground->isChecked()) {
        const TPixelARGB first = presetColor(preferences.transparencyPatternColor1);
        const TPixelARGB second = presetColor(preferences.transparencyPatternColor2);
        for (int32_t y = 0; y < height; y += kCheckerSize)
            for (int32_t x = 0; x < width; x += kCheckerSize)
                FPreviewBitmap->fill(TRectangle::fromValues(x, y, std::min(kCheckerSize, width - x),
                                                            std::min(kCheckerSize, height - y)),
                                     ((x / kCheckerSize + y / kCheckerSize) % 2) == 0 ? first : second);
    } else {
        // Opaque black unless the font has a palette and a transparent colour index from 0 to 255;
        // then that palette entry is the background.
        TPixelARGB background = TPixelARGB::fromChannels(255, 0, 0, 0);
        const TRGBTable8* table = font->getRGBTable();
        const int32_t transparent = font->getTransparentColor();
        if (table != nullptr && transparent >= 0 && transparent < 256) {
            const TRGBTableEntry& entry = (*table)[size_t(transparent)];
            background = TPixelARGB::fromChannels(255, entry.red, entry.green, entry.blue);
        }
        FPreviewBitmap->fill(background);
    }
    TBitmapFontRenderer::renderText(*font, *FPreviewBitmap, kPreviewPadding, getTextLines(),
                                    getTextAlignment());
    // Schedules a repaint; the pixels reach the screen in eventFilter.
    PaintBoxPreview->update();
}

// Paints the preview box by copying each pixel's packed value into an ARGB32 image. Paint events
// of the box are always consumed, so nothing else draws there; an empty bitmap leaves the box
// unpainted.
bool TDlgCreateTextBrush::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PaintBoxPreview && event->type() == QEvent::Paint) {
        QPainter painter(PaintBoxPreview);
        const int32_t width = FPreviewBitmap->getWidth(), height = FPreviewBitmap->getHeight();
        if (width > 0 && height > 0) {
            QImage image(width, height, QImage::Format_ARGB32);
            for (int32_t y = 0; y < height; ++y) {
                auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int32_t x = 0; x < width; ++x) {
                    TPixelARGB pixel;
                    FPreviewBitmap->getPixel(x, y, pixel);
                    row[x] = QRgb(pixel.value);
                }
            }
            painter.drawImage(0, 0, image);
        }
        return true;
    }
    return TBaseForm::eventFilter(watched, event);
}

// Applies the three style buttons to the memo's font, leaving family and size as they are.
void TDlgCreateTextBrush::applyStyleButtons() {
    QFont font = memoInputText->font();
    font.setBold(btnBold->isChecked());
    font.setItalic(btnItalic->isChecked());
    font.setUnderline(btnUnderlined->isChecked());
    memoInputText->setFont(font);
}

// The default text option covers lines typed later; merging the block format over the whole
// document aligns the blocks already there.
void TDlgCreateTextBrush::applyAlignment() {
    Qt::Alignment alignment = Qt::AlignLeft;
    if (getTextAlignment() == TAlignment::taCenter) alignment = Qt::AlignHCenter;
    if (getTextAlignment() == TAlignment::taRightJustify) alignment = Qt::AlignRight;
    // Every line the memo holds, and those typed later.
    QTextOption option = memoInputText->document()->defaultTextOption();
    option.setAlignment(alignment);
    memoInputText->document()->setDefaultTextOption(option);
    QTextCursor all(memoInputText->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(alignment);
    all.mergeBlockFormat(format);
}

// Redraws at once, then loads the stored space width and line gap for the font's name.
// FLoadingPreset keeps storeBitmapFontPreset from writing back values that are only being loaded;
// each setValue that changes a value redraws through valueChanged, and a final redraw follows.
void TDlgCreateTextBrush::bitmapFontChosen() {
    updatePreview();
    const int index = comboBoxBitmapFonts->currentIndex();
    if (index < 0) return;
    const TBitmapFontPreset preset = readBitmapFontPreset(comboBoxBitmapFonts->itemText(index).toStdString());
    FLoadingPreset = true;
    spinEditBitmapFontSpaceSize->setValue(preset.space);
    spinEditBitmapFontLineDistance->setValue(preset.lineGap);
    FLoadingPreset = false;
    updatePreview();
}

// Writes the current space width and line gap under the selected font's name; an empty error
// string means success. A failure is reported once per showing, as showEvent resets
// FPresetErrorShown.
void TDlgCreateTextBrush::storeBitmapFontPreset() {
    const int index = comboBoxBitmapFonts->currentIndex();
    if (index < 0 || FLoadingPreset) return;
    const std::string error = writeBitmapFontPreset(
        comboBoxBitmapFonts->itemText(index).toStdString(),
        TBitmapFontPreset{spinEditBitmapFontSpaceSize->value(), spinEditBitmapFontLineDistance->value()});
    if (error.empty() || FPresetErrorShown) return;
    FPresetErrorShown = true;
    showMessagePopup("The font settings could not be stored:\n" + error, TMsgDlgType::mtError,
                     {TMsgDlgBtn::mbOK});
}

// Opens the system font dialog; on cancel the font stays, but the controls are still synced to it.
// Style buttons are synced with signals blocked, then applyStyleButtons runs once at the end.
void TDlgCreateTextBrush::selectFontByDialog() {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, memoInputText->font(), this);
    if (ok) memoInputText->setFont(chosen);
    memoInputText->setFocus();
    const QFont font = memoInputText->font();
    {
        const QSignalBlocker bold(btnBold), italic(btnItalic), underlined(btnUnderlined);
        btnBold->setChecked(font.bold());
        btnItalic->setChecked(font.italic());
        btnUnderlined->setChecked(font.underline());
    }
    // A font sized in pixels reports a point size of -1 and leaves the spin box unchanged;
    // setValue triggers updateMemoFontSize through valueChanged.
    if (font.pointSize() > 0) spinEditFontSize->setValue(std::clamp(font.pointSize(), 4, 300));
    const int familyIndex = comboBoxTrueTypeFonts->findText(font.family());
    if (familyIndex >= 0) {
        // Blocked so currentFontChanged does not replace the family chosen in the dialog.
        const QSignalBlocker blocker(comboBoxTrueTypeFonts);
        comboBoxTrueTypeFonts->setCurrentIndex(familyIndex);
    }
    // Reapplies the display minimum: a size of 6 chosen in the dialog is shown at 10 when the
    // limit is checked.
    updateMemoFontSize();
    applyStyleButtons();
}

// Marks the current project as a bitmap font with unsaved changes, rebuilds the list and selects
// the project's font; the bitmap radio button is not checked here.
void TDlgCreateTextBrush::useCurrentProjectAsBitmapFont() {
    TProject* project = getCurrentProject();
    if (project == nullptr || project->isFontProject()) return;
    project->projectType = TProjectType::ptBitmapFont;
    project->setUnsavedChanges(true);
    fillBitmapFontList();
    // The project is listed first among the projects: it is the one chosen now.
    for (int32_t i = 0; i < int32_t(FListedFonts.size()); ++i)
        if (FListedFonts[size_t(i)] == project->getBitmapFont()) comboBoxBitmapFonts->setCurrentIndex(i);
}

// Text of spaces or newlines only counts as empty. With the system font chosen, or no font listed,
// selectedBitmapFont is nullptr. The memo's font is reset to the real spin size, dropping the
// display minimum, before the dialog closes.
void TDlgCreateTextBrush::okClicked() {
    if (memoInputText->toPlainText().trimmed().isEmpty()) {
        showMessagePopup(getText("STRING_CONST.dlgCreateTextBrush.error.noTextGiven"), TMsgDlgType::mtError,
                         {TMsgDlgBtn::mbOK});
        return;
    }
    selectedBitmapFont =
        radioButtonBitmapFont->isChecked() ? getListedFont(comboBoxBitmapFonts->currentIndex()) : nullptr;
    remapBrushColors = checkBoxRemapColors->isChecked();
    QFont font = memoInputText->font();
    font.setPointSize(spinEditFontSize->value());
    memoInputText->setFont(font);
    setModalResult(mrOk);
}

// Spontaneous show events, sent by the window system, skip the reset; each show by the program
// resets the error flag and chosen font, repositions the dialog and rebuilds the font list from
// the projects open now.
void TDlgCreateTextBrush::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    if (event->spontaneous()) return;
    FPresetErrorShown = false;
    selectedBitmapFont = nullptr;
    const TPoint position = getDefaultPosition();
    move(position.x, position.y);
    fillBitmapFontList();
    updateControlStates();
    updateMemoFontSize();
    memoInputText->setFocus();
}

// Choices are stored on each hide, whether the dialog closed with OK or Cancel.
void TDlgCreateTextBrush::hideEvent(QHideEvent* event) {
    storeToRegistry("");
    TBaseForm::hideEvent(event);
}

// The redraw waits for the event loop, so it reads the paint box size after the layout has resized
// it.
void TDlgCreateTextBrush::resizeEvent(QResizeEvent* event) {
    TBaseForm::resizeEvent(event);
    QTimer::singleShot(0, this, [this] { updatePreview(); });
}

void TDlgCreateTextBrush::keyPressEvent(QKeyEvent* event) {
    // Enter belongs to the memo (new lines); Ctrl+Enter is OK.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ControlModifier)) {
        okClicked();
        return;
    }
    // Every other key, including plain Enter, goes to the base form.
    TBaseForm::keyPressEvent(event);
}

} // namespace qv
