#include "colourui/ui/apDlgSingleColorEdit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apSpinEditTrackBarDecorator.h"
#include "appframe/ui/apUiUtils.h"
#include "core/apLogging.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "platform/apSettingsStore.h"

namespace qv {

namespace singlecoloredit {

// Side of the square pad in pixels, also the slider width; both are passed to every pad's
// constructor, so the views and the pad bitmaps agree in size.
constexpr int32_t cPadSize = 256;
constexpr int32_t cSliderHeight = 20;
// Milliseconds between a colour change and its report to the listener; because colorChanged never
// restarts a running timer, a drag reports at most once per interval, with the colour current when
// the timer fires.
constexpr int32_t cListenerInterval = 50;
constexpr int32_t cRangeBarHeight = 15;
// Setting strings for the edit-mode page; the array index is the pageControlEditMode tab index,
// used both to read and to write the setting.
const char* const cEditModes[] = {"modeRGB", "modeHSB", "modeHSL", "modeLCh"};
// Setting strings for the pad tab; the array index is the pageControlColorPads tab index and also
// the tab number padOfTab maps to a pad.
const char* const cWheelModes[] = {"modeRGBSquare", "modeRGBWheel", "modeRYBWheel", "modeLChWheel"};
// The model number used throughout this file is the index here: 0 RGB, 1 HSB, 2 HSL, 3 LCh; the
// names prefix widget object names and become the tab titles.
const char* const cModelNames[] = {"RGB", "HSB", "HSL", "LCh"};
// Row is the model, column the channel; the LCh page lists hue, chroma, luminance, which is the
// reverse of the L, C, h order the LCh pad uses, so moveVisiblePad and syncModelEdits swap the
// first and third values.
const char* const cChannelNames[4][3] = {{"Red", "Green", "Blue"},
                                         {"Hue", "Saturation", "Brightness"},
                                         {"Hue", "Saturation", "Lightness"},
                                         {"Hue", "Chroma", "Luminance"}};

// Takes only the three channel fields; a slot converted here is always fully opaque.
QColor toQColor(const TRGBEntry& color) {
    return QColor(color.red, color.green, color.blue);
}

// A plain QFrame draws its Window role only when auto-fill is on, so both are set before update
// schedules the repaint.
void paintPanel(QWidget* panel, const QColor& color) {
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, color);
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
    panel->update();
}

// No bounds check: model must be 0 to 3 and channel 0 to 2, which every caller in this file passes
// from its own loops or captures.
TColorChangeSource channelSource(int32_t model, int32_t channel) {
    static const TColorChangeSource sources[4][3] = {
        {TColorChangeSource::ccsRGBRed, TColorChangeSource::ccsRGBGreen, TColorChangeSource::ccsRGBBlue},
        {TColorChangeSource::ccsHSBHue, TColorChangeSource::ccsHSBSaturation,
         TColorChangeSource::ccsHSBBrightness},
        {TColorChangeSource::ccsHSLHue, TColorChangeSource::ccsHSLSaturation,
         TColorChangeSource::ccsHSLLightness},
        {TColorChangeSource::ccsLChHue, TColorChangeSource::ccsLChChroma,
         TColorChangeSource::ccsLChLuminance}};
    return sources[model][channel];
}

// The model page whose channel caused a change, or -1.
int32_t sourceModel(TColorChangeSource source) {
    // Each test takes a closed range of enum values, so this relies on each model's three sources
    // being consecutive in the enum; sources outside all four ranges, such as ccsNone, ccsColorPad
    // and ccsHexEdit when they lie outside them, give -1.
    const int32_t value = int32_t(source);
    if (value >= int32_t(TColorChangeSource::ccsHSBHue) &&
        value <= int32_t(TColorChangeSource::ccsHSBBrightness))
        return 1;
    if (value >= int32_t(TColorChangeSource::ccsHSLHue) &&
        value <= int32_t(TColorChangeSource::ccsHSLLightness))
        return 2;
    if (value >= int32_t(TColorChangeSource::ccsLChHue) &&
        value <= int32_t(TColorChangeSource::ccsLChLuminance))
        return 3;
    if (value >= int32_t(TColorChangeSource::ccsRGBRed) && value <= int32_t(TColorChangeSource::ccsRGBBlue))
        return 0;
    return -1;
}

// The channel is the offset from the model's first source under the same consecutive layout, e.g.
// ccsHSLLightness gives model 2 and offset 2; a source of no model gives -1 for both.
int32_t sourceChannel(TColorChangeSource source) {
    const int32_t model = sourceModel(source);
    static const TColorChangeSource first[4] = {TColorChangeSource::ccsRGBRed, TColorChangeSource::ccsHSBHue,
                                                TColorChangeSource::ccsHSLHue, TColorChangeSource::ccsLChHue};
    return model < 0 ? -1 : int32_t(source) - int32_t(first[model]);
}

// A spin box that tells a step of its buttons or arrow keys from typing.
class TStepSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    // True only while stepBy runs; QSpinBox emits valueChanged synchronously inside stepBy, so
    // rgbSpinChanged reads this flag to tell a button or arrow-key step from a typed value.
    bool stepping = false;
    void stepBy(int steps) override {
        stepping = true;
        QSpinBox::stepBy(steps);
        stepping = false;
    }
};

} // namespace singlecoloredit

// --- The pad and slider pictures ---

class TColorPadView : public QWidget {
public:
    // Draws either the main pad or the slider of the pad for its tab, asking the dialog for the
    // pad on every paint so the view holds no pad pointer of its own.
    TColorPadView(TDlgSingleColorEdit& dialog, int32_t tab, bool slider, QWidget* parent)
        : QWidget(parent), FDialog(dialog), FTab(tab), FSlider(slider) {
        setFixedSize(singlecoloredit::cPadSize,
                     slider ? singlecoloredit::cSliderHeight : singlecoloredit::cPadSize);
        setCursor(Qt::CrossCursor);
    }

protected:
    // The pad renders into its own bitmap on each paint, then the bitmap is drawn at the origin
    // with a ring marker on top.
    void paintEvent(QPaintEvent*) override {
        TColorPad& pad = FDialog.padOfTab(FTab);
        if (FSlider)
            pad.renderSlider();
        else
            pad.renderMainPad();
        const TColorPadBitmap& bitmap = FSlider ? pad.sliderBitmap() : pad.padBitmap();
        // The QImage wraps the bitmap's pixel buffer without copying, four bytes per pixel with a
        // stride of width times four; it lives only for this paint call, while the bitmap stays
        // owned by the pad.
        const QImage image(reinterpret_cast<const uchar*>(bitmap.pixels.data()), bitmap.width, bitmap.height,
                           bitmap.width * 4, QImage::Format_RGB32);
        QPainter painter(this);
        painter.drawImage(0, 0, image);
        painter.setBrush(Qt::NoBrush);
        // The slider marker sits at the pad's slider position on the view's vertical middle; the
        // pad marker sits at the pad's main position.
        const QPoint at = FSlider ? QPoint(pad.sliderPosition, height() / 2)
                                  : QPoint(pad.mainPadPosition.x, pad.mainPadPosition.y);
        // A black ring of radius four inside a white ring of radius five, so the marker stays
        // visible over both light and dark colours.
        painter.setPen(QPen(Qt::black, 1));
        painter.drawEllipse(QRect(at.x() - 4, at.y() - 4, 9, 9));
        painter.setPen(QPen(Qt::white, 1));
        painter.drawEllipse(QRect(at.x() - 5, at.y() - 5, 11, 11));
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        // Wheels may supply a hue line; drawing it with XOR composition inverts what lies
        // underneath, so it shows on any colour without a fixed pen colour.
        if (!FSlider && pad.getHueLine(x1, y1, x2, y2)) {
            painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 2));
            painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
        }
    }
    // Only the left button acts; a press passes initialClick true, a drag false, so the pad can
    // tell the first click from movement.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        act(event->position().toPoint(), true);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton) act(event->position().toPoint(), false);
    }
    // The history is committed only when the button is released, so a whole drag becomes a single
    // undo step.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) FDialog.commitHistoryState();
    }

private:
    // Slider views pass only the x coordinate; pad views pass the full point and the press flag.
    void act(QPoint at, bool initialClick) {
        if (FSlider)
            FDialog.sliderMouse(FTab, at.x());
        else
            FDialog.padMouse(FTab, at, initialClick);
    }

    // The dialog creates these views as its own descendants, so the reference stays valid for the
    // view's whole life.
    TDlgSingleColorEdit& FDialog;
    int32_t FTab;
    bool FSlider;
};

