#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <QObject>

#include "platform/apMsgDlgTypes.h"

class QWidget;

namespace qv {

// Which remembered check-box state suppresses the box.
enum class TAMBehavior { amShowUnchecked, amShowChecked };

// A modal message box with a "do not show again" check box. Its answer and
// the check box are remembered as two numbers under a settings key
// ("<name>Check" and "<name>Result"); once the box was ticked it is not shown
// again and the remembered answer is returned instead.
class TAdvMsgBox : public QObject {
    Q_OBJECT
public:
    explicit TAdvMsgBox(QObject* owner = nullptr);
    ~TAdvMsgBox() override;

    const std::vector<std::string>& getText() const { return fText; }
    void setText(const std::vector<std::string>& lines) { fText = lines; }
    const std::string& getTitle() const { return fTitle; }
    void setTitle(const std::string& title) { fTitle = title; }
    const std::string& getCBoxCaption() const { return fCBCaption; }
    void setCBoxCaption(const std::string& caption) { fCBCaption = caption; }
    bool getCBoxChecked() const { return fCBCheck; }
    void setCBoxChecked(bool checked) { fCBCheck = checked; }
    // The result last shown or remembered.
    int32_t getResult() const { return fRegResult; }
    TAMBehavior getBehavior() const { return fBehave; }
    void setBehavior(TAMBehavior behavior) { fBehave = behavior; }
    TMsgDlgButtons getButtons() const { return fButtons; }
    void setButtons(TMsgDlgButtons buttons) { fButtons = buttons; }

    // The settings key (a full key path such as "\Software\…\Hints") and the
    // name of the remembered values; a remembered pair is read at once.
    void setRegKey(const std::string& regKey, const std::string& regName);
    // The modal result: the remembered one when the remembered check box
    // suppresses the box, else the user's answer (which is then remembered).
    int32_t Execute();
    // Forgets the remembered pair.
    void DeleteRegEntries();

private:
    bool readRemembered(uint32_t& check, uint32_t& result) const;

    std::vector<std::string> fText;
    std::string fTitle;
    std::string fCBCaption = "Do not show this message again.";
    std::string fRegKey;
    std::string fRegName;
    bool fCBCheck = false;
    int32_t fRegResult = 0;
    TAMBehavior fBehave = TAMBehavior::amShowUnchecked;
    TMsgDlgButtons fButtons{TMsgDlgBtn::mbOK};
};

// Shows the message with a "do not show again" box remembered under Hints
// with the identifier; with forgetOnRefusal a Cancel, Abort or No answer is
// not remembered. Returns the modal result.
int32_t showMessageWithDontShowAgain(QObject* owner, const std::string& title, const std::string& text,
                                     const std::string& identifier, TMsgDlgButtons buttons,
                                     bool forgetOnRefusal);

// Makes missing-text errors of the texts module appear in an error box.
void installTextErrorMessageBox();

} // namespace qv
