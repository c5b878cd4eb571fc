#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/apMsgDlgTypes.h"

class QAbstractButton;
class QMessageBox;

namespace qv {

// The buttons a message box shows, each with the modal result it answers.
using TMessageBoxButtonResults = std::vector<std::pair<QAbstractButton*, int32_t>>;

// Adds the chosen buttons to a box in the class library's order ("All" as a
// button of its own, since it has no standard one); a box with none gets OK.
TMessageBoxButtonResults addMessageBoxButtons(QMessageBox& box, TMsgDlgButtons buttons);

// The modal result of the button the box was ended with; Cancel when it was
// ended by none of them.
int32_t clickedButtonResult(const QMessageBox& box, const TMessageBoxButtonResults& results);

} // namespace qv