// A strip one pixel high showing a channel's range, stretched to its height.
class TColorRangeBar : public QWidget {
public:
    // Shows one channel of one model page as a range of colours, with the other two channels held
    // at their current values.
    TColorRangeBar(TDlgSingleColorEdit& dialog, int32_t model, int32_t channel, QWidget* parent)
        : QWidget(parent), FDialog(dialog), FModel(model), FChannel(channel) {
        setFixedHeight(singlecoloredit::cRangeBarHeight);
        setCursor(Qt::CrossCursor);
    }
    // Filled by drawRangeBars with one colour per pixel of the bar's width at drawing time;
    // painting stretches it to the widget, so after a resize it is scaled until the next redraw.
    std::vector<uint32_t> pixels;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Before the first drawRangeBars the buffer is empty and nothing but the background is
        // painted.
        if (pixels.empty()) return;
        // A one-pixel-high image over the buffer, with no copy; drawImage into rect() stretches it
        // to the bar's full height.
        const QImage image(reinterpret_cast<const uchar*>(pixels.data()), int(pixels.size()), 1,
                           int(pixels.size()) * 4, QImage::Format_RGB32);
        painter.drawImage(rect(), image);
    }
    // Press and drag both hand the x position and current width to the dialog, which moves the
    // page's scroll bar; that scroll bar's valueChanged then changes the colour.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            FDialog.rangeBarMouse(FModel, FChannel, event->position().toPoint().x(), width());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton)
            FDialog.rangeBarMouse(FModel, FChannel, event->position().toPoint().x(), width());
    }
    // As with the pads, the history is committed once when the button is released, not on every
    // move.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) FDialog.commitHistoryState();
    }

private:
    TDlgSingleColorEdit& FDialog;
    int32_t FModel;
    int32_t FChannel;
};

// One swatch of the picked colours: a right click stores, a left click picks.
class TPickedColorSwatch : public QFrame {
public:
    // Index selects the entry in the dialog's picked colours; buildForm places swatches in rows of
    // eight at a 24-pixel pitch.
    TPickedColorSwatch(TDlgSingleColorEdit& dialog, int32_t index, QWidget* parent)
        : QFrame(parent), FDialog(dialog), FIndex(index) {
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setFixedSize(20, 20);
    }

protected:
    // Acts only when the button is released inside the swatch, so pressing and then moving off
    // cancels; the button decides between storing and picking.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (rect().contains(event->position().toPoint()))
            FDialog.pickedColorReleased(FIndex, event->button());
    }

private:
    TDlgSingleColorEdit& FDialog;
    int32_t FIndex;
};

// --- TDlgSingleColorEdit ---

TDlgSingleColorEdit::TDlgSingleColorEdit(QWidget* owner, TProject* project,
                                         const std::string& registryIdentifierPicks)
    : TBaseForm(owner), FRegistryIdentifierPicks(registryIdentifierPicks) {
    setObjectName(QStringLiteral("DlgSingleColorEdit"));
    setWindowTitle(tr("Edit colour"));
    // The default probe reads the screen pixel at a global point; it is a replaceable function,
    // and the mouse handlers check it for emptiness before calling it.
    screenColorProbe = [](QPoint at) { return getScreenPixelColor(at); };
    // Having a project selects project mode, in which FormShow shows the palette index labels and
    // setSelectedColorIndex is accepted.
    colorEditMode = project ? TColorEditMode::cemProject : TColorEditMode::cemIndependent;
    // Without a project the depths stay at whatever reset() sets; with one, each depth outside 1
    // to 8 falls back to 8, e.g. redBits 0 or 12 becomes 8 while 5 stays 5.
    FChannelBits.reset();
    if (project) {
        const TChannelBitDepthSettings& bits = project->getProjectSettings().getChannels();
        FChannelBits.redBits = bits.redBits >= 1 && bits.redBits <= 8 ? bits.redBits : 8;
        FChannelBits.greenBits = bits.greenBits >= 1 && bits.greenBits <= 8 ? bits.greenBits : 8;
        FChannelBits.blueBits = bits.blueBits >= 1 && bits.blueBits <= 8 ? bits.blueBits : 8;
    }
    // Editing starts on the main slot; FColorSlotToEdit always points at one of the three slot
    // members.
    FColorSlotToEdit = &FMainColorSlot;
    // Baseline for colorChanged's test of whether the range bars need drawing again.
    FLatestRenderSlotState = currentSlotStates();
    // The colour each wheel pad uses as its background; FormShow resolves it again and passes it
    // to the wheels before every first show.
    const TColorBGR background(resolveSystemColor(0xFF00000Fu));
    FSquareColorPad =
        std::make_unique<TColorPadSquare>(singlecoloredit::cPadSize, singlecoloredit::cSliderHeight);
    FRGBWheelColorPad = std::make_unique<TColorPadRGBWheel>(singlecoloredit::cPadSize,
                                                            singlecoloredit::cSliderHeight, background);
    FRYBWheelColorPad = std::make_unique<TColorPadRYBWheel>(singlecoloredit::cPadSize,
                                                            singlecoloredit::cSliderHeight, background);
    FLChWheelColorPad = std::make_unique<TColorPadCieLChWheel>(singlecoloredit::cPadSize,
                                                               singlecoloredit::cSliderHeight, background);
    // Order matters: buildForm creates the widgets that FormCreate and loadSettings write into,
    // and refreshPickedColors paints the swatches only after loadSettings has loaded the picked
    // colours.
    buildForm();
    FormCreate();
    loadSettings();
    refreshPickedColors();
}

// Ending screen picking releases the mouse grab and restores the override cursor, which would
// otherwise outlive the dialog; the track bars attached in buildForm are detached from their spin
// boxes.
TDlgSingleColorEdit::~TDlgSingleColorEdit() {
    if (FScreenColorPickModeActive) endScreenColorPicking();
    for (QSpinBox* spin :
         {spinEditDarkShadeColorOpacity, spinEditLightShadeColorOpacity, spinEditNumShadeSteps})
        detachSpinEditTrackBar(spin);
}

// Tab indices 1 to 3 map to the three wheels; every other value, including -1 when no tab is
// current, gives the square pad.
TColorPad& TDlgSingleColorEdit::padOfTab(int32_t tab) const {
    switch (tab) {
    case 1:
        return *FRGBWheelColorPad;
    case 2:
        return *FRYBWheelColorPad;
    case 3:
        return *FLChWheelColorPad;
    default:
        return *FSquareColorPad;
    }
}

