#pragma once

#include <QString>

#include "events/apAppEventQueue.h"

namespace qv {

// Shows the message box that a message popup event asks for, modally, and
// stores the modal result (mrYes, mrOk, ...) in the event; closing the box
// without a button gives mrCancel.
class TMessagePopupEventHandler : public TAppEventHandler {
public:
    bool canProcess(const TAppEvent& event) override;
    void process(TAppEvent& event) override;
};

// The title of every message box of the program: the product name. The kind
// of a message shows in the box's icon.
QString messageBoxTitle();

// Shows a modal message box of the kind with the buttons (OK when none) and
// returns the modal result.
int32_t showMessagePopup(const std::string& text, TMsgDlgType msgDlgType, TMsgDlgButtons msgDlgButtons);

// Registers the handler with the application event queue at start-up, and
// removes it again at shut-down.
void registerMessagePopupHandler();
void unregisterMessagePopupHandler();

} // namespace qv
