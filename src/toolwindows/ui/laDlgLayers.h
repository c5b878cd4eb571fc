#pragma once

// The layers window: the layer list of the current project with the blend
// mode and opacity of the selected layers, the project switches (alpha
// plane, stencil, spare frame, one palette for all layers), the transparent
// colour of all layers, the planes, the canvas background and a page of
// warnings. Model changes go through the layer services of the document,
// which record their undo steps; the window keeps only the opacities from
// the start of an opacity edit, so that the edit becomes one step.

#include <QPointer>

#include <map>
#include <string>

#include "appframe/apMenuModel.h"
#include "appframe/ui/suToolingForm.h"
#include "events/apAppEventQueue.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class QToolButton;
class QWidget;

namespace qv {

class TDlgLayers;
class TFrameLayerList;
class TProject;
class TProjectLayer;

class TDlgLayersAppEventHandler : public TAppEventHandler {
public:
    explicit TDlgLayersAppEventHandler(TDlgLayers& dlgLayers) : FDlgLayers(dlgLayers) {}
    bool canProcess(const TAppEvent& event) override;
    void process(TAppEvent& event) override;

private:
    TDlgLayers& FDlgLayers;
};

class TDlgLayers : public TToolingForm {
    Q_OBJECT
public:
    explicit TDlgLayers(QWidget* owner = nullptr);
    ~TDlgLayers() override;

    void loadDataFromProject(TProject* project, bool focusActiveLayer);
    TProject* getProject() const { return FProject; }
    TFrameLayerList* getLayerList() const { return FFrameLayerList; }
    void updateShortcuts();
    void processMouseWheel(int wheelDelta);
    void updateWarnings();
    void updateProjectSwitches();
    void updatePlaneControls();
    void showLayerBlendMode(const TProjectLayer* layer);
    void showLayerOpacity(const TProjectLayer* layer);
    void layerSettingsChanged(TProjectLayer* layer);
    void selectedLayerChanged(TProjectLayer* layer);
    void fillBlendModeList();
    void commitOpacityChange();
    void saveLayerOpacities();
    // Runs the command of a context-menu item or shortcut by its action name.
    void executeAction(const std::string& name);
    QAction* findAction(const std::string& name) const;

    QTabWidget* pageControl = nullptr;
    QWidget* tabSheetLayers = nullptr;
    QWidget* tabSheetBackgroundSettings = nullptr;
    QWidget* tabSheetWarning = nullptr;
    QComboBox* comboBoxBlendMode = nullptr;
    QSpinBox* spinEditOpacity = nullptr;
    QToolButton* btnLayerTransparency = nullptr;
    QToolButton* btnAlphaPlane = nullptr;
    QToolButton* btnStencil = nullptr;
    QToolButton* btnSpareFrame = nullptr;
    QToolButton* btnGlobalPalette = nullptr;
    QWidget* panelLayerList = nullptr;
    QToolButton* BtnAddLayer = nullptr;
    QToolButton* btnAddImageLayer = nullptr;
    QToolButton* btnDeleteLayer = nullptr;
    QToolButton* BtnEdit = nullptr;
    QToolButton* BtnLightTableSettings = nullptr;
    QToolButton* btnColorPlaneVisibility = nullptr;
    QToolButton* btnAlphaPlaneVisibility = nullptr;
    QComboBox* ComboBoxLayerEditSelect = nullptr;
    QRadioButton* RadioButtonBackgroundPattern = nullptr;
    QRadioButton* RadioButtonBackgroundColor = nullptr;
    QRadioButton* RadioButtonBackgroundColorIndex = nullptr;
    QLabel* labelBackgroundColor = nullptr;
    QLabel* labelBackgroundColorIndex = nullptr;
    // The clickable swatches beside the two labels.
    QFrame* ShapeBackgroundColor = nullptr;
    QFrame* ShapeBackgroundColorIndex = nullptr;
    QPushButton* BtnLoadProjects = nullptr;
    QLabel* labelWarnings = nullptr;
    QMenu* popupMenuLayerEntries = nullptr;
    QMenu* popupMenuNewLayer = nullptr;
    QTimer* UpdateTimer = nullptr;
    QTimer* timerFinalizeOpacityChange = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A click on a swatch: a free colour, or an entry of the active layer's
    // colour table, becomes the background and its mode is selected.
    void pickBackgroundColor();
    void pickBackgroundColorIndex();
    // The two swatches and labels from the stack.
    void showBackgroundColors();

private:
    void buildLayersPage();
    void buildBackgroundPage();
    void buildWarningPage();
    void buildMenus();
    QAction* addLayerAction(QMenu* menu, const char* name, const QString& caption);
    void comboBoxBlendModeChange(int index);
    void spinEditOpacityChange(int value);
    void btnLayerTransparencyClick();
    void btnStencilClick();
    void btnGlobalPaletteClick();
    void btnPlaneVisibilityClick(int planeBit);
    void comboBoxLayerEditSelectChange(int index);
    void backgroundModeClicked(int mode);
    void actionFlattenEffects();
    void actionEditEffectSettings();
    void actionTurnInto(bool image);
    void openLightTableSettings();
    void popupMenuLayerEntriesPopup();
    void showMainMenuCheck(bool checked);
    void sendUiUpdate(TUiUpdateElementsSet elements);

    TProject* FProject = nullptr;
    TFrameLayerList* FFrameLayerList = nullptr;
    std::map<std::string, int32_t> FSavedLayerOpacities;
    TDlgLayersAppEventHandler* FEventHandler = nullptr;
    std::map<std::string, QAction*> FActions;
    // Shortcut of the named entry, by action name.
    std::map<std::string, TShortCut> FShortcuts;
    bool FUpdatingControls = false;
};

// The one layers window of the program, created at start-up as a tool
// window of the main window (owner).
void createLayersWindow(QWidget* owner);
void freeLayersWindow();
TDlgLayers* getLayersWindow();

} // namespace qv