void TDlgSingleColorEdit::buildForm() {
    auto* top = new QVBoxLayout(this);
    auto* panelColorEdits = new QWidget(this);
    panelColorEdits->setObjectName(QStringLiteral("panelColorEdits"));
    auto* editsLayout = new QHBoxLayout(panelColorEdits);
    editsLayout->setContentsMargins(0, 0, 0, 0);
    top->addWidget(panelColorEdits);

    pageControlColorPads = new QTabWidget(panelColorEdits);
    pageControlColorPads->setObjectName(QStringLiteral("pageControlColorPads"));
    pageControlColorPads->setTabPosition(QTabWidget::South);
    const char* const padTabs[] = {"tabSheetSquareColorPad", "tabSheetRGBWheelColorPad",
                                   "tabSheetRYBWheelColorPad", "tabSheetLchWheelColorPad"};
    const char* const padTitles[] = {"Square", "RGB", "RYB", "LCh"};
    const char* const padNames[] = {"imageSquareColorPad", "imageRGBWheelColorPad", "imageRYBWheelColorPad",
                                    "imageLChWheelColorPad"};
    // Each pad tab holds its pad view above its slider view, and the tab index is the same number
    // padOfTab and the views use.
    for (int32_t tab = 0; tab < 4; ++tab) {
        auto* page = new QWidget;
        page->setObjectName(QString::fromLatin1(padTabs[tab]));
        auto* layout = new QVBoxLayout(page);
        padImages[size_t(tab)] = new TColorPadView(*this, tab, false, page);
        padImages[size_t(tab)]->setObjectName(QString::fromLatin1(padNames[tab]));
        sliderImages[size_t(tab)] = new TColorPadView(*this, tab, true, page);
        sliderImages[size_t(tab)]->setObjectName(QString::fromLatin1(padNames[tab]) +
                                                 QStringLiteral("Slider"));
        layout->addWidget(padImages[size_t(tab)]);
        layout->addWidget(sliderImages[size_t(tab)]);
        layout->addStretch();
        pageControlColorPads->addTab(page, tr(padTitles[tab]));
    }
    // Switching pad tabs moves the newly shown pad to the edited colour and repaints it.
    connect(pageControlColorPads, &QTabWidget::currentChanged, this, [this] { padTabChanged(); });
    editsLayout->addWidget(pageControlColorPads);

    auto* right = new QVBoxLayout;
    editsLayout->addLayout(right);
    auto* colours = new QHBoxLayout;
    right->addLayout(colours);
    panelMainColor = new QFrame(panelColorEdits);
    panelMainColor->setObjectName(QStringLiteral("panelMainColor"));
    panelMainColor->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panelMainColor->setFixedSize(90, 60);
    auto* mainLayout = new QVBoxLayout(panelMainColor);
    radioButtonMainColor = new QRadioButton(tr("Colour"), panelMainColor);
    radioButtonMainColor->setObjectName(QStringLiteral("radioButtonMainColor"));
    radioButtonMainColor->setChecked(true);
    mainLayout->addWidget(radioButtonMainColor);
    mainLayout->addStretch();
    colours->addWidget(panelMainColor);
    ShapeOldColor = new QFrame(panelColorEdits);
    ShapeOldColor->setObjectName(QStringLiteral("ShapeOldColor"));
    ShapeOldColor->setFixedSize(40, 60);
    ShapeOldColor->setToolTip(tr("The colour before editing"));
    colours->addWidget(ShapeOldColor);

    panelPickedColors = new QFrame(panelColorEdits);
    panelPickedColors->setObjectName(QStringLiteral("panelPickedColors"));
    panelPickedColors->setFixedSize(189, 79);
    panelPickedColors->setToolTip(tr("Right click: store the colour; left click: take it"));
    // Swatch i sits at column i mod 8 and row i div 8 with a 24-pixel pitch, e.g. swatch 10 at
    // (48, 24).
    for (int32_t i = 0; i < int32_t(TPickedColors::cCount); ++i) {
        auto* swatch = new TPickedColorSwatch(*this, i, panelPickedColors);
        swatch->setObjectName(QStringLiteral("shapePickedColor%1").arg(i));
        swatch->move(24 * (i % 8), 24 * (i / 8));
        FPickedColorShapes.push_back(swatch);
    }
    colours->addWidget(panelPickedColors);
    colours->addStretch();

    pageControlEditMode = new QTabWidget(panelColorEdits);
    pageControlEditMode->setObjectName(QStringLiteral("pageControlEditMode"));
    pageControlEditMode->setTabPosition(QTabWidget::South);
    const char* const pageNames[] = {"tabSheetRGBEdits", "tabSheetHSBEdits", "tabSheetHSLEdits",
                                     "tabSheetLChEdits"};
    // Pages are added in model order, so a page's tab index equals its model number, which
    // drawRangeBars and storeSettings rely on.
    for (int32_t model = 0; model < 4; ++model) {
        QWidget* page = buildModelPage(model);
        page->setObjectName(QString::fromLatin1(pageNames[model]));
        pageControlEditMode->addTab(page, QString::fromLatin1(singlecoloredit::cModelNames[model]));
    }
    // Only the current model page's range bars are drawn, so switching pages draws the newly shown
    // page's bars.
    connect(pageControlEditMode, &QTabWidget::currentChanged, this, [this] {
        if (FShown) drawRangeBars();
    });
    right->addWidget(pageControlEditMode);

    auto* hexRow = new QHBoxLayout;
    right->addLayout(hexRow);
    auto* hexLabel = new QLabel(QStringLiteral("Web/Hex"), panelColorEdits);
    hexRow->addWidget(hexLabel);
    EditRGB = new QLineEdit(panelColorEdits);
    EditRGB->setObjectName(QStringLiteral("EditRGB"));
    // Six characters, the length hexText produces and the field shows.
    EditRGB->setMaxLength(6);
    EditRGB->setFixedWidth(80);
    hexLabel->setBuddy(EditRGB);
    // textEdited fires only for user input, not for setText, so the silent rewrites in
    // colorChanged never feed back into the colour; editingFinished normalises the text once the
    // field is left.
    connect(EditRGB, &QLineEdit::textEdited, this, [this] { hexEditChanged(); });
    connect(EditRGB, &QLineEdit::editingFinished, this, [this] { hexEditLeft(); });
    hexRow->addWidget(EditRGB);
    lablePaletteColorDescription = new QLabel(tr("Palette index:"), panelColorEdits);
    lablePaletteColorDescription->setObjectName(QStringLiteral("lablePaletteColorDescription"));
    hexRow->addWidget(lablePaletteColorDescription);
    ColLabel = new QLabel(panelColorEdits);
    ColLabel->setObjectName(QStringLiteral("ColLabel"));
    hexRow->addWidget(ColLabel);
    hexRow->addStretch();
    lablePaletteColorDescription->setVisible(false);
    ColLabel->setVisible(false);
    right->addStretch();

    // The shade slots: two more colours edited with the same pads and edits.
    auto* panelExtendedRampCheckbox = new QWidget(this);
    panelExtendedRampCheckbox->setObjectName(QStringLiteral("panelExtendedRampCheckbox"));
    auto* checkLayout = new QHBoxLayout(panelExtendedRampCheckbox);
    checkLayout->setContentsMargins(0, 0, 0, 0);
    checkBoxShadeScale = new QCheckBox(tr("Shade colours"), panelExtendedRampCheckbox);
    checkBoxShadeScale->setObjectName(QStringLiteral("checkBoxShadeScale"));
    checkLayout->addWidget(checkBoxShadeScale);
    checkLayout->addStretch();
    top->addWidget(panelExtendedRampCheckbox);
    panelExtendedRamp = new QFrame(this);
    panelExtendedRamp->setObjectName(QStringLiteral("panelExtendedRamp"));
    auto* rampLayout = new QHBoxLayout(panelExtendedRamp);
    // Creates the radio button, colour panel and opacity spin box of one shade slot and writes
    // their pointers back through the references, giving both slots the same layout and defaults.
    auto shadeSlot = [&](const QString& name, const QString& caption, QRadioButton*& radio, QFrame*& panel,
                         QSpinBox*& opacity) {
        radio = new QRadioButton(caption, panelExtendedRamp);
        radio->setObjectName(QStringLiteral("radioButton") + name + QStringLiteral("ShadeColor"));
        panel = new QFrame(panelExtendedRamp);
        panel->setObjectName(QStringLiteral("panel") + name + QStringLiteral("ShadeColor"));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setFixedSize(40, 24);
        opacity = new QSpinBox(panelExtendedRamp);
        opacity->setObjectName(QStringLiteral("spinEdit") + name + QStringLiteral("ShadeColorOpacity"));
        opacity->setRange(0, 100);
        opacity->setValue(90);
        rampLayout->addWidget(radio);
        rampLayout->addWidget(panel);
        rampLayout->addWidget(opacity);
    };
    shadeSlot(QStringLiteral("Dark"), tr("Dark"), radioButtonDarkShadeColor, panelDarkShadeColor,
              spinEditDarkShadeColorOpacity);
    shadeSlot(QStringLiteral("Light"), tr("Light"), radioButtonLightShadeColor, panelLightShadeColor,
              spinEditLightShadeColorOpacity);
    comboBoxShadeColorSpace = new QComboBox(panelExtendedRamp);
    comboBoxShadeColorSpace->setObjectName(QStringLiteral("comboBoxShadeColorSpace"));
    comboBoxShadeColorSpace->addItems({"RGB", "HSB", "HSL", "Lab", "LCh"});
    rampLayout->addWidget(comboBoxShadeColorSpace);
    spinEditNumShadeSteps = new QSpinBox(panelExtendedRamp);
    spinEditNumShadeSteps->setObjectName(QStringLiteral("spinEditNumShadeSteps"));
    spinEditNumShadeSteps->setRange(1, 10);
    spinEditNumShadeSteps->setValue(2);
    rampLayout->addWidget(spinEditNumShadeSteps);
    rampLayout->addStretch();
    // Each of these three spin boxes gets a track bar; the destructor detaches the same three.
    for (QSpinBox* spin :
         {spinEditDarkShadeColorOpacity, spinEditLightShadeColorOpacity, spinEditNumShadeSteps})
        attachSpinEditTrackBar(spin);
    panelExtendedRamp->setVisible(false);
    top->addWidget(panelExtendedRamp);
    // Unchecking hides the shade panel and moves editing back to the main slot, so no hidden slot
    // stays selected; the height is refitted only once the dialog has been shown.
    connect(checkBoxShadeScale, &QCheckBox::toggled, this, [this](bool on) {
        panelExtendedRamp->setVisible(on);
        if (!on) selectSlot(&FMainColorSlot);
        if (FShown) fitClientHeightToControls();
    });
    connect(radioButtonMainColor, &QRadioButton::clicked, this, [this] { selectSlot(&FMainColorSlot); });
    connect(radioButtonDarkShadeColor, &QRadioButton::clicked, this,
            [this] { selectSlot(&FDarkShadeColorSlot); });
    connect(radioButtonLightShadeColor, &QRadioButton::clicked, this,
            [this] { selectSlot(&FLightShadeColorSlot); });

    auto* panelDialogButtons = new QWidget(this);
    panelDialogButtons->setObjectName(QStringLiteral("panelDialogButtons"));
    auto* buttons = new QHBoxLayout(panelDialogButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    btnPickColor = new QPushButton(tr("Pick from screen"), panelDialogButtons);
    btnPickColor->setObjectName(QStringLiteral("btnPickColor"));
    btnPickColor->setAutoDefault(false);
    connect(btnPickColor, &QPushButton::clicked, this, [this] { startScreenColorPicking(); });
    buttons->addWidget(btnPickColor);
    panelPickingScreenColor = new QFrame(panelDialogButtons);
    panelPickingScreenColor->setObjectName(QStringLiteral("panelPickingScreenColor"));
    panelPickingScreenColor->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panelPickingScreenColor->setFixedSize(24, 24);
    panelPickingScreenColor->setVisible(false);
    buttons->addWidget(panelPickingScreenColor);
    labelPickingScreenColorInfo = new QLabel(panelDialogButtons);
    labelPickingScreenColorInfo->setObjectName(QStringLiteral("labelPickingScreenColorInfo"));
    labelPickingScreenColorInfo->setVisible(false);
    buttons->addWidget(labelPickingScreenColorInfo);
    buttons->addStretch();
    OKBtn = new QPushButton(tr("OK"), panelDialogButtons);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    buttons->addWidget(OKBtn);
    CancelBtn = new QPushButton(tr("Cancel"), panelDialogButtons);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setAutoDefault(false);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    buttons->addWidget(CancelBtn);
    top->addWidget(panelDialogButtons);

    // Single shot, so each burst of changes produces one report; colorChanged starts it and OK and
    // Cancel stop it before sending directly.
    timerConnectedProjectUpdateTimer = new QTimer(this);
    timerConnectedProjectUpdateTimer->setObjectName(QStringLiteral("timerConnectedProjectUpdateTimer"));
    timerConnectedProjectUpdateTimer->setInterval(singlecoloredit::cListenerInterval);
    timerConnectedProjectUpdateTimer->setSingleShot(true);
    connect(timerConnectedProjectUpdateTimer, &QTimer::timeout, this, [this] { sendColorToListener(); });

    // The undo and redo actions are triggered from eventFilter when the key combinations arrive,
    // as well as through their own shortcuts.
    actionUndo = new QAction(this);
    actionUndo->setObjectName(QStringLiteral("actionUndo"));
    actionUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(actionUndo, &QAction::triggered, this, [this] { undo(); });
    actionRedo = new QAction(this);
    actionRedo->setObjectName(QStringLiteral("actionRedo"));
    actionRedo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    connect(actionRedo, &QAction::triggered, this, [this] { redo(); });
    // The form sees the keys first: the edits' own undo never takes Ctrl+Z.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    panelMainColor->installEventFilter(this);
    panelDarkShadeColor->installEventFilter(this);
    panelLightShadeColor->installEventFilter(this);
}

QWidget* TDlgSingleColorEdit::buildModelPage(int32_t model) {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setVerticalSpacing(2);
    // The range bar is inset on both sides by the style's scroll bar extent, lining it up with the
    // scroll bar's track between its buttons.
    const int32_t arrow = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const TColorEditModel editModel = TColorEditModel(model);
    // Each channel takes two grid rows: label, spin box and scroll bar in row 2c, the range bar in
    // row 2c plus one; row 6 takes the spare height.
    for (int32_t channel = 0; channel < 3; ++channel) {
        const QString name = QString::fromLatin1(singlecoloredit::cModelNames[model]) +
                             QString::fromLatin1(singlecoloredit::cChannelNames[model][channel]);
        grid->addWidget(new QLabel(tr(singlecoloredit::cChannelNames[model][channel]), page), channel * 2, 0);
        auto* spin = new singlecoloredit::TStepSpinBox(page);
        spin->setObjectName(QStringLiteral("spinEdit") + name);
        // Spin box and scroll bar share the range 0 to editMaximum for the model and channel, so a
        // value can be copied between them without clamping.
        spin->setRange(0, TColorModelEdits::editMaximum(editModel, channel));
        grid->addWidget(spin, channel * 2, 1);
        auto* bar = new QScrollBar(Qt::Horizontal, page);
        bar->setObjectName(QStringLiteral("scrollbar") + name);
        bar->setRange(0, TColorModelEdits::editMaximum(editModel, channel));
        bar->setPageStep(10);
        bar->setMinimumWidth(200);
        // The RGB scroll bars take no keyboard focus, so arrow keys cannot step them.
        if (model == 0) bar->setFocusPolicy(Qt::NoFocus);
        grid->addWidget(bar, channel * 2, 2);
        auto* range = new TColorRangeBar(*this, model, channel, page);
        range->setObjectName(
            model == 0 ? QStringLiteral("Image%1Range").arg(singlecoloredit::cChannelNames[0][channel])
                       : QStringLiteral("image") + name + QStringLiteral("Range"));
        auto* rangeHolder = new QWidget(page);
        auto* holderLayout = new QHBoxLayout(rangeHolder);
        holderLayout->setContentsMargins(arrow, 0, arrow, 0);
        holderLayout->addWidget(range);
        grid->addWidget(rangeHolder, channel * 2 + 1, 2);
        spinEdits[size_t(model)][size_t(channel)] = spin;
        scrollBars[size_t(model)][size_t(channel)] = bar;
        rangeBars[size_t(model)][size_t(channel)] = range;
        // RGB scroll bars also listen to actionTriggered, which snaps steps and drags to the
        // channel's bit depth; the other models map their scroll value straight to the colour.
        if (model == 0) {
            connect(spin, &QSpinBox::valueChanged, this, [this, channel] { rgbSpinChanged(channel); });
            connect(bar, &QScrollBar::actionTriggered, this,
                    [this, channel](int action) { rgbScrollAction(channel, action); });
            connect(bar, &QScrollBar::valueChanged, this, [this, channel] { rgbScrollChanged(channel); });
        } else {
            connect(spin, &QSpinBox::valueChanged, this,
                    [this, model, channel] { modelSpinChanged(model, channel); });
            connect(bar, &QScrollBar::valueChanged, this,
                    [this, model, channel] { modelScrollChanged(model, channel); });
        }
    }
    grid->setRowStretch(6, 1);
    return page;
}

// Any channel other than 0 or 1 reads the blue depth.
int32_t TDlgSingleColorEdit::channelBitsOf(int32_t channel) const {
    return channel == 0   ? FChannelBits.redBits
           : channel == 1 ? FChannelBits.greenBits
                          : FChannelBits.blueBits;
}

// The snapshot holds a pointer to one of this dialog's own slots, so a state is only meaningful
// for the dialog that made it.
TColorEditSlotStates TDlgSingleColorEdit::currentSlotStates() const {
    return TColorEditSlotStates{FMainColorSlot, FDarkShadeColorSlot, FLightShadeColorSlot, FColorSlotToEdit};
}

// FPreviousValue is the baseline that RGB spin steps count from; committing here makes this colour
// the state undo cannot go back past, and the old-colour panel shows it for the whole session.
void TDlgSingleColorEdit::setSelectedColor(TColorBGR color) {
    FMainColorSlot.setRGB(color.red(), color.green(), color.blue());
    FPreviousValue = FMainColorSlot;
    commitHistoryState();
    singlecoloredit::paintPanel(ShapeOldColor, singlecoloredit::toQColor(FMainColorSlot));
}

TColorBGR TDlgSingleColorEdit::getSelectedColor() const {
    return TColorBGR::fromChannels(FMainColorSlot.red, FMainColorSlot.green, FMainColorSlot.blue);
}

// Ignored outside project mode; only the low 24 bits of the table entry are used, e.g. 0xAA112233
// becomes 0x112233, and the index is sent on with every listener report.
void TDlgSingleColorEdit::setSelectedColorIndex(int32_t index, uint32_t rgbTableEntry) {
    if (colorEditMode != TColorEditMode::cemProject) return;
    FConnectedProjectPaletteIndex = index;
    ColLabel->setText(QString::number(index));
    setSelectedColor(TColorBGR(rgbTableEntry & 0xFFFFFFu));
}

// A state equal to the current entry is skipped, so repeated commits of the same colour add no
// undo steps.
void TDlgSingleColorEdit::commitHistoryState() {
    const TColorEditSlotStates state = currentSlotStates();
    if (!FHistory.empty() && state.equals(FHistory[size_t(FHistoryPosition)])) return;
    // Any redo tail past the current position is dropped before appending, e.g. history A B C at
    // position 1 plus a commit of D gives A B D at position 2.
    if (!FHistory.empty()) FHistory.resize(size_t(FHistoryPosition) + 1);
    FHistory.push_back(state);
    FHistoryPosition = int32_t(FHistory.size()) - 1;
}

// The selected slot is matched against this dialog's slots; any other pointer falls back to the
// main slot, and colorChanged with ccsNone then refreshes every edit, panel and pad.
void TDlgSingleColorEdit::restoreSlotStates(const TColorEditSlotStates& state) {
    FMainColorSlot = state.mainColorSlot;
    FDarkShadeColorSlot = state.darkShadeColorSlot;
    FLightShadeColorSlot = state.lightShadeColorSlot;
    TRGBEntry* slot = &FMainColorSlot;
    if (state.selectedSlot == &FDarkShadeColorSlot) slot = &FDarkShadeColorSlot;
    if (state.selectedSlot == &FLightShadeColorSlot) slot = &FLightShadeColorSlot;
    FColorSlotToEdit = slot;
    radioButtonMainColor->setChecked(slot == &FMainColorSlot);
    radioButtonDarkShadeColor->setChecked(slot == &FDarkShadeColorSlot);
    radioButtonLightShadeColor->setChecked(slot == &FLightShadeColorSlot);
    colorChanged(TColorChangeSource::ccsNone, false);
}

// At position 0 the first entry is restored again, discarding any change made since the last
// commit.
void TDlgSingleColorEdit::undo() {
    if (FHistory.empty() || FHistoryPosition == 0) {
        // A change not yet committed is still discarded.
        if (!FHistory.empty()) restoreSlotStates(FHistory[0]);
        return;
    }
    --FHistoryPosition;
    restoreSlotStates(FHistory[size_t(FHistoryPosition)]);
}

void TDlgSingleColorEdit::redo() {
    // Nothing happens at the newest entry; redo only walks forward over entries that a later
    // commit has not truncated.
    if (FHistory.empty() || FHistoryPosition >= int32_t(FHistory.size()) - 1) return;
    ++FHistoryPosition;
    restoreSlotStates(FHistory[size_t(FHistoryPosition)]);
}

// Selecting a slot only changes which colour the edits show; colorChanged with the given source
// reloads every control from that slot.
void TDlgSingleColorEdit::selectSlot(TRGBEntry* slot, TColorChangeSource source) {
    // The radio buttons lie on different panels: keep exactly one checked.
    radioButtonMainColor->setChecked(slot == &FMainColorSlot);
    radioButtonDarkShadeColor->setChecked(slot == &FDarkShadeColorSlot);
    radioButtonLightShadeColor->setChecked(slot == &FLightShadeColorSlot);
    FColorSlotToEdit = slot;
    colorChanged(source, false);
}

void TDlgSingleColorEdit::showSlotColors() {
    singlecoloredit::paintPanel(panelMainColor, singlecoloredit::toQColor(FMainColorSlot));
    singlecoloredit::paintPanel(panelDarkShadeColor, singlecoloredit::toQColor(FDarkShadeColorSlot));
    singlecoloredit::paintPanel(panelLightShadeColor, singlecoloredit::toQColor(FLightShadeColorSlot));
}

void TDlgSingleColorEdit::colorChanged(TColorChangeSource source, bool fromScrollBar) {
    // Before FormShow nothing is refreshed; FormShow calls this once to bring every control up to
    // date.
    if (!FShown) return;
    // Every input path passes through here, so the stored slot always holds the colour after rebit
    // with the channel depths, even when the input gave a value in between.
    editedSlot() = TColorProcessing::rebit(FChannelBits, editedSlot());
    // Spin steps in rgbSpinChanged count from this value, so it must track the slot after every
    // change.
    FPreviousValue = editedSlot();
    syncModelEdits(source, fromScrollBar);
    // While the user types in the hex field its text is left alone; every other source rewrites it
    // without emitting textEdited.
    if (source != TColorChangeSource::ccsHexEdit)
        setEditTextSilently(EditRGB, QString::fromStdString(TColorModelEdits::hexText(editedSlot())));
    showSlotColors();
    const TColorEditSlotStates state = currentSlotStates();
    // Range bars are redrawn only when the three slots or the selected slot differ from the last
    // drawn state, or when no drawing has happened since the show.
    if (!FRangeBarsDrawn || !state.equals(FLatestRenderSlotState)) {
        drawRangeBars();
        FLatestRenderSlotState = state;
    }
    // The pad is not moved back when it was the source, so its own pointer position is kept rather
    // than being recomputed from the colour after rebit.
    if (source != TColorChangeSource::ccsColorPad) moveVisiblePad();
    repaintPad(pageControlColorPads->currentIndex());
    // A running timer is not restarted, so the report goes out one interval after the first change
    // of a burst rather than after the last.
    if (!timerConnectedProjectUpdateTimer->isActive()) timerConnectedProjectUpdateTimer->start();
}

void TDlgSingleColorEdit::syncModelEdits(TColorChangeSource source, bool fromScrollBar) {
    const int32_t model = singlecoloredit::sourceModel(source);
    const int32_t channel = singlecoloredit::sourceChannel(source);
    const TRGBEntry& slot = editedSlot();
    const int32_t rgb[3] = {slot.red, slot.green, slot.blue};
    for (int32_t c = 0; c < 3; ++c) {
        // The control that caused the change is left untouched, so a typed RGB value keeps its
        // text and a dragged RGB scroll bar keeps its position, while the other control of that
        // channel follows.
        if (!(model == 0 && channel == c && !fromScrollBar))
            setSpinEditValueSilently(spinEdits[0][size_t(c)], rgb[c]);
        if (!(model == 0 && channel == c && fromScrollBar))
            setScrollBarPositionSilently(scrollBars[0][size_t(c)], rgb[c]);
    }
    for (int32_t m = 1; m < 4; ++m) {
        auto& spins = spinEdits[size_t(m)];
        auto& bars = scrollBars[size_t(m)];
        // On the page that caused the change only the partner control of that channel is synced,
        // and the other two channels are left as they are, so a round trip through RGB does not
        // nudge values the user did not touch.
        if (model == m) {
            if (fromScrollBar)
                setSpinEditValueSilently(spins[size_t(channel)], bars[size_t(channel)]->value());
            else
                setScrollBarPositionSilently(bars[size_t(channel)], spins[size_t(channel)]->value());
            continue;
        }
        int32_t v[3] = {0, 0, 0};
        // When the LCh wheel is the source and visible, the LCh page takes its values from the
        // wheel itself instead of converting the RGB slot back.
        if (m == 3 && source == TColorChangeSource::ccsColorPad &&
            pageControlColorPads->currentIndex() == 3) {
            int32_t l = 0, c = 0, h = 0;
            FLChWheelColorPad->getSelectedColorLCh(l, c, h);
            // The pad returns luminance, chroma, hue; the page's spin boxes hold hue, chroma,
            // luminance.
            v[0] = h, v[1] = c, v[2] = l;
        } else {
            TColorModelEdits::rgbToModel(TColorEditModel(m), slot, v[0], v[1], v[2]);
        }
        for (int32_t c = 0; c < 3; ++c) {
            // Values are clamped into the spin box and scroll bar range before the silent writes,
            // so a conversion result outside it cannot be refused.
            const int32_t value = std::clamp(v[c], 0, TColorModelEdits::editMaximum(TColorEditModel(m), c));
            setSpinEditValueSilently(spins[size_t(c)], value);
            setScrollBarPositionSilently(bars[size_t(c)], value);
        }
    }
}

// Draws only the current page's bars: for each pixel column one channel sweeps its range while the
// other two keep their current values.
void TDlgSingleColorEdit::drawRangeBars() {
    FRangeBarsDrawn = true;
    const int32_t model = pageControlEditMode->currentIndex();
    const TRGBEntry& slot = editedSlot();
    for (int32_t channel = 0; channel < 3; ++channel) {
        auto* bar = static_cast<TColorRangeBar*>(rangeBars[size_t(model)][size_t(channel)]);
        // At least one pixel, so a bar without width yet still gets a buffer to draw.
        const int32_t w = std::max(bar->width(), 1);
        bar->pixels.assign(size_t(w), 0);
        for (int32_t i = 0; i < w; ++i) {
            TRGBEntry colour;
            if (model == 0) {
                int32_t rgb[3] = {slot.red, slot.green, slot.blue};
                // On the RGB page the swept value comes from rgbRangeBarValue at the channel's bit
                // depth, with the other two channels taken from the slot.
                rgb[channel] = TColorModelEdits::rgbRangeBarValue(i, w, channelBitsOf(channel));
                colour.setRGB(rgb[0], rgb[1], rgb[2]);
            } else {
                int32_t v[3];
                // On the other pages the unswept channels come from that page's spin boxes and the
                // result is converted to RGB and passed through rebit, so the bar shows only
                // colours the slot can hold.
                for (int32_t c = 0; c < 3; ++c)
                    v[c] = spinEdits[size_t(model)][size_t(c)]->value();
                v[channel] = TColorModelEdits::rangeBarValue(
                    i, w, TColorModelEdits::rangeBarScale(TColorEditModel(model), channel));
                colour = TColorProcessing::rebit(
                    FChannelBits, TColorModelEdits::modelToRGB(TColorEditModel(model), v[0], v[1], v[2]));
            }
            bar->pixels[size_t(i)] = TColorRGB::fromChannels(colour.red, colour.green, colour.blue).value;
        }
        bar->update();
    }
}

// The LCh wheel is positioned from the LCh spin boxes, reordered to L, C, h, which avoids a
// conversion through RGB; every other pad takes the slot's RGB values.
void TDlgSingleColorEdit::moveVisiblePad() {
    const int32_t tab = pageControlColorPads->currentIndex();
    if (tab == 3) {
        const auto& lch = spinEdits[3];
        FLChWheelColorPad->setSelectedColorLCh(lch[2]->value(), lch[1]->value(), lch[0]->value());
    } else {
        padOfTab(tab).setSelectedColorRGB(editedSlot().red, editedSlot().green, editedSlot().blue);
    }
}

void TDlgSingleColorEdit::repaintPad(int32_t tab) {
    // Ignores tab numbers outside 0 to 3, such as -1 when no pad tab is current.
    if (tab < 0 || tab > 3) return;
    padImages[size_t(tab)]->update();
    sliderImages[size_t(tab)]->update();
}

void TDlgSingleColorEdit::padMouse(int32_t tab, QPoint position, bool initialClick) {
    TColorPad& pad = padOfTab(tab);
    // The pad turns the pointer position into its selected colour, and the slot takes that
    // colour's RGB; the pad as source keeps colorChanged from moving the pad back.
    pad.setPointerPosition(TPoint{position.x(), position.y()}, initialClick);
    int32_t r = 0, g = 0, b = 0;
    pad.getSelectedColorRGB(r, g, b);
    editedSlot().setRGB(r, g, b);
    colorChanged(TColorChangeSource::ccsColorPad, false);
}

void TDlgSingleColorEdit::sliderMouse(int32_t tab, int32_t x) {
    TColorPad& pad = padOfTab(tab);
    // The x position is clamped to the pad's size, e.g. a drag to -30 gives 0 and one past the
    // right edge gives size() minus 1.
    pad.sliderPosition = std::clamp(x, 0, pad.size() - 1);
    int32_t r = 0, g = 0, b = 0;
    pad.getSelectedColorRGB(r, g, b);
    editedSlot().setRGB(r, g, b);
    colorChanged(TColorChangeSource::ccsColorPad, false);
}

// Before the dialog is shown the switch is ignored; FormShow positions the pad itself.
void TDlgSingleColorEdit::padTabChanged() {
    if (!FShown) return;
    moveVisiblePad();
    repaintPad(pageControlColorPads->currentIndex());
}

void TDlgSingleColorEdit::rangeBarMouse(int32_t model, int32_t channel, int32_t x, int32_t width) {
    QScrollBar* bar = scrollBars[size_t(model)][size_t(channel)];
    // Only the page's scroll bar is set; its valueChanged handler then changes the slot and calls
    // colorChanged, so this method changes no colour itself.
    if (model == 0)
        bar->setValue(TColorModelEdits::rgbRangeBarClick(x, width, channelBitsOf(channel)));
    else
        bar->setValue(TColorModelEdits::rangeBarClick(
            x, width, TColorModelEdits::editMaximum(TColorEditModel(model), channel)));
}

void TDlgSingleColorEdit::rgbSpinChanged(int32_t channel) {
    auto* spin = static_cast<singlecoloredit::TStepSpinBox*>(spinEdits[0][size_t(channel)]);
    const int32_t value = spin->value();
    const int32_t previous = channel == 0   ? FPreviousValue.red
                             : channel == 1 ? FPreviousValue.green
                                            : FPreviousValue.blue;
    int32_t result = 0;
    // A step is turned by rgbSpinStep into a value computed from the previous stored value at the
    // channel's bit depth, and the spin box is corrected silently when the two differ; typed
    // values go through rgbTypedValue instead.
    if (spin->stepping) {
        result = TColorModelEdits::rgbSpinStep(previous, value, channelBitsOf(channel));
        if (result != value) setSpinEditValueSilently(spin, result);
    } else {
        result = TColorModelEdits::rgbTypedValue(value, channelBitsOf(channel));
    }
    TRGBEntry& slot = editedSlot();
    (channel == 0 ? slot.red : channel == 1 ? slot.green : slot.blue) = result;
    colorChanged(singlecoloredit::channelSource(0, channel), false);
    // Every spin change commits the history, so each typed digit that changes the value is its own
    // undo step.
    commitHistoryState();
}

void TDlgSingleColorEdit::rgbScrollAction(int32_t channel, int action) {
    QScrollBar* bar = scrollBars[0][size_t(channel)];
    using K = TColorModelEdits::TScrollKind;
    K kind = K::skOther;
    // Only single and page steps get a scroll kind; a drag and every other action count as
    // skOther.
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        kind = K::skLineDown;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        kind = K::skLineUp;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        kind = K::skPageDown;
        break;
    case QAbstractSlider::SliderPageStepSub:
        kind = K::skPageUp;
        break;
    default:
        break;
    }
    // Steps count from the value before the action, a drag from where it goes.
    const int32_t from = kind == K::skOther ? bar->sliderPosition() : bar->value();
    // The snapped position is written back as the slider position, which Qt then carries over to
    // the value, firing rgbScrollChanged.
    bar->setSliderPosition(TColorModelEdits::rgbScrollPosition(from, kind, channelBitsOf(channel)));
}

