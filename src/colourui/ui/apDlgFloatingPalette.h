#pragma once

// The palette tool window: the palette of the current project's active frame
// as a 16 x 16 grid that fills the window, the pick of the drawing colours,
// and in its edit area the RGB, HSL, edit and move, contrast and stencil
// pages. Every change is previewed live in the project and stored as one
// undo step with the renumbered pixels (TFloatingPaletteEditCycle).

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appframe/apMenuModel.h"
#include "appframe/ui/suToolingForm.h"
#include "colourui/apFloatingPaletteEditCycle.h"

class QAction;
class QCheckBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollBar;
class QSpinBox;
class QTabBar;
class QTabWidget;
class QTimer;
class QToolButton;

namespace qv {

class TDlgFloatingPalette;
class TDlgFloatingPaletteAppEventHandler;

// A range image above an RGB or HSL bar: one row of colours from its source
// for the image's width, stretched to its height; a click or a drag with the
// left button hands the position over.
class TPaletteRangeImage : public QWidget {
public:
    using TRowSource = std::function<std::vector<uint32_t>(int32_t width)>;
    using TPick = std::function<void(int32_t x, int32_t width)>;
    TPaletteRangeImage(const char* name, TRowSource source, TPick pick, QWidget* parent);
    // Takes the row again from the source.
    void rebuild();
    // The colour shown at x (0xFFRRGGBB), 0 outside the row.
    uint32_t pixelAt(int32_t x) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    TRowSource FSource;
    TPick FPick;
    std::vector<uint32_t> FRow;
};

// The grid's surface: paints the grid and hands mouse input to the window.
class TFloatingPaletteBox : public QWidget {
public:
    TFloatingPaletteBox(TDlgFloatingPalette& form, QWidget* parent);
    // Draws the grid again and shows it.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TDlgFloatingPalette& FForm;
};

// A key of the main window that reaches the active tool window.
struct TWindowShortcut {
    TShortCut shortCut = 0;
    std::function<void()> command;
};

class TDlgFloatingPalette : public TToolingForm {
    Q_OBJECT
public:
    // What the main window offers the palette window; installed by the main window.
    struct THost {
        // The key of a main-window menu item (the hidden shortcut items too); 0 for none.
        std::function<TShortCut(const std::string& itemName)> shortCutOf;
        // The keys that reach the active tool window; an empty list for none.
        std::function<void(std::vector<TWindowShortcut> shortcuts)> setWindowShortcuts;
        // Runs a main-window command (miPreviousFrame, miNextFrame).
        std::function<void(const std::string& itemName)> runMainCommand;
        // The check mark of the show item follows the window.
        std::function<void(bool shown)> setShownCheck;
    };
    static THost& host();

    explicit TDlgFloatingPalette(QWidget* owner);
    ~TDlgFloatingPalette() override;

    TFloatingPaletteEditCycle& cycle() { return FCycle; }

    void loadDataFromProject();
    void cancelPendingOperations();
    // The pipette's pick: the entry's selection flag on the edit (or contrast) page.
    void selectColor(int32_t index, bool select);
    void ensureStencilTab();
    void ensureRgbHslTab();
    void toggleSelectEditArea();
    void storeActiveArea();
    void restoreActiveArea();
    int32_t getPreferredHeight(int32_t precalculated) override;
    // The grid's layout for the window's size: slots of at least 3 pixels.
    void updatePaletteLayout();
    std::string getColorDetailsText(int32_t entry);
    // Redraws the grid and sets every control from the cycle.
    void refreshAll();
    // The page's help text, the caption.
    void updatePageTexts();
    // The keys of the main window this window takes while active.
    std::vector<std::pair<QAction*, std::string>> borrowedShortcuts() const;
    void copyShortcuts();
    // The colour editor on the entry (the one of the latest press when outside 0..255).
    void openSingleColorEdit(int32_t entry);
    void storeSettings();
    void loadSettings();

    // Mouse on the grid (from the paint box).
    void gridPress(int32_t entry, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                   const QPoint& globalPos = QPoint());
    void gridMove(int32_t entry, int32_t unclampedEntry, Qt::MouseButtons buttons,
                  Qt::KeyboardModifiers modifiers);
    void gridRelease(Qt::MouseButton button);
    void gridLeave();

