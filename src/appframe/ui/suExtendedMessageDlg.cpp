/*
 * Shows a message box with a "do not show again" check box, remembers its answer and tick as two
 * numbers in the global settings store, and answers either the remembered result or the user's.
 * Both setRegKey and Execute read through readRemembered, which counts only a complete
 * Check/Result pair. Execute builds a QMessageBox with the buttons from addMessageBoxButtons, maps
 * the clicked button back to a modal result with clickedButtonResult, and writes the pair back.
 * DeleteRegEntries removes the pair and resets the tick and the result. The file also installs the
 * sink that turns missing-text errors into a critical box.
 */
#include "appframe/ui/suExtendedMessageDlg.h"

#include <cstdio>
#include <optional>

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QWidget>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/suBaseForm.h"
#include "appframe/ui/suMessageBoxButtons.h"
#include "platform/apSettingsStore.h"

namespace qv {

namespace {

QString toQ(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A missing value and a value stored as anything other than a number both come back empty, so a
// text value under the same name counts as not remembered.
std::optional<uint32_t> readNumberValue(const std::string& key, const std::string& name) {
    const std::optional<TSettingsValue> value = TSettingsStore::global().readValue(key, name);
    if (!value || value->kind != TSettingsValue::TKind::svNumber) return std::nullopt;
    return value->number;
}

// Notes a close of the box by its close box (or any close request) and ends
// the box at once, whatever buttons it has.
class TCloseBoxWatch : public QObject {
public:
    // Execute declares the watch after the box, so the watch is destroyed first and FBox is still
    // alive when the filter is removed.
    explicit TCloseBoxWatch(QDialog* box) : FBox(box) { box->installEventFilter(this); }
    ~TCloseBoxWatch() override { FBox->removeEventFilter(this); }
    bool closed() const { return FClosed; }

protected:
    // Only the watched box's Close event is taken. Accepting it and calling done(Rejected) ends
    // exec, and returning true keeps QMessageBox from handling the close itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != FBox || event->type() != QEvent::Close) return false;
        FClosed = true;
        event->accept();
        FBox->done(QDialog::Rejected);
        return true;
    }

private:
    QDialog* FBox;
    bool FClosed = false;
};

} // namespace

TAdvMsgBox::TAdvMsgBox(QObject* owner) : QObject(owner) {}

TAdvMsgBox::~TAdvMsgBox() = default;

bool TAdvMsgBox::readRemembered(uint32_t& check, uint32_t& result) const {
    if (fRegKey.empty()) return false;
    const std::optional<uint32_t> storedCheck = readNumberValue(fRegKey, fRegName + "Check");
    const std::optional<uint32_t> storedResult = readNumberValue(fRegKey, fRegName + "Result");
    // Only a complete pair counts as remembered.
    if (!storedCheck || !storedResult) return false;
    check = *storedCheck;
    result = *storedResult;
    return true;
}

void TAdvMsgBox::setRegKey(const std::string& regKey, const std::string& regName) {
    // Setting the same key and name again rereads nothing, so fRegResult and fCBCheck keep
    // whatever Execute or the caller last set.
    if (regKey == fRegKey && regName == fRegName) return;
    fRegKey = regKey;
    fRegName = regName;
    uint32_t check = 0, result = 0;
    // Without a complete pair the earlier result and tick stay as they were; any non-zero Check
    // counts as ticked.
    if (readRemembered(check, result)) {
        fRegResult = int32_t(result);
        fCBCheck = check != 0;
    }
}

int32_t TAdvMsgBox::Execute() {
    uint32_t check = 0, result = 0;
    // With amShowUnchecked a remembered pair and a ticked box skip the box; with amShowChecked an
    // unticked box does. The test uses fCBCheck, which setRegKey took from the stored Check unless
    // setCBoxChecked changed it later. Example: stored Check 1 and Result 6 under amShowUnchecked
    // return 6 (mrYes) without showing anything.
    if (readRemembered(check, result) && ((fBehave == TAMBehavior::amShowUnchecked && fCBCheck) ||
                                          (fBehave == TAMBehavior::amShowChecked && !fCBCheck)))
        return fRegResult;

    // The lines are joined with single newlines; an empty fText gives an empty message.
    QString message;
    for (std::size_t i = 0; i < fText.size(); ++i) {
        if (i > 0) message += QLatin1Char('\n');
        message += toQ(fText[i]);
    }
    // The owner becomes the box's parent only when it is a widget; otherwise the active window is
    // used, which may be null.
    QWidget* parent = qobject_cast<QWidget*>(this->parent());
    if (!parent) parent = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Information, toQ(fTitle), message, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("AdvMsgBox"));
    const TMessageBoxButtonResults results = addMessageBoxButtons(box, fButtons);
    // QMessageBox takes ownership of the check box, which is why it is created without a parent.
    // Its state must be read before the box goes out of scope.
    auto* checkBox = new QCheckBox(toQ(fCBCaption));
    checkBox->setObjectName(QStringLiteral("checkBoxDontShowAgain"));
    checkBox->setChecked(fCBCheck);
    box.setCheckBox(checkBox);