void TDlgSingleColorEdit::rgbScrollChanged(int32_t channel) {
    // The scroll value is passed through rebit at the channel's depth before it enters the slot.
    const int32_t value =
        TColorProcessing::rebit(scrollBars[0][size_t(channel)]->value(), channelBitsOf(channel));
    TRGBEntry& slot = editedSlot();
    (channel == 0 ? slot.red : channel == 1 ? slot.green : slot.blue) = value;
    // fromScrollBar true keeps syncModelEdits from moving this bar during its own drag; the
    // history is committed later by eventFilter on release or leave.
    colorChanged(singlecoloredit::channelSource(0, channel), true);
}

void TDlgSingleColorEdit::modelSpinChanged(int32_t model, int32_t channel) {
    const auto& spins = spinEdits[size_t(model)];
    // All three spin values of the page are converted to RGB, so this page's values define the
    // whole colour, not just the changed channel.
    editedSlot() = TColorModelEdits::modelToRGB(TColorEditModel(model), spins[0]->value(), spins[1]->value(),
                                                spins[2]->value());
    setScrollBarPositionSilently(scrollBars[size_t(model)][size_t(channel)], spins[size_t(channel)]->value());
    colorChanged(singlecoloredit::channelSource(model, channel), false);
    commitHistoryState();
}