    // Components, by their names.
    QFrame* panelPaletteArea = nullptr;
    TFloatingPaletteBox* PaintboxPalette = nullptr;
    QFrame* panelColorInfo = nullptr;
    QLabel* lblColorDetails = nullptr;
    QFrame* PanelBottomControls = nullptr;
    QTabWidget* PageControlModes = nullptr;
    QFrame* panelLowerOptions = nullptr;
    QPushButton* btnRemapColors = nullptr;
    QLineEdit* editWebColor = nullptr;
    QTabBar* tabControlOverallEditSwitch = nullptr;
    TPaletteRangeImage* imageRGBRedRange = nullptr;
    TPaletteRangeImage* imageRGBGreenRange = nullptr;
    TPaletteRangeImage* imageRGBBlueRange = nullptr;
    TPaletteRangeImage* ImageHueRange = nullptr;
    TPaletteRangeImage* ImageSatRange = nullptr;
    TPaletteRangeImage* ImageBrightRange = nullptr;
    QScrollBar* scrollbarRGBRed = nullptr;
    QScrollBar* scrollbarRGBGreen = nullptr;
    QScrollBar* scrollbarRGBBlue = nullptr;
    QLabel* labelRGBRedValue = nullptr;
    QLabel* labelRGBGreenValue = nullptr;
    QLabel* labelRGBBlueValue = nullptr;
    QScrollBar* scrollbarHSLHue = nullptr;
    QScrollBar* scrollbarHSLSaturation = nullptr;
    QScrollBar* scrollbarHSLLightness = nullptr;
    QLabel* HueLabel = nullptr;
    QLabel* SatLabel = nullptr;
    QLabel* BrightLabel = nullptr;
    QToolButton* btnSingleSelectCE = nullptr;
    QToolButton* btnRangeSelectionCE = nullptr;
    QToolButton* btnRectangleSelectionCE = nullptr;
    QToolButton* btnSingleSelectCT = nullptr;
    QToolButton* btnRangeSelectionCT = nullptr;
    QToolButton* btnRectangleSelectionCT = nullptr;
    QPushButton* btnOkCE = nullptr;
    QPushButton* btnCancelCE = nullptr;
    QScrollBar* HueScrollCT = nullptr;
    QScrollBar* SaturationScrollCT = nullptr;
    QScrollBar* BrightnessScrollCT = nullptr;
    QScrollBar* ContrastScrollCT = nullptr;
    QLabel* lblHueCT = nullptr;
    QLabel* lblSaturationCT = nullptr;
    QLabel* lblBrightnessCT = nullptr;
    QLabel* lblContrastCT = nullptr;
    QPushButton* btnOkCt = nullptr;
    QPushButton* btnCancelCt = nullptr;
    QPushButton* btnResetHSBC = nullptr;
    QSpinBox* spinEditTolerance = nullptr;
    QCheckBox* checkBoxUpdateStencil = nullptr;
    QPushButton* btnInvertStencil = nullptr;
    QPushButton* btnClearStencil = nullptr;
    QPushButton* btnPickFromCanvas = nullptr;
    QPushButton* btnLoadStencil = nullptr;
    QPushButton* btnSaveStencil = nullptr;
    QTimer* UpdateTimer = nullptr;
    QTimer* StencilUpdateTimer = nullptr;
    QMenu* PopupMenuExtraFunctions = nullptr;
    QAction* miSwitchAutoColorEditActivation = nullptr;
    QAction* miAutoApplyColorMovementsToPixels = nullptr;
    QAction* miAutoSelectFirstColor = nullptr;
    QAction* miAutoCommitMovement = nullptr;
    // The edit page's menu (right button on the grid, btnMenuColorEdit) and
    // the contrast page's.
    QMenu* PopupMenuColorEdit = nullptr;
    QMenu* PopupMenuContrast = nullptr;
    QToolButton* btnMenuColorEdit = nullptr;
    QToolButton* btnShowUnusedColorsCE = nullptr;
    QAction* ActionShowUnusedColors = nullptr;
    // The commands of the edit and contrast pages, by their names.
    QAction* actionNamed(const char* name) const;
    // The edit page's commands enabled by what is pending and selected.
    void updateActionStates();
    // Whether the clipboard holds palette colours as text.
    bool canPasteColors() const;
    // The drag actions, one exclusive group.
    QAction* actionCopyAndBlackenSourceOnDrag = nullptr;
    QAction* actionCopyOnDrag = nullptr;
    QAction* actionSwapOnDrag = nullptr;
    QAction* actionMoveOnDrag = nullptr;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    QWidget* buildRgbPage();
    QWidget* buildHslPage();
    QWidget* buildEditPage();
    // The single, range and rectangle selection buttons of a page, named
    // with the page's suffix, in one row.
    QHBoxLayout* buildSelectionModeRow(QWidget* page, const char* suffix, QToolButton*& single,
                                       QToolButton*& range, QToolButton*& rectangle);
    QWidget* buildContrastPage();
    QWidget* buildStencilPage();
    void buildActions();
    QAction* makeAction(const char* name, std::function<void()> command);
    void applyAreaSwitch();
    void pageChanged(int index);
    void updateEditors();
    void contrastBarsChanged();
    void webColorEdited(const QString& text);
    void loadStencilFile();
    void saveStencilFile();
    void remapColors();
    void windowActivated();
    void windowDeactivated();
    void setDragTransportMode(TColorTransportMode mode);
    void buildColorEditMenus();
    void copyColors();
    void pasteColors();
    void createGradientFromSelection();
    void remapToSelection(bool brush);
    void reduceColors();
    void removeColors(TColorRemovalMethod method, TColorRemovalDetection detection);
    // Alt went down or up while a drag runs: swallowed, the preview redrawn.
    bool dragModifierKey(QKeyEvent* event);
    void updateCursor(int32_t hoveredEntry, bool leftHeld);

    TFloatingPaletteEditCycle FCycle;
    TDlgFloatingPaletteAppEventHandler* FEventHandler = nullptr;
    std::vector<std::pair<QAction*, std::string>> FBorrowed;
    bool FSettingControls = false;
    bool FWebCodeChanged = false;
    int32_t FStoredEditTabIndex = 0;
    int32_t FStoredOverallAreaTabIndex = 0;
    int32_t FCursorNumber = -1;
    bool FSettingsStored = false;
};

// The one palette window of the program; null before start-up made it.
TDlgFloatingPalette* getFloatingPalette();

} // namespace qv
