#pragma once

#include <string>

#include "appframe/ui/suBaseForm.h"
#include "tools/framework/suMathLib.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace qv {

// Edits one formula of the formula paint mode: its title, its kind (palette
// index, RGB or HSB) with formulas for the left and the right button, and,
// for RGB and HSB, the limitation to the current gradient and the dithering.
// It works on a copy: the formula takes the edited values only when OK
// passes the evaluator's check, so a cancelled dialog changes nothing.
class TDlgFormulaSettings : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgFormulaSettings(QWidget* owner = nullptr);

    // The formula to edit (not owned); set before showing.
    TFormula* formula = nullptr;
    // Whether an existing formula is edited (the dialog does not use it).
    bool editMode = false;

    // Loads the controls from the formula (also done when shown).
    void loadFormula();
    // The values of the controls as a formula.
    TFormula readControls() const;
    void btnOkClick();
    // The last error box's text, for the window's own checks.
    const std::string& getLastMessage() const { return FLastMessage; }

    QLineEdit* editTitle = nullptr;
    QTabWidget* pageControlFormulaTypes = nullptr;
    QTabWidget* pageControlIndexed = nullptr;
    QTabWidget* pageControlRGB = nullptr;
    QTabWidget* pageControlHSB = nullptr;
    QLineEdit* editFormulaIndexed = nullptr;
    QLineEdit* editRightClickFormulaIndexed = nullptr;
    QLineEdit* editFormulaRed = nullptr;
    QLineEdit* editFormulaGreen = nullptr;
    QLineEdit* editFormulaBlue = nullptr;
    QLineEdit* editRightClickFormulaRed = nullptr;
    QLineEdit* editRightClickFormulaGreen = nullptr;
    QLineEdit* editRightClickFormulaBlue = nullptr;
    QLineEdit* editFormulaHue = nullptr;
    QLineEdit* editFormulaSaturation = nullptr;
    QLineEdit* editFormulaBrightness = nullptr;
    QLineEdit* editRightClickFormulaHue = nullptr;
    QLineEdit* editRightClickFormulaSaturation = nullptr;
    QLineEdit* editRightClickFormulaBrightness = nullptr;
    QCheckBox* checkBoxLimitToGradient = nullptr;
    QLabel* lableDitherMode = nullptr;
    QComboBox* ComboBoxDitherMode = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    // A formula text is at most this long.
    static constexpr int kMaxFormulaLength = 1024;
    static constexpr int kMaxTitleLength = 80;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void pageChanged(int page);
    void showError(const std::string& text);

    std::string FLastMessage;
    bool FLoaded = false;
};

} // namespace qv
