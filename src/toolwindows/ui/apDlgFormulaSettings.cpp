/*
 * Edits one TFormula in a tabbed dialog, with one top page per formula type (palette index, RGB,
 * HSB) and, on each page, left- and right-button sub-tabs of line edits. The caller sets the
 * public formula pointer before the first show. That first showEvent copies the formula, or a
 * default TFormula when the pointer is null, into the controls. OK reads every control into a copy
 * and checks it in three stages: built-in formulas are refused, a missing required formula is
 * focused and reported, and TFormulaSettingsCheck::evaluate must return no error. Only after all
 * three does the copy overwrite *formula. The current top tab decides the formula type and whether
 * the gradient and dither controls are visible.
 */
#include "toolwindows/ui/apDlgFormulaSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <optional>

#include "appframe/laLanguageManagement.h"
#include "document/project/prProject.h"
#include "events/ui/apAppEventQueue.h"
#include "pixeldata/apColorTable.h"
#include "toolwindows/apFormulaSettingsCheck.h"

namespace qv {

namespace {

// Every formula edit gets the same length limit and width, so all pages line up.
QLineEdit* makeFormulaEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // A single line of at most 1024 characters; a return is no part of it.
    edit->setMaxLength(TDlgFormulaSettings::kMaxFormulaLength);
    edit->setMinimumWidth(360);
    return edit;
}

// Each edit is created as a child of the dialog and moved onto the new page here. The page then
// owns it and shows it when its tab is active. Rows appear in the order given.
QWidget* makeFormulaButtonPage(QWidget* parent, const std::vector<std::pair<const char*, QLineEdit*>>& rows) {
    auto* page = new QWidget(parent);
    auto* form = new QFormLayout(page);
    for (const auto& [caption, edit] : rows) {
        edit->setParent(page);
        form->addRow(QString::fromLatin1(caption), edit);
    }
    return page;
}

// Disabled so the hint is drawn greyed and reads as help rather than as a control.
QLabel* makeFormulaHelpLabel(QWidget* parent, const char* text) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setWordWrap(true);
    label->setEnabled(false);
    return label;
}

std::string formulaEditText(const QLineEdit* edit) {
    // The evaluator reads 8-bit text.
    return edit->text().toStdString();
}

// These indexes follow the order of the addTab calls below. loadFormula and readControls translate
// TFormulaType through them, so reordering the top tabs means changing them too.
constexpr int kIndexedPage = 0;
constexpr int kRgbPage = 1;
constexpr int kHsbPage = 2;

} // namespace

