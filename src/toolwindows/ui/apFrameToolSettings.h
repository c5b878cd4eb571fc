#pragma once

// The settings frames of the tool options window. Each frame edits the
// process-wide tool settings records directly (the tools read them while
// they work), shows its controls in groups that wrap to the frame's width,
// and, where other parts of the program change its settings, reloads its
// controls on their UI update events. The frames never touch the settings
// store: it reads the records at start and writes them at the end.
//
// Flow of a frame: the window creates it, calls initialize once (controls
// loaded, event handler registered), sets its option flags and calls
// updateAllowedControls before showing it.

#include <QFrame>
#include <QSize>
#include <QString>

#include <cstdint>

#include "events/apAppEventQueue.h"

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace qv {

class FlowLayout;

class TFrameToolSettings : public QFrame {
    Q_OBJECT
public:
    // An empty heading makes a frame without heading panel.
    TFrameToolSettings(QWidget* owner, const char* objectName, const QString& heading, int32_t helpContext);
    // Takes the frame's event handler off the application event queue.
    ~TFrameToolSettings() override;

    // Called once after creation: the starting size, the controls loaded,
    // the event handler registered.
    virtual void initialize();
    // Loads every control from the settings records.
    virtual void updateSettings() {}
    // Shows the panels the option flags name; frames without flags have none.
    virtual void updateAllowedControls() {}

    // The size offered, raised to what the visible controls need at that
    // width: never smaller than the content, never lowered.
    QSize frameCanResize(QSize newSize) const;
    int32_t getHelpContext() const { return FHelpContext; }

    QFrame* panelHeading = nullptr;
    QLabel* labelHeading = nullptr;
    QWidget* flowPanel = nullptr;

protected:
    // A group of controls in the flow panel, laid out in a row.
    QFrame* addGroup(const char* name);
    QHBoxLayout* groupLayout(QFrame* group) const;
    QCheckBox* addCheckBox(QFrame* group, const char* name, const QString& caption, const QString& hint = {});
    QRadioButton* addRadioButton(QFrame* group, const char* name, const QString& caption,
                                 const QString& hint = {});
    QSpinBox* addSpinEdit(QFrame* group, const char* name, int32_t minimum, int32_t maximum, int32_t value,
                          const QString& hint = {});
    QLabel* addLabel(QFrame* group, const char* name, const QString& caption);

    // Registers the handler that calls updateSettings for the events
    // acceptsEvent takes.
    void registerEventHandler();
    virtual bool acceptsEvent(const TAppEvent& /*event*/) const { return false; }
    // A UI update event processed at once, with this frame as sender or none.
    void sendUiUpdate(TUiUpdateElementsSet elements, bool withSender);
    // A UI update event from another sender that names one of the elements.
    bool isUiUpdateFromOther(const TAppEvent& event, TUiUpdateElementsSet elements) const;
    // A UI update event, from any sender, that names the element.
    static bool isUiUpdateOf(const TAppEvent& event, TUiUpdateElements element);

private:
    class THandler;
    int32_t FHelpContext;
    FlowLayout* FFlow = nullptr;
    THandler* FEventHandler = nullptr;
    TAppEventQueue* FEventQueue = nullptr;
};

// The frame of the line, curve, polygon, rectangle and oval tools: how
// lines are dotted, the shift lock, extended shape editing and pixel-perfect
// strokes.
class TFrameLineSettings : public TFrameToolSettings {
    Q_OBJECT
public:
    explicit TFrameLineSettings(QWidget* owner = nullptr);

    void initialize() override;
    void updateSettings() override;
    void updateAllowedControls() override;

    bool allowExtendedEdit = false;
    bool allowEvenStepping = false;
    bool allowPixelPerfectDrawing = false;

    QRadioButton* Continous = nullptr;
    QRadioButton* Every = nullptr;
    QRadioButton* Total = nullptr;
    QFrame* panelNDefinition = nullptr;
    QSpinBox* NSpinEdit = nullptr;
    QFrame* panelExtendedEditMode = nullptr;
    QCheckBox* checkBoxExtendedEditMode = nullptr;
    QFrame* panelPixelPerfectDrawing = nullptr;
    QCheckBox* checkBoxPixelPerfectDrawing = nullptr;
    QFrame* panelEvenStepping = nullptr;
    QRadioButton* radioButtonShiftIsomentricLock = nullptr;
    QRadioButton* radioButtonShiftEvenSegmentsLock = nullptr;

protected:
    bool acceptsEvent(const TAppEvent& event) const override;

private:
    void dottingClick(QRadioButton* clicked);
    void NSpinEditChange(int value);
};

} // namespace qv
