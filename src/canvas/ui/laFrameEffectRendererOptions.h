/*
 * Settings panes for layer effects: a base pane holding the two common switches and the redraw
 * timer, and one derived pane per renderer kind (stroke, index add, drop shadow, external
 * project), each adding its own controls. Each pane is built empty and gets its renderer later
 * through the virtual initialize, so createSettingsFrame's result must have initialize called
 * before use. Each derived pane also keeps its own pointer to the renderer under its specific
 * type, which starts out null beside the base's FEffectRenderer.
 */
#pragma once

#include <memory>
#include <string>

#include <QFrame>

// Forward declarations keep the Qt widget headers out of every file that includes this one; only
// pointers to these types are held here.
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;

namespace qv {

class TDropShadowEffectRenderer;
class TExternalProjectEffectRenderer;
class TIndexAddEffectRenderer;
class TLayerComboboxDriver;
class TLayerEffectRenderer;
class TProject;
class TStrokeEffectRenderer;

// The settings pane of one layer effect: the two common switches, and a
// delayed redraw of the views that joins the changes made within 50 ms.
// Every control acts on the renderer at once.
class TFrameEffectRendererOptions : public QFrame {
    Q_OBJECT
public:
    explicit TFrameEffectRendererOptions(QWidget* parent = nullptr);
    ~TFrameEffectRendererOptions() override;

    // Overridden by every derived pane; the pane has no renderer until a caller runs this after
    // construction.
    virtual void initialize(TLayerEffectRenderer* effectRenderer);
    // Asks for one redraw of every view 50 ms after the last change.
    void updateProjectViews();
    // Null until a renderer has been stored, since FEffectRenderer starts as nullptr.
    TLayerEffectRenderer* getEffectRenderer() const { return FEffectRenderer; }

    // Public so code outside the pane can reach the common switches directly.
    QCheckBox* CheckBoxRenderOnFlattening;
    QCheckBox* CheckBoxTopLevel;
    QTimer* updateTimer;

protected:
    // The rows of the pane's own controls, above the common switches.
    QGridLayout* FGrid;
    // Protected so the derived panes can reach the renderer through the base type.
    TLayerEffectRenderer* FEffectRenderer = nullptr;
};

class TFrameStrokeEffectOptions : public TFrameEffectRendererOptions {
    Q_OBJECT
public:
    explicit TFrameStrokeEffectOptions(QWidget* parent = nullptr);
    // Overrides the base step so the stroke pane can set up its own controls as well.
    void initialize(TLayerEffectRenderer* effectRenderer) override;
    void shapeStrokeColorClick();

    QSlider* sizeTracker;
    QSpinBox* spinEditSize;
    QLabel* shapeStrokeColor;
    QLabel* labelStrokeColorIndex;
    QComboBox* comboBoxMode;
    QLabel* LabelAlphaTreshold;
    QSpinBox* spinEditAlphaTreshold;
    QSlider* alphaTresholdTracker;
    QSpinBox* spinEditOffsetX;
    QSpinBox* spinEditOffsetY;
    QLabel* lableMixedPalettesWarning;
    QLabel* LabelFrameTooLargeWarning;
    QLabel* labelLayerNotTransparentWarning;

protected:
    // Qt calls this for events of the objects this pane has been installed on as a filter;
    // returning true stops the event there.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateColorDisplay();
    // The renderer seen as its stroke type; starts null.
    TStrokeEffectRenderer* FStroke = nullptr;
};

class TFrameIndexAddEffectOptions : public TFrameEffectRendererOptions {
    Q_OBJECT
public:
    explicit TFrameIndexAddEffectOptions(QWidget* parent = nullptr);
    ~TFrameIndexAddEffectOptions() override;
    void initialize(TLayerEffectRenderer* effectRenderer) override;
    void btnOpenColorPaletteManagerClick();

    QCheckBox* checkBoxAddIndices;
    QCheckBox* checkBoxUseGrouping;
    QSpinBox* spinEditGroupSize;
    QSpinBox* spinEditGroupStart;
    QCheckBox* checkBoxReplacePalette;
    QComboBox* comboBoxColorPalette;
    QPushButton* btnOpenColorPaletteManager;
    QLabel* labelPaletteError;

private:
    void updateEnableStates();
    void refreshFileItem();
    void comboBoxColorPaletteChange();
    TIndexAddEffectRenderer* FIndexAdd = nullptr;
    std::string FInitialPaletteComboboxFileLabel;
};

class TFrameDropShadowEffectOptions : public TFrameEffectRendererOptions {
    Q_OBJECT
public:
    explicit TFrameDropShadowEffectOptions(QWidget* parent = nullptr);
    ~TFrameDropShadowEffectOptions() override;
    void initialize(TLayerEffectRenderer* effectRenderer) override;
    void shapeColorClick();

    QSpinBox* spinEditDisplayOffsetX;
    QSpinBox* spinEditDisplayOffsetY;
    QSpinBox* spinEditOpacity;
    QLabel* shapeColor;
    QLabel* labelColor;

protected:
    // Same event filter hook as the stroke pane, here for the drop shadow pane's watched objects.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDropShadowEffectRenderer* FShadow = nullptr;
};

class TFrameExternalProjectEffectOptions : public TFrameEffectRendererOptions {
    Q_OBJECT
public:
    explicit TFrameExternalProjectEffectOptions(QWidget* parent = nullptr);
    // Declared here and defined out of line because layerComboboxDriver is a unique_ptr to a type
    // only forward-declared above; its deleter needs the complete type wherever the destructor is
    // generated.
    ~TFrameExternalProjectEffectOptions() override;
    void initialize(TLayerEffectRenderer* effectRenderer) override;

    QComboBox* ComboBoxProject;
    QSpinBox* spinEditDisplayOffsetX;
    QSpinBox* spinEditDisplayOffsetY;
    QLineEdit* editFrameMultipliedOffsetX;
    QLineEdit* editFrameMultipliedOffsetY;
    QComboBox* ComboBoxFrameSelection;
    QSpinBox* SpinEditFrameSelectionValue;
    QComboBox* comboboxLayerSelection;
    QComboBox* ComboBoxExternalProjectLayers;
    QCheckBox* checkBoxRepeatX;
    QCheckBox* checkBoxRepeatY;
    QLabel* lableProjectNotLoaded;
    QLabel* labelSaveToProjectFileRequired;

private:
    void updateNotes();
    void fillLayerList();
    void applyLayerSelectionRule();
    void applyPreselectedLayerRule();
    void ComboBoxProjectChange();
    void frameMultipliedOffsetChange();
    TExternalProjectEffectRenderer* FExternal = nullptr;
    TProject* FLayerProject = nullptr;
    // Owned by the pane and destroyed with it.
    std::unique_ptr<TLayerComboboxDriver> layerComboboxDriver;
};

// The pane of the renderer's kind, not yet initialised (the renderers' own
// createSettingsFrame: model code knows no widgets, so the panes are made
// here by kind); null for an unknown kind.
std::unique_ptr<TFrameEffectRendererOptions> createSettingsFrame(TLayerEffectRenderer& renderer,
                                                                 QWidget* parent = nullptr);

} // namespace qv