    // The close box is no answer: Qt would take it as the box's escape
    // button (No on a Yes/No box). It ends the box as Cancel instead, and
    // nothing of it is remembered.
    TCloseBoxWatch closeWatch(&box);
    box.exec();
    if (closeWatch.closed()) {
        fRegResult = mrCancel;
        return fRegResult;
    }
    // A click on a button missing from results, or no click at all, gives mrCancel.
    fRegResult = clickedButtonResult(box, results);
    fCBCheck = checkBox->isChecked();

    // The key is created before the writes. The tick is stored as 1 or 0 and the result as the
    // unsigned cast of the modal result.
    if (!fRegKey.empty()) {
        TSettingsStore& store = TSettingsStore::global();
        store.createKey(fRegKey);
        store.writeNumber(fRegKey, fRegName + "Check", fCBCheck ? 1u : 0u);
        store.writeNumber(fRegKey, fRegName + "Result", uint32_t(fRegResult));
        try {
            store.flush();
        } catch (const std::exception& error) {
            // The answer still counts for this run; only remembering it failed.
            std::fprintf(stderr, "%s\n", error.what());
        }
    }
    return fRegResult;
}

void TAdvMsgBox::DeleteRegEntries() {
    uint32_t check = 0, result = 0;
    // Only a complete pair is deleted. A lone Check or Result value stays in the store.
    if (readRemembered(check, result)) {
        TSettingsStore& store = TSettingsStore::global();
        store.deleteValue(fRegKey, fRegName + "Check");
        store.deleteValue(fRegKey, fRegName + "Result");
        try {
            store.flush();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
        }
    }
    // The tick returns to the state that does not suppress the box: unticked for amShowUnchecked,
    // ticked for amShowChecked.
    fCBCheck = fBehave != TAMBehavior::amShowUnchecked;
    fRegResult = 0;
}

int32_t showMessageWithDontShowAgain(QObject* owner, const std::string& title, const std::string& text,
                                     const std::string& identifier, TMsgDlgButtons buttons,
                                     bool forgetOnRefusal) {
    TAdvMsgBox box(owner);
    box.setTitle(title);
    box.setText({text});
    // The pair is stored under "<settings key>\Hints" with the identifier as its name, and
    // amShowUnchecked means that ticking the box suppresses it next time.
    box.setRegKey(getSettingsRegistryKey() + "\\Hints", identifier);
    box.setButtons(buttons);
    box.setBehavior(TAMBehavior::amShowUnchecked);
    box.setCBoxCaption(getText("STRING_CONST.hint.dontShowAgain"));
    const int32_t result = box.Execute();
    // The refusal is stored first and then deleted again, so the box shows next time, yet the
    // refusal is still returned to the caller.
    if (forgetOnRefusal && (result == mrCancel || result == mrAbort || result == mrNo))
        box.DeleteRegEntries();
    return result;
}

void installTextErrorMessageBox() {
    setTextErrorSink([](const std::string& message) {
        // A box that fails to find its own texts must not open another one.
        static bool showing = false;
        // Without a QApplication instance there are no widgets to show a box in, so the message
        // goes to stderr as well.
        if (showing || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
            std::fprintf(stderr, "%s\n", message.c_str());
            return;
        }
        showing = true;
        QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Quillavine"), toQ(message));
        showing = false;
    });
}

} // namespace qv