void TDlgSingleColorEdit::modelScrollChanged(int32_t model, int32_t channel) {
    const auto& spins = spinEdits[size_t(model)];
    int32_t v[3] = {spins[0]->value(), spins[1]->value(), spins[2]->value()};
    // The other channels come from the spin boxes and the changed one from the scroll bar, whose
    // spin box syncModelEdits then updates.
    v[channel] = scrollBars[size_t(model)][size_t(channel)]->value();
    editedSlot() = TColorModelEdits::modelToRGB(TColorEditModel(model), v[0], v[1], v[2]);
    colorChanged(singlecoloredit::channelSource(model, channel), true);
}

void TDlgSingleColorEdit::hexEditChanged() {
    // Every keystroke is parsed into the slot; ccsHexEdit keeps colorChanged from rewriting the
    // text under the cursor, and no history entry is made.
    editedSlot() = TColorModelEdits::hexFieldColor(EditRGB->text().toStdString(), FChannelBits);
    colorChanged(TColorChangeSource::ccsHexEdit, false);
}

void TDlgSingleColorEdit::hexEditLeft() {
    // Leaving the field replaces partial or uneven input with the normalised text of the colour
    // that was parsed.
    editedSlot() = TColorModelEdits::hexFieldColor(EditRGB->text().toStdString(), FChannelBits);
    setEditTextSilently(EditRGB, QString::fromStdString(TColorModelEdits::hexText(editedSlot())));
}