TDlgFormulaSettings::TDlgFormulaSettings(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DlgFormulaSettings"));
    setWindowTitle(QStringLiteral("Formula"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);

    editTitle = new QLineEdit(this);
    editTitle->setObjectName(QStringLiteral("editTitle"));
    editTitle->setMaxLength(kMaxTitleLength);

    pageControlFormulaTypes = new QTabWidget(this);
    pageControlFormulaTypes->setObjectName(QStringLiteral("pageControlFormulaTypes"));

    // Palette index.
    auto* indexedPage = new QWidget(pageControlFormulaTypes);
    indexedPage->setObjectName(QStringLiteral("tabSheetIndexedFormula"));
    // Parented to the dialog for now; makeFormulaButtonPage moves each edit onto its sub-tab page.
    editFormulaIndexed = makeFormulaEdit(this, "editFormulaIndexed");
    editRightClickFormulaIndexed = makeFormulaEdit(this, "editRightClickFormulaIndexed");
    pageControlIndexed = new QTabWidget(indexedPage);
    pageControlIndexed->setObjectName(QStringLiteral("pageControlIndexed"));
    // The button sub-tabs sit below the edits, so the top tabs and the sub-tabs stay apart.
    pageControlIndexed->setTabPosition(QTabWidget::South);
    pageControlIndexed->addTab(makeFormulaButtonPage(pageControlIndexed, {{"Index:", editFormulaIndexed}}),
                               QStringLiteral("Left button"));
    pageControlIndexed->addTab(
        makeFormulaButtonPage(pageControlIndexed, {{"Index:", editRightClickFormulaIndexed}}),
        QStringLiteral("Right button"));
    auto* indexedLayout = new QVBoxLayout(indexedPage);
    indexedLayout->addWidget(makeFormulaHelpLabel(
        indexedPage, "a: pixel index of the image, b: pixel index of the brush, gs, ge: start and end of the "
                     "current gradient, x, y: image position, wi, he: image width and height, bx, by: brush "
                     "position, bwi, bhe: brush width and height, fg, bg: first and second selected colour"));
    indexedLayout->addStretch(1);
    indexedLayout->addWidget(pageControlIndexed);
    pageControlFormulaTypes->addTab(indexedPage, QStringLiteral("Palette index"));

    // RGB.
    auto* rgbPage = new QWidget(pageControlFormulaTypes);
    rgbPage->setObjectName(QStringLiteral("tabSheetRgbFormula"));
    editFormulaRed = makeFormulaEdit(this, "editFormulaRed");
    editFormulaGreen = makeFormulaEdit(this, "editFormulaGreen");
    editFormulaBlue = makeFormulaEdit(this, "editFormulaBlue");
    editRightClickFormulaRed = makeFormulaEdit(this, "editRightClickFormulaRed");
    editRightClickFormulaGreen = makeFormulaEdit(this, "editRightClickFormulaGreen");
    editRightClickFormulaBlue = makeFormulaEdit(this, "editRightClickFormulaBlue");
    pageControlRGB = new QTabWidget(rgbPage);
    pageControlRGB->setObjectName(QStringLiteral("pageControlRGB"));
    pageControlRGB->setTabPosition(QTabWidget::South);
    pageControlRGB->addTab(makeFormulaButtonPage(pageControlRGB, {{"Red:", editFormulaRed},
                                                                  {"Green:", editFormulaGreen},
                                                                  {"Blue:", editFormulaBlue}}),
                           QStringLiteral("Left button"));
    pageControlRGB->addTab(makeFormulaButtonPage(pageControlRGB, {{"Red:", editRightClickFormulaRed},
                                                                  {"Green:", editRightClickFormulaGreen},
                                                                  {"Blue:", editRightClickFormulaBlue}}),
                           QStringLiteral("Right button"));
    auto* rgbLayout = new QVBoxLayout(rgbPage);
    rgbLayout->addWidget(makeFormulaHelpLabel(
        rgbPage, "As for the palette index, and ar, ag, ab: image pixel RGB, br, bg, bb: brush pixel RGB, "
                 "fgr, fgg, fgb and bgr, bgg, bgb: RGB of the two selected colours. Empty green and blue "
                 "formulas take the red formula."));
    rgbLayout->addStretch(1);
    rgbLayout->addWidget(pageControlRGB);
    pageControlFormulaTypes->addTab(rgbPage, QStringLiteral("RGB"));

    // HSB.
    auto* hsbPage = new QWidget(pageControlFormulaTypes);
    hsbPage->setObjectName(QStringLiteral("tabSheetHSBFormula"));
    editFormulaHue = makeFormulaEdit(this, "editFormulaHue");
    editFormulaSaturation = makeFormulaEdit(this, "editFormulaSaturation");
    editFormulaBrightness = makeFormulaEdit(this, "editFormulaBrightness");
    editRightClickFormulaHue = makeFormulaEdit(this, "editRightClickFormulaHue");
    editRightClickFormulaSaturation = makeFormulaEdit(this, "editRightClickFormulaSaturation");
    editRightClickFormulaBrightness = makeFormulaEdit(this, "editRightClickFormulaBrightness");
    pageControlHSB = new QTabWidget(hsbPage);
    pageControlHSB->setObjectName(QStringLiteral("pageControlHSB"));
    pageControlHSB->setTabPosition(QTabWidget::South);
    pageControlHSB->addTab(makeFormulaButtonPage(pageControlHSB, {{"Hue:", editFormulaHue},
                                                                  {"Saturation:", editFormulaSaturation},
                                                                  {"Brightness:", editFormulaBrightness}}),
                           QStringLiteral("Left button"));
    pageControlHSB->addTab(
        makeFormulaButtonPage(pageControlHSB, {{"Hue:", editRightClickFormulaHue},
                                               {"Saturation:", editRightClickFormulaSaturation},
                                               {"Brightness:", editRightClickFormulaBrightness}}),
        QStringLiteral("Right button"));
    auto* hsbLayout = new QVBoxLayout(hsbPage);
    hsbLayout->addWidget(makeFormulaHelpLabel(
        hsbPage, "As for the palette index, and ah, as, ab and bh, bs, bb: image and brush pixel HSB, fgh, "
                 "fgs, fgb and bgh, bgs, bgb: HSB of the two selected colours."));
    hsbLayout->addStretch(1);
    hsbLayout->addWidget(pageControlHSB);
    pageControlFormulaTypes->addTab(hsbPage, QStringLiteral("HSB"));

    checkBoxLimitToGradient = new QCheckBox(QStringLiteral("Limit to the current gradient"), this);
    checkBoxLimitToGradient->setObjectName(QStringLiteral("checkBoxLimitToGradient"));
    lableDitherMode = new QLabel(QStringLiteral("Dither mode:"), this);
    lableDitherMode->setObjectName(QStringLiteral("lableDitherMode"));
    ComboBoxDitherMode = new QComboBox(this);
    ComboBoxDitherMode->setObjectName(QStringLiteral("ComboBoxDitherMode"));
    // loadFormula selects an entry by int(ditherType), while readControls maps 1 to dtOrdered, 2
    // to dtRandom and anything else to dtNone. Both rely on this list staying in the order None,
    // Ordered, Random.
    ComboBoxDitherMode->addItems(
        {QStringLiteral("None"), QStringLiteral("Ordered"), QStringLiteral("Random")});

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* titleRow = new QHBoxLayout();
    titleRow->addWidget(new QLabel(QStringLiteral("Title:"), this));
    titleRow->addWidget(editTitle, 1);
    auto* optionsRow = new QHBoxLayout();
    optionsRow->addWidget(checkBoxLimitToGradient);
    optionsRow->addStretch(1);
    optionsRow->addWidget(lableDitherMode);
    optionsRow->addWidget(ComboBoxDitherMode);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* root = new QVBoxLayout(this);
    root->addLayout(titleRow);
    root->addWidget(pageControlFormulaTypes, 1);
    root->addLayout(optionsRow);
    root->addLayout(buttons);

    connect(pageControlFormulaTypes, &QTabWidget::currentChanged, this,
            [this](int page) { pageChanged(page); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    TBaseForm::FormCreate();
    // Called by hand because the connection above is made after the tabs were added, so no
    // currentChanged reports the first tab. Starting on the palette page therefore hides the
    // colour-only options.
    pageChanged(pageControlFormulaTypes->currentIndex());
    adjustSize();
}

void TDlgFormulaSettings::showEvent(QShowEvent* event) {
    // Loads only on the first show, so later shows keep whatever the user left in the controls,
    // and formula must already be set by then.
    if (!FLoaded) loadFormula();
    TBaseForm::showEvent(event);
    // Focus is set after the base showEvent so that it lands on the title field.
    editTitle->setFocus(Qt::OtherFocusReason);
}

void TDlgFormulaSettings::loadFormula() {
    FLoaded = true;
    // Works on a copy, so the caller's formula stays untouched until OK passes every check.
    const TFormula shown = formula != nullptr ? *formula : TFormula{};
    editTitle->setText(QString::fromStdString(shown.title));
    // No default branch: a type outside the three cases leaves the current tab where it is.
    switch (shown.formulaType) {
    case TFormulaType::ftIndexed:
        pageControlFormulaTypes->setCurrentIndex(kIndexedPage);
        break;
    case TFormulaType::ftRgb:
        pageControlFormulaTypes->setCurrentIndex(kRgbPage);
        break;
    case TFormulaType::ftHsb:
        pageControlFormulaTypes->setCurrentIndex(kHsbPage);
        break;
    }
    // Pairs each edit with its field, left-button fields first and the "2" fields for the right
    // button.
    const std::pair<QLineEdit*, const std::string*> texts[] = {
        {editFormulaIndexed, &shown.formulaIndexed},
        {editRightClickFormulaIndexed, &shown.formulaIndexed2},
        {editFormulaRed, &shown.formulaRed},
        {editFormulaGreen, &shown.formulaGreen},
        {editFormulaBlue, &shown.formulaBlue},
        {editRightClickFormulaRed, &shown.formulaRed2},
        {editRightClickFormulaGreen, &shown.formulaGreen2},
        {editRightClickFormulaBlue, &shown.formulaBlue2},
        {editFormulaHue, &shown.formulaHue},
        {editFormulaSaturation, &shown.formulaSaturation},
        {editFormulaBrightness, &shown.formulaBrightness},
        {editRightClickFormulaHue, &shown.formulaHue2},
        {editRightClickFormulaSaturation, &shown.formulaSaturation2},
        {editRightClickFormulaBrightness, &shown.formulaBrightness2}};
    for (const auto& [edit, text] : texts)
        edit->setText(QString::fromStdString(*text));
    checkBoxLimitToGradient->setChecked(shown.limitToGradient);
    ComboBoxDitherMode->setCurrentIndex(int(shown.ditherType));
    // setCurrentIndex emits currentChanged only when the index actually changes, so this call
    // updates the option visibility even when the tab stayed put.
    pageChanged(pageControlFormulaTypes->currentIndex());
}

TFormula TDlgFormulaSettings::readControls() const {
    // Starts from a copy of *formula so that fields the dialog has no control for, such as
    // builtIn, carry over unchanged.
    TFormula result = formula != nullptr ? *formula : TFormula{};
    result.title = editTitle->text().toStdString();
    // The current top tab alone sets the type. For example, index 1 gives ftRgb, and index 0 or
    // any unknown index gives ftIndexed.
    switch (pageControlFormulaTypes->currentIndex()) {
    case kRgbPage:
        result.formulaType = TFormulaType::ftRgb;
        break;
    case kHsbPage:
        result.formulaType = TFormulaType::ftHsb;
        break;
    default:
        result.formulaType = TFormulaType::ftIndexed;
        break;
    }
    result.formulaIndexed = formulaEditText(editFormulaIndexed);
    result.formulaIndexed2 = formulaEditText(editRightClickFormulaIndexed);
    result.formulaRed = formulaEditText(editFormulaRed);
    result.formulaGreen = formulaEditText(editFormulaGreen);
    result.formulaBlue = formulaEditText(editFormulaBlue);
    result.formulaRed2 = formulaEditText(editRightClickFormulaRed);
    result.formulaGreen2 = formulaEditText(editRightClickFormulaGreen);
    result.formulaBlue2 = formulaEditText(editRightClickFormulaBlue);
    result.formulaHue = formulaEditText(editFormulaHue);
    result.formulaSaturation = formulaEditText(editFormulaSaturation);
    result.formulaBrightness = formulaEditText(editFormulaBrightness);
    result.formulaHue2 = formulaEditText(editRightClickFormulaHue);
    result.formulaSaturation2 = formulaEditText(editRightClickFormulaSaturation);
    result.formulaBrightness2 = formulaEditText(editRightClickFormulaBrightness);
    result.limitToGradient = checkBoxLimitToGradient->isChecked();
    const int dither = ComboBoxDitherMode->currentIndex();
    // An index of -1, meaning no selection, also falls through to dtNone.
    result.ditherType = dither == 1   ? TDitherType::dtOrdered
                        : dither == 2 ? TDitherType::dtRandom
                                      : TDitherType::dtNone;
    return result;
}

void TDlgFormulaSettings::pageChanged(int page) {
    // Only the RGB and HSB pages show the gradient limit and dither controls; their values are
    // still read and stored on the palette page.
    const bool colour = page == kRgbPage || page == kHsbPage;
    checkBoxLimitToGradient->setVisible(colour);
    lableDitherMode->setVisible(colour);
    ComboBoxDitherMode->setVisible(colour);
}

void TDlgFormulaSettings::showError(const std::string& text) {
    // The text is stored before the popup opens, so FLastMessage holds the latest error even while
    // the box is showing.
    FLastMessage = text;
    showMessagePopup(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

void TDlgFormulaSettings::btnOkClick() {
    // A built-in formula is never overwritten. The dialog shows the error, then closes with
    // mrCancel, so *formula keeps its values.
    if (formula != nullptr && formula->builtIn) {
        showError(getText("STRING_CONST.dlgFormulaSettings.defaultFormulaCanNotBeModified"));
        setModalResult(mrCancel);
        return;
    }
    const TFormula edited = readControls();
    // findMissingFormula names the first required formula that is empty. The switch maps it to its
    // sub-tab control and edit, and rfIndexed keeps the palette defaults.
    if (const auto missing = TFormulaSettingsCheck::findMissingFormula(edited)) {
        using R = TFormulaSettingsCheck::TRequiredFormula;
        QTabWidget* buttonPages = pageControlIndexed;
        QLineEdit* edit = editFormulaIndexed;
        switch (*missing) {
        case R::rfIndexed:
            break;
        case R::rfRed:
            buttonPages = pageControlRGB;
            edit = editFormulaRed;
            break;
        case R::rfHue:
            buttonPages = pageControlHSB;
            edit = editFormulaHue;
            break;
        case R::rfSaturation:
            buttonPages = pageControlHSB;
            edit = editFormulaSaturation;
            break;
        case R::rfBrightness:
            buttonPages = pageControlHSB;
            edit = editFormulaBrightness;
            break;
        }
        // Sub-tab 0 is "Left button", where every required edit lives; the top tab stays as the
        // user left it.
        buttonPages->setCurrentIndex(0);
        edit->setFocus(Qt::OtherFocusReason);
        showError(getText("STRING_CONST.dlgFormulaSettings.enterFormula"));
        // The box took the focus; the missing formula gets it back.
        edit->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The check runs on the edited copy; without a project it has no
    // gradients, and without a shared colour table a grey one.
    TColorTable fallback;
    TColorTable* palette = getSharedColorTable();
    TProject* project = getCurrentProject();
    const TGradientCollection* gradients = project != nullptr ? &project->getGradients() : nullptr;
    // evaluate returns an empty string when the formula is accepted. Any other text is shown, and
    // the dialog stays open with no modal result.
    const std::string error =
        TFormulaSettingsCheck::evaluate(edited, palette != nullptr ? *palette : fallback, gradients);
    if (!error.empty()) {
        showError(error);
        return;
    }
    // With a null formula the edited values are dropped, yet OK still closes with mrOk.
    if (formula != nullptr) *formula = edited;
    setModalResult(mrOk);
}

} // namespace qv
