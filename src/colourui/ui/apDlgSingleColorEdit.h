#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPoint>

#include "appframe/ui/suBaseForm.h"
#include "colourui/apColorModelEdits.h"
#include "colourui/apColorPads.h"
#include "colourui/apPickedColors.h"
#include "core/apColorTypes.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSpinBox;
class QTabWidget;
class QTimer;
class QWidget;

namespace qv {

class TProject;
class TColorPadView;
class TColorRangeBar;
class TPickedColorSwatch;

enum class TColorEditMode { cemProject, cemIndependent };

// The live-preview listener: red, green, blue and the palette index (-1 when
// none was given).
using TCDUpdateListener = std::function<void(uint8_t red, uint8_t green, uint8_t blue, int32_t index)>;

// The three colour slots of the editor and which one is edited.
struct TColorEditSlotStates {
    TRGBEntry mainColorSlot;
    TRGBEntry darkShadeColorSlot;
    TRGBEntry lightShadeColorSlot;
    const TRGBEntry* selectedSlot = nullptr;

    bool equals(const TColorEditSlotStates& other) const {
        return mainColorSlot.equals(other.mainColorSlot) &&
               darkShadeColorSlot.equals(other.darkShadeColorSlot) &&
               lightShadeColorSlot.equals(other.lightShadeColorSlot) && selectedSlot == other.selectedSlot;
    }
};

// The modal editor of one colour: four colour pads, RGB, HSB, HSL and LCh
// edits with range bars, a hexadecimal field, a list of picked colours,
// picking from the screen and an undo history of its own.
//
// With a project the colours are reduced to its channel depths and the
// palette index is shown; the dialog never changes the project: the caller
// writes the result, and a live preview goes through updateListener.
class TDlgSingleColorEdit : public TBaseForm {
    Q_OBJECT
public:
    TDlgSingleColorEdit(QWidget* owner, TProject* project, const std::string& registryIdentifierPicks);
    ~TDlgSingleColorEdit() override;

    // The colour value with red in the low byte.
    void setSelectedColor(TColorBGR color);
    TColorBGR getSelectedColor() const;
    // Project mode only: the palette index and its table entry (red, green,
    // blue, spare byte as one value, red lowest).
    void setSelectedColorIndex(int32_t index, uint32_t rgbTableEntry);

    TCDUpdateListener updateListener;
    // Where screen picking reads a pixel; tests put a fake here.
    std::function<std::optional<TColorBGR>(QPoint)> screenColorProbe;

    TColorEditMode colorEditMode = TColorEditMode::cemIndependent;

    // The change update every control runs after writing the edited slot.
    void colorChanged(TColorChangeSource source, bool fromScrollBar);
    void commitHistoryState();
    void undo();
    void redo();
    void sendColorToListener();
    bool isScreenColorPickModeActive() const { return FScreenColorPickModeActive; }
    void startScreenColorPicking();
    void endScreenColorPicking();
    const TChannelBitDepthSettings& getChannelBits() const { return FChannelBits; }
    int32_t getHistoryPosition() const { return FHistoryPosition; }
    int32_t getHistoryCount() const { return int32_t(FHistory.size()); }
    const TPickedColors& pickedColors() const { return FPickedColors; }
    const TRGBEntry& mainColorSlot() const { return FMainColorSlot; }
    const TRGBEntry& darkShadeColorSlot() const { return FDarkShadeColorSlot; }
    const TRGBEntry& lightShadeColorSlot() const { return FLightShadeColorSlot; }
    TColorPad& padOfTab(int32_t tab) const;
    TColorPadSquare& squarePad() const { return *FSquareColorPad; }
    TColorPadRGBWheel& rgbWheelPad() const { return *FRGBWheelColorPad; }
    TColorPadRYBWheel& rybWheelPad() const { return *FRYBWheelColorPad; }
    TColorPadCieLChWheel& lchWheelPad() const { return *FLChWheelColorPad; }