void TDlgSingleColorEdit::refreshPickedColors() {
    for (size_t i = 0; i < FPickedColorShapes.size(); ++i) {
        const TColorRGB colour = FPickedColors.colorOf(i);
        singlecoloredit::paintPanel(FPickedColorShapes[i],
                                    QColor(colour.red(), colour.green(), colour.blue()));
        // Each swatch's tooltip is its colour's details followed by the panel's usage hint.
        FPickedColorShapes[i]->setToolTip(
            QString::fromStdString(TColorProcessing::getColorDetailsText(colour, -1)) + QStringLiteral("  ") +
            panelPickedColors->toolTip());
    }
}

void TDlgSingleColorEdit::pickedColorReleased(int32_t index, Qt::MouseButton button) {
    // An index past the stored entries is ignored.
    if (index < 0 || size_t(index) >= FPickedColors.entries().size()) return;
    if (button == Qt::RightButton) {
        // A right click stores the edited slot's hex text in the swatch's entry and repaints all
        // swatches.
        FPickedColors.setEntry(size_t(index), TColorModelEdits::hexText(editedSlot()));
        refreshPickedColors();
    } else if (button == Qt::LeftButton) {
        // A left click loads the swatch colour; the hex text is written here because the
        // ccsHexEdit source keeps colorChanged from writing it.
        editedSlot().setColorRGB(FPickedColors.colorOf(size_t(index)));
        setEditTextSilently(EditRGB, QString::fromStdString(TColorModelEdits::hexText(editedSlot())));
        colorChanged(TColorChangeSource::ccsHexEdit, false);
    }
}

