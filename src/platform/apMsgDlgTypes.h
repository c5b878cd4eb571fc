#pragma once

#include <cstdint>
#include <initializer_list>

namespace qv {

// The kinds of a message box, in the class library's order.
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The buttons of a message box, in the class library's order.
enum class TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};

// A set of message-box buttons.
class TMsgDlgButtons {
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
        for (TMsgDlgBtn button : buttons)
            FBits |= bit(button);
    }
    constexpr bool contains(TMsgDlgBtn button) const { return (FBits & bit(button)) != 0; }
    constexpr bool isEmpty() const { return FBits == 0; }
    friend constexpr bool operator==(TMsgDlgButtons, TMsgDlgButtons) = default;

private:
    static constexpr uint16_t bit(TMsgDlgBtn button) { return uint16_t(1u << unsigned(button)); }
    uint16_t FBits = 0;
};

} // namespace qv
