#pragma once

#include <QFrame>

#include <array>

#include "events/apAppEventQueue.h"
#include "tools/apFourPointTransformation.h"
#include "tools/apFourPointTransformationHandler.h"
#include "tools/framework/apToolSettings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace qv {

// The settings panel of the transformation tools: it edits the process-wide
// transformation settings and announces every edit with a settings-changed
// event; its command buttons post transformation operations that the active
// transformation tool carries out. It follows settings changed elsewhere and
// the reference-point dock of the transformation being edited.
class TFrameFourPointTransformation : public QFrame {
    Q_OBJECT
public:
    enum class TOption {
        fptoTransformationMode,
        fptoProcessing,
        fptoReferencePoint,
        fptoMetaTransform,
        fptoExtra
    };
    using TOptions = TEnumSet<TOption>;

    explicit TFrameFourPointTransformation(QWidget* owner = nullptr);
    // Takes the panel's event handler off the application event queue.
    ~TFrameFourPointTransformation() override;

    // Shows the settings and starts following their changes.
    void initialize();
    // Shows the groups of the options, hides the others.
    void setOptions(TOptions options);
    TOptions getOptions() const { return FOptions; }
    // The panel shows no shortcuts.
    void updateShortcuts() {}

    // The groups and controls, named as the tool options window finds them.
    QFrame* panelHeading = nullptr;
    QLabel* Label3 = nullptr;
    QFrame* flowPanel = nullptr;
    QFrame* panelTransformationMode = nullptr;
    QLabel* Label1 = nullptr;
    QRadioButton* radioButtonLinear = nullptr;
    QRadioButton* radioButtonPerspective = nullptr;
    QFrame* panelProcessing = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* comboBoxPreProcessing = nullptr;
    QLabel* label7 = nullptr;
    QComboBox* comboBoxPostProcessing = nullptr;
    QCheckBox* checkBoxPreviewProcessing = nullptr;
    QFrame* panelReferencePoint = nullptr;
    QLabel* label5 = nullptr;
    QToolButton* btnTopLeft = nullptr;
    QToolButton* btnTopCenter = nullptr;
    QToolButton* btnTopRight = nullptr;
    QToolButton* btnLeftCenter = nullptr;
    QToolButton* btnCenter = nullptr;
    QToolButton* btnRightCenter = nullptr;
    QToolButton* btnBottomLeft = nullptr;
    QToolButton* btnBottomCenter = nullptr;
    QToolButton* btnBottomRight = nullptr;
    QCheckBox* checkBoxRelativeReferencePoint = nullptr;
    QFrame* panelMetaTransform = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* btnXFlip = nullptr;
    QPushButton* btnYFlip = nullptr;
    QPushButton* btnRotate90Ccw = nullptr;
    QPushButton* btnRotate90Cw = nullptr;
    QFrame* panelExtra = nullptr;
    QLabel* label8 = nullptr;
    QCheckBox* checkBoxShowHandles = nullptr;

private:
    class TLocalAppEventHandler;

    void updateControls();
    void updateReferencePointButtons(TFourPointTransformation::TReferencePointDock dock);
    // The smallest size that shows the visible groups whole.
    void updateMinimumSize();
    void announce(TTransformationSettingsElement element);
    void trigger(TTransformationOperationTriggered::TOperation operation);

    void radioButtonModeClick();
    void comboBoxPreProcessingChange();
    void comboBoxPostProcessingChange();
    void checkBoxPreviewProcessingClick();
    void checkBoxRelativeReferencePointClick();
    void checkBoxShowHandlesClick();

    TOptions FOptions;
    // The reference-point buttons by dock (index = dock value; 0 unused).
    std::array<QToolButton*, 10> FReferencePointButtons{};
    TLocalAppEventHandler* FEventHandler = nullptr;
    TAppEventQueue* FEventQueue = nullptr;
};

} // namespace qv