    // Controls, named as the form names them.
    QTabWidget* pageControlColorPads = nullptr;
    std::array<QWidget*, 4> padImages{};
    std::array<QWidget*, 4> sliderImages{};
    QFrame* panelMainColor = nullptr;
    QRadioButton* radioButtonMainColor = nullptr;
    QFrame* ShapeOldColor = nullptr;
    QFrame* panelPickedColors = nullptr;
    std::vector<QWidget*> FPickedColorShapes;
    QTabWidget* pageControlEditMode = nullptr;
    // [model][channel]: RGB, HSB, HSL, LCh pages; hue or red first.
    std::array<std::array<QSpinBox*, 3>, 4> spinEdits{};
    std::array<std::array<QScrollBar*, 3>, 4> scrollBars{};
    std::array<std::array<QWidget*, 3>, 4> rangeBars{};
    QLineEdit* EditRGB = nullptr;
    QLabel* lablePaletteColorDescription = nullptr;
    QLabel* ColLabel = nullptr;
    QCheckBox* checkBoxShadeScale = nullptr;
    QFrame* panelExtendedRamp = nullptr;
    QRadioButton* radioButtonDarkShadeColor = nullptr;
    QFrame* panelDarkShadeColor = nullptr;
    QRadioButton* radioButtonLightShadeColor = nullptr;
    QFrame* panelLightShadeColor = nullptr;
    QSpinBox* spinEditDarkShadeColorOpacity = nullptr;
    QSpinBox* spinEditLightShadeColorOpacity = nullptr;
    QComboBox* comboBoxShadeColorSpace = nullptr;
    QSpinBox* spinEditNumShadeSteps = nullptr;
    QPushButton* btnPickColor = nullptr;
    QFrame* panelPickingScreenColor = nullptr;
    QLabel* labelPickingScreenColorInfo = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QTimer* timerConnectedProjectUpdateTimer = nullptr;
    QAction* actionUndo = nullptr;
    QAction* actionRedo = nullptr;

    // Mouse on the pads, sliders, range bars and swatches (the views call these).
    void padMouse(int32_t tab, QPoint position, bool initialClick);
    void sliderMouse(int32_t tab, int32_t x);
    void rangeBarMouse(int32_t model, int32_t channel, int32_t x, int32_t width);
    void pickedColorReleased(int32_t index, Qt::MouseButton button);

    void OKBtnClick();
    void CancelBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void buildForm();
    QWidget* buildModelPage(int32_t model);
    void FormShow();
    TColorEditSlotStates currentSlotStates() const;
    void restoreSlotStates(const TColorEditSlotStates& state);
    void selectSlot(TRGBEntry* slot, TColorChangeSource source = TColorChangeSource::ccsNone);
    void syncModelEdits(TColorChangeSource source, bool fromScrollBar);
    void drawRangeBars();
    void moveVisiblePad();
    void repaintPad(int32_t tab);
    void refreshPickedColors();
    void showSlotColors();
    void rgbSpinChanged(int32_t channel);
    void rgbScrollAction(int32_t channel, int action);
    void rgbScrollChanged(int32_t channel);
    void modelSpinChanged(int32_t model, int32_t channel);
    void modelScrollChanged(int32_t model, int32_t channel);
    void hexEditChanged();
    void hexEditLeft();
    void padTabChanged();
    void loadSettings();
    // False, with the error reported, when the settings could not be written.
    bool storeSettings();
    int32_t channelBitsOf(int32_t channel) const;
    TRGBEntry& editedSlot() { return *FColorSlotToEdit; }
    std::string settingsKey() const;

    int32_t FConnectedProjectPaletteIndex = -1;
    bool FScreenColorPickModeActive = false;
    std::optional<TColorBGR> FScreenColorUnderCursor;
    TRGBEntry FMainColorSlot;
    TRGBEntry FInitialColor;
    TRGBEntry FDarkShadeColorSlot;
    TRGBEntry FLightShadeColorSlot{255, 255, 255};
    TRGBEntry* FColorSlotToEdit = nullptr;
    TRGBEntry FPreviousValue;
    TColorEditSlotStates FLatestRenderSlotState;
    bool FRangeBarsDrawn = false;
    TRGBEntry FLastColorSentToProject;
    TPickedColors FPickedColors;
    std::string FRegistryIdentifierPicks;
    TChannelBitDepthSettings FChannelBits;
    std::unique_ptr<TColorPadSquare> FSquareColorPad;
    std::unique_ptr<TColorPadRGBWheel> FRGBWheelColorPad;
    std::unique_ptr<TColorPadRYBWheel> FRYBWheelColorPad;
    std::unique_ptr<TColorPadCieLChWheel> FLChWheelColorPad;
    std::vector<TColorEditSlotStates> FHistory;
    int32_t FHistoryPosition = 0;
    bool FShown = false;
};

// Opens the editor without a project on the colour (red in the low byte);
// answers the edited colour on OK, else the given one. pickListName names the
// remembered list of picked colours.
TColorBGR editColor(TColorBGR color, const std::string& pickListName, QWidget* owner = nullptr);
// The same, with a live-preview listener.
TColorBGR editColorWithListener(TColorBGR color, const TCDUpdateListener& listener,
                                const std::string& pickListName, QWidget* owner = nullptr);

} // namespace qv