void TDlgSingleColorEdit::sendColorToListener() {
    // Nothing is sent while the main colour equals the last one sent, and the record is updated
    // even without a listener.
    if (FMainColorSlot.equals(FLastColorSentToProject)) return;
    if (updateListener)
        updateListener(uint8_t(FMainColorSlot.red), uint8_t(FMainColorSlot.green),
                       uint8_t(FMainColorSlot.blue), FConnectedProjectPaletteIndex);
    FLastColorSentToProject = FMainColorSlot;
}

void TDlgSingleColorEdit::startScreenColorPicking() {
    if (FScreenColorPickModeActive) return;
    FScreenColorPickModeActive = true;
    FScreenColorUnderCursor.reset();
    // The override cursor and mouse grab route every mouse event to this dialog, even over other
    // windows, and tracking delivers moves without a pressed button.
    QApplication::setOverrideCursor(Qt::CrossCursor);
    setMouseTracking(true);
    grabMouse();
    panelPickingScreenColor->setVisible(true);
    labelPickingScreenColorInfo->setVisible(true);
}

void TDlgSingleColorEdit::endScreenColorPicking() {
    // Safe to call when not picking; the state is undone in the reverse order of
    // startScreenColorPicking.
    if (!FScreenColorPickModeActive) return;
    FScreenColorPickModeActive = false;
    releaseMouse();
    setMouseTracking(false);
    QApplication::restoreOverrideCursor();
    panelPickingScreenColor->setVisible(false);
    labelPickingScreenColorInfo->setVisible(false);
}

void TDlgSingleColorEdit::mouseMoveEvent(QMouseEvent* event) {
    if (!FScreenColorPickModeActive) {
        TBaseForm::mouseMoveEvent(event);
        return;
    }
    // While picking, every move probes the pixel under the pointer in global coordinates; with no
    // probe or no pixel the info label shows "---".
    FScreenColorUnderCursor =
        screenColorProbe ? screenColorProbe(event->globalPosition().toPoint()) : std::nullopt;
    if (FScreenColorUnderCursor) {
        const TColorBGR c = *FScreenColorUnderCursor;
        singlecoloredit::paintPanel(panelPickingScreenColor, QColor(c.red(), c.green(), c.blue()));
        labelPickingScreenColorInfo->setText(
            QString::fromStdString(TColorProcessing::getColorDetailsText(TColorProcessing::BGRToRGB(c), -1)));
    } else {
        labelPickingScreenColorInfo->setText(QStringLiteral("---"));
    }
}

void TDlgSingleColorEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (!FScreenColorPickModeActive) {
        TBaseForm::mouseReleaseEvent(event);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        // The pixel under the release, read again where no move came first.
        std::optional<TColorBGR> colour =
            screenColorProbe ? screenColorProbe(event->globalPosition().toPoint()) : std::nullopt;
        // When the release probe fails, the last colour seen while moving is used instead.
        if (!colour) colour = FScreenColorUnderCursor;
        if (colour) {
            editedSlot().setRGB(colour->red(), colour->green(), colour->blue());
            // The picked colour goes into whichever slot is being edited; ccsNone refreshes every
            // control, including the hex field.
            colorChanged(TColorChangeSource::ccsNone, false);
        }
    }
    // Any button ends picking, but only the left button takes a colour.
    endScreenColorPicking();
}

bool TDlgSingleColorEdit::eventFilter(QObject* watched, QEvent* event) {
    // Undo and redo keys are handled at the form, before any child widget sees them.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool isUndo = key->matches(QKeySequence::Undo) ||
                            (key->key() == Qt::Key_Z && key->modifiers() == Qt::ControlModifier);
        const bool isRedo = key->key() == Qt::Key_Y && key->modifiers() == Qt::ControlModifier;
        if (isUndo || isRedo) {
            // Accepting ShortcutOverride makes Qt deliver the key as a KeyPress instead of firing
            // a shortcut, and that KeyPress then triggers the action.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            if (isUndo)
                actionUndo->trigger();
            else
                actionRedo->trigger();
            return true;
        }
    }
    // A left click on a colour panel selects that panel's slot, like its radio button.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (watched == panelMainColor && mouse->button() == Qt::LeftButton) selectSlot(&FMainColorSlot);
        if (watched == panelDarkShadeColor && mouse->button() == Qt::LeftButton)
            selectSlot(&FDarkShadeColorSlot);
        if (watched == panelLightShadeColor && mouse->button() == Qt::LeftButton)
            selectSlot(&FLightShadeColorSlot);
    }
    // A scroll bar drag commits nothing while it runs, so releasing the button over a scroll bar
    // or leaving it commits the state reached.
    if (event->type() == QEvent::Leave || event->type() == QEvent::MouseButtonRelease)
        for (const auto& bars : scrollBars)
            for (QScrollBar* bar : bars)
                if (watched == bar) commitHistoryState();
    return TBaseForm::eventFilter(watched, event);
}

void TDlgSingleColorEdit::keyPressEvent(QKeyEvent* event) {
    // Escape is always accepted, so the dialog never closes on it.
    if (event->key() == Qt::Key_Escape) {
        // Escape ends picking; outside picking it does not close the dialog.
        if (FScreenColorPickModeActive) endScreenColorPicking();
        event->accept();
        return;
    }
    // The OK button's handling of Enter comes before the undo and redo keys.
    if (clickOnEnter(event, OKBtn)) return;
    // Ctrl+Z and Ctrl+Y arriving at the form itself, outside the filtered children, still undo and
    // redo.
    if (event->key() == Qt::Key_Z && event->modifiers() == Qt::ControlModifier) {
        undo();
        return;
    }
    if (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier) {
        redo();
        return;
    }
    TBaseForm::keyPressEvent(event);
}

