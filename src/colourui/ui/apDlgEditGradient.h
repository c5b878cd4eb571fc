#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QImage>
#include <QWidget>

#include "appframe/ui/suBaseForm.h"
#include "core/apGlobalDefinitions.h"
#include "platform/apPlatformTypes.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollBar;
class QSpinBox;
class QToolButton;

namespace qv {

class TDlgEditGradient;
class TGradient;
class TGradientSlot;
class TGradientSlotEditor;
class TImage32View;
class TManagedHalftonePattern;
class TProject;

// One shape of the gradient editor's slot strip: a key slot in its colour,
// an automatic slot hatched blue, the append position hatched grey; a bar at
// the bottom marks a selected slot, a white and black frame the cursor.
class TGradientSlotShape : public QWidget {
public:
    TGradientSlotShape(TDlgEditGradient& dialog, QWidget* parent);

    void render(int x, int y, int width, int height, bool renderCursor);

    TGradientSlot* gradientSlot = nullptr;
    bool selected = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TDlgEditGradient& FDialog;
    QImage FImage;
    bool FDragging = false;
};

// The modal editor of one gradient: title, slots (key slots naming palette
// entries, automatic slots between them), colour cycling and its speed, the
// multi-shade flag and the slot order, with a preview that may be dithered
// through a halftone pattern. It edits a working copy and writes it back on
// OK; on a project that is one undo step when storeUndoData is set.
class TDlgEditGradient : public TBaseForm {
    Q_OBJECT
public:
    // A press that moves more than this many pixels sideways drags the slots.
    static constexpr int kDragThreshold = 3;

    // Project mode.
    TDlgEditGradient(QWidget* owner, TProject* project, bool storeUndoData);
    // Palette-table mode (project presets): no project, no undo.
    TDlgEditGradient(QWidget* owner, const TRGBTable8& rgbTable);
    ~TDlgEditGradient() override;

    // The caller's gradient; the dialog edits a copy of it.
    void setGradient(TGradient* gradient);
    TGradientSlotEditor& getEditor() const { return *FEditor; }
    // The palette the working copy takes its colours from.
    TRGBTable8 getColorTable() const;
    const std::vector<TGradientSlotShape*>& getSlotShapes() const { return slotShapes; }
    TManagedHalftonePattern& getHalftonePattern() const { return *FHalftonePattern; }

    void updateDisplay();
    void updateSlotShapes();
    void renderGradientPreview();
    void renderPatternPreview();
    void updatePatternOptionsLayout();

    // Slot shape input (the shapes call these).
    void slotShapeMouseDown(TGradientSlotShape* shape, Qt::MouseButton button,
                            Qt::KeyboardModifiers modifiers, int x);
    // True when a drag starts.
    bool slotShapeMouseMove(TGradientSlotShape* shape, Qt::MouseButtons buttons, int x);
    void slotShapeMouseLeave();
    void slotShapeDrop(TGradientSlotShape* source, TGradientSlotShape* target);
    void slotShapeDblClick();
    TGradientSlotShape* shapeAt(const QPoint& globalPosition) const;

    TPoint pixelSize{1, 1};

    QLineEdit* editTitle = nullptr;
    QFrame* panelSlotShapes = nullptr;
    QLabel* labelEntriesCount = nullptr;
    QLabel* labelDistinctEntries = nullptr;
    QLabel* labelLinearRange = nullptr;
    QLabel* labelSlotData = nullptr;
    QPushButton* btAddPaletteColors = nullptr;
    QPushButton* btnAddAutoSlot = nullptr;
    QPushButton* btnRemoveSlot = nullptr;
    QToolButton* btnFunctions = nullptr;
    QPushButton* btnEditPalette = nullptr;
    QCheckBox* checkBoxMultiShade = nullptr;
    QCheckBox* checkBoxCyclingEnabled = nullptr;
    QScrollBar* speedScrollbar = nullptr;
    QLabel* labelCycleSpeed = nullptr;
    TImage32View* imageFinalGradient = nullptr;
    QComboBox* comboBoxPreviewOrientation = nullptr;
    QCheckBox* checkBoxUsePattern = nullptr;
    QPushButton* btnSelectHalftonePattern = nullptr;
    TImage32View* imagePatternPreview = nullptr;
    QWidget* panelFixedPatternOptions = nullptr;
    QCheckBox* checkBoxFitPattern = nullptr;
    QLabel* labelCaptionFixedPatternSpace = nullptr;
    QSpinBox* spinEditFixedPatternSpace = nullptr;
    QWidget* panelRepeatingPatternOptions = nullptr;
    QLabel* labelCaptionSpread = nullptr;
    QSpinBox* spinEditHalftoneSpread = nullptr;
    QLabel* labelDuplicateColorsWarning = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* BitBtn2 = nullptr;

    QMenu* popupMenuFunctions = nullptr;
    QAction* miFixateAutoSlots = nullptr;
    QAction* miFlip = nullptr;
    QMenu* miSort = nullptr;
    QAction* miSortByBrightness = nullptr;
    QAction* miSortByHue = nullptr;
    QAction* miSortBySaturation = nullptr;
    QAction* miSortByColor = nullptr;
    QAction* miReset = nullptr;
    QAction* miClear = nullptr;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    void loadDialogSettings();
    // False, with the failure reported once, when the settings could not be written.
    bool saveDialogSettings();
    void btAddPaletteColorsClick();
    void btnAddAutoSlotClick();
    void btnRemoveSlotClick();
    void btnEditPaletteClick();
    void sortClick(int kind);
    void checkBoxCyclingEnabledClick();
    void speedScrollbarChange();
    void btnSelectHalftonePatternClick();
    void OKBtnClick();
    void showFunctionsMenu();

    std::vector<TGradientSlotShape*> slotShapes;
    TGradient* FGradientProvided = nullptr;
    std::unique_ptr<TGradientSlotEditor> FEditor;
    TProject* FProject = nullptr;
    bool FStoreUndoData = false;
    TRGBTable8 FRGBTable{};
    int FMouseStartDragX = -1;
    std::unique_ptr<TManagedHalftonePattern> FHalftonePattern;
    bool FShown = false;
};

} // namespace qv