void TDlgSingleColorEdit::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // Spontaneous show events from the window system are skipped, and FShown keeps FormShow to one
    // run until the dialog is closed or finished.
    if (!event->spontaneous() && !FShown) FormShow();
}

void TDlgSingleColorEdit::FormShow() {
    // FShown is set first because colorChanged does nothing while it is false.
    FShown = true;
    const TColorBGR background(resolveSystemColor(0xFF00000Fu));
    for (TColorPadWheel* wheel : {static_cast<TColorPadWheel*>(FRGBWheelColorPad.get()),
                                  static_cast<TColorPadWheel*>(FRYBWheelColorPad.get()),
                                  static_cast<TColorPadWheel*>(FLChWheelColorPad.get())})
        wheel->setBackgroundColor(background);
    // Every pad gets the current channel depths before any colour is shown.
    for (int32_t tab = 0; tab < 4; ++tab)
        padOfTab(tab).setChannelBits(FChannelBits);
    setEditTextSilently(EditRGB, QString::fromStdString(TColorModelEdits::hexText(FMainColorSlot)));
    // Clearing the flag forces colorChanged to draw the range bars even if the slot states equal
    // the last drawn ones.
    FRangeBarsDrawn = false;
    // ccsHexEdit because the hex text was just set, so it is not rewritten; all other edits,
    // panels and pads are filled from the main slot.
    colorChanged(TColorChangeSource::ccsHexEdit, false);
    const bool projectMode = colorEditMode == TColorEditMode::cemProject;
    lablePaletteColorDescription->setVisible(projectMode);
    ColLabel->setVisible(projectMode);
    // The colour at show time is what Cancel restores and sends back.
    FInitialColor = FMainColorSlot;
    moveVisiblePad();
    // Deferred to the event loop so the layout has given the range bars their widths before they
    // are drawn.
    QTimer::singleShot(0, this, [this] {
        if (FShown) drawRangeBars();
    });
}

void TDlgSingleColorEdit::closeEvent(QCloseEvent* event) {
    // Stopping the timer keeps a pending report from reaching the listener after close.
    timerConnectedProjectUpdateTimer->stop();
    endScreenColorPicking();
    FShown = false;
    TBaseForm::closeEvent(event);
}

void TDlgSingleColorEdit::OKBtnClick() {
    // The timer is stopped so the final colour is sent exactly once, here, instead of also by a
    // pending timeout.
    timerConnectedProjectUpdateTimer->stop();
    endScreenColorPicking();
    // A change made within the last timer interval still reaches the listener,
    // so a caller that keeps what its listener got keeps the final colour.
    sendColorToListener();
    // Settings are stored only on OK; the result of storeSettings is ignored and the dialog still
    // closes with mrOk.
    storeSettings();
    FShown = false;
    setModalResult(mrOk);
}

void TDlgSingleColorEdit::CancelBtnClick() {
    timerConnectedProjectUpdateTimer->stop();
    endScreenColorPicking();
    // The initial colour is sent back, so a listener that received live colours during editing
    // ends on the colour it started with; if nothing was ever sent, sendColorToListener sees no
    // change and sends nothing.
    FMainColorSlot = FInitialColor;
    sendColorToListener();
    FShown = false;
    setModalResult(mrCancel);
}

std::string TDlgSingleColorEdit::settingsKey() const {
    return "TDlgCreateProject\\settings";
}

void TDlgSingleColorEdit::loadSettings() {
    try {
        const std::unique_ptr<TRegistryIniFile> ini = openDialogsRegistry();
        const std::string section = settingsKey();
        // A string matching no entry leaves the page at its current tab.
        const std::string editMode = ini->readString(section, "editMode", "modeRGB");
        for (int32_t i = 0; i < 4; ++i)
            if (editMode == singlecoloredit::cEditModes[i]) pageControlEditMode->setCurrentIndex(i);
        const std::string wheelMode = ini->readString(section, "wheelMode", "modeRGBSquare");
        for (int32_t i = 0; i < 4; ++i)
            if (wheelMode == singlecoloredit::cWheelModes[i]) pageControlColorPads->setCurrentIndex(i);
        checkBoxShadeScale->setChecked(ini->readBool(section, "shadeScaleActive", false));
        spinEditDarkShadeColorOpacity->setValue(ini->readInteger(section, "shadeScaleDarkOpacity", 90));
        spinEditLightShadeColorOpacity->setValue(ini->readInteger(section, "shadeScaleLightOpacity", 90));
        spinEditNumShadeSteps->setValue(ini->readInteger(section, "shadeScaleNumSteps", 2));
        const int32_t space = ini->readInteger(section, "shadeScaleColorSpace", 0);
        // A stored colour space index outside the combo box's items is ignored.
        if (space >= 0 && space < comboBoxShadeColorSpace->count())
            comboBoxShadeColorSpace->setCurrentIndex(space);
        // Shade colours use only the low 24 bits, with black and white as the defaults for dark
        // and light.
        FDarkShadeColorSlot.setColorRGB(
            TColorRGB(uint32_t(ini->readInteger(section, "shadeScaleDarkColor", 0)) & 0xFFFFFFu));
        FLightShadeColorSlot.setColorRGB(
            TColorRGB(uint32_t(ini->readInteger(section, "shadeScaleLightColor", 0xFFFFFF)) & 0xFFFFFFu));
        FPickedColors.load(FRegistryIdentifierPicks);
    } catch (const std::exception& error) {
        // Unreadable settings leave the defaults.
        log(std::string("colour editor settings not read: ") + error.what(), true);
    }
    // Reset after loading, whether or not reading failed, so colorChanged compares against the
    // shade colours actually loaded.
    FLatestRenderSlotState = currentSlotStates();
}

bool TDlgSingleColorEdit::storeSettings() {
    try {
        const std::unique_ptr<TRegistryIniFile> ini = openDialogsRegistry();
        const std::string section = settingsKey();
        ini->writeString(section, "editMode",
                         singlecoloredit::cEditModes[std::clamp(pageControlEditMode->currentIndex(), 0, 3)]);
        ini->writeString(
            section, "wheelMode",
            singlecoloredit::cWheelModes[std::clamp(pageControlColorPads->currentIndex(), 0, 3)]);
        ini->writeBool(section, "shadeScaleActive", checkBoxShadeScale->isChecked());
        ini->writeInteger(section, "shadeScaleDarkOpacity", spinEditDarkShadeColorOpacity->value());
        ini->writeInteger(section, "shadeScaleLightOpacity", spinEditLightShadeColorOpacity->value());
        ini->writeInteger(section, "shadeScaleNumSteps", spinEditNumShadeSteps->value());
        ini->writeInteger(section, "shadeScaleColorSpace", comboBoxShadeColorSpace->currentIndex());
        ini->writeInteger(section, "shadeScaleDarkColor", int32_t(FDarkShadeColorSlot.getColorRGB().value));
        ini->writeInteger(section, "shadeScaleLightColor", int32_t(FLightShadeColorSlot.getColorRGB().value));
        ini->updateFile();
        FPickedColors.store(FRegistryIdentifierPicks);
        return true;
    } catch (const std::exception& error) {
        log(std::string("colour editor settings not stored: ") + error.what(), true);
        // Besides the log entry the user gets an error message, when an event queue exists.
        if (TAppEventQueue* queue = getAppEventQueue()) {
            TMessagePopupEvent box(
                std::string("The colour editor's settings and picked colours could not be stored:\n") +
                    error.what(),
                TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
            queue->process(&box, false);
        }
        return false;
    }
}

// --- The entry points ---

TColorBGR editColorWithListener(TColorBGR color, const TCDUpdateListener& listener,
                                const std::string& pickListName, QWidget* owner) {
    // No project is passed, so the dialog runs in independent mode with default channel depths and
    // no palette index.
    TDlgSingleColorEdit dialog(owner, nullptr, pickListName);
    dialog.updateListener = listener;
    dialog.setSelectedColor(color);
    // Any result other than OK returns the colour passed in, not the edited one.
    if (dialog.showModal() != mrOk) return color;
    return dialog.getSelectedColor();
}

TColorBGR editColor(TColorBGR color, const std::string& pickListName, QWidget* owner) {
    // An empty listener means nothing is reported during editing, since sendColorToListener checks
    // it before calling.
    return editColorWithListener(color, TCDUpdateListener{}, pickListName, owner);
}

} // namespace qv
