/*
 * Builds a modal dialog with two groups of radio buttons, one for the tile mode and one for the
 * colour mode, then runs the import on OK. The defaults are "append new tiles only" and "import
 * colors"; loadFromRegistry, called last in the constructor, may replace them. btnOkClick first
 * stores the choices. It then maps the checked buttons to a TTileImportMode and a
 * TTileImportColorMode and calls importTileLibrary on project and fileName. The colour import
 * dialog is opened from a callback that importTileLibrary receives, and its result comes back
 * through that callback's output parameters. Once a project is set, the dialog closes on every OK:
 * with OK after a successful import, with Cancel otherwise.
 */
#include "tilemap/ui/tmDlgImportTileLibrary.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "colourui/ui/apDlgColorImport.h"
#include "document/project/prProject.h"
#include "events/ui/apAppEventQueue.h"
#include "pixeldata/suBitmapStatistics.h"
#include "tilemap/tmTileLibraryImport.h"

namespace qv {

TDlgImportTileLibrary::TDlgImportTileLibrary(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DlgImportTileLibrary"));
    setWindowTitle(QStringLiteral("Import Tiles"));
    setModal(true);
    // Creates a named radio button inside the given group box. Qt radio buttons that share a
    // parent are auto-exclusive, so each group box forms one choice.
    auto radio = [](QWidget* parent, const char* name, const char* text) {
        auto* button = new QRadioButton(QString::fromLatin1(text), parent);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    grp1 = new QGroupBox(QStringLiteral("Tiles"), this);
    grp1->setObjectName(QStringLiteral("grp1"));
    radioButtonOverwriteTiles = radio(grp1, "radioButtonOverwriteTiles", "Overwrite tiles");
    radioButtonPlainAppendTiles = radio(grp1, "radioButtonPlainAppendTiles", "Append all tiles");
    radioButtonAppendNewTiles = radio(grp1, "radioButtonAppendNewTiles", "Append new tiles only");
    // These checked buttons are only the defaults; the loadFromRegistry call at the end of the
    // constructor runs after them.
    radioButtonAppendNewTiles->setChecked(true);
    auto* tiles = new QVBoxLayout(grp1);
    tiles->addWidget(radioButtonOverwriteTiles);
    tiles->addWidget(radioButtonPlainAppendTiles);
    tiles->addWidget(radioButtonAppendNewTiles);
    grp2 = new QGroupBox(QStringLiteral("Colors"), this);
    grp2->setObjectName(QStringLiteral("grp2"));
    radioButtonOverwriteColors = radio(grp2, "radioButtonOverwriteColors", "Take the colors of the image");
    radioButtonKeepCurrentColors = radio(grp2, "radioButtonKeepCurrentColors", "Keep the current colors");
    radioButtonImportColors = radio(grp2, "radioButtonImportColors", "Import colors...");
    radioButtonImportColors->setChecked(true);
    auto* colours = new QVBoxLayout(grp2);
    colours->addWidget(radioButtonOverwriteColors);
    colours->addWidget(radioButtonKeepCurrentColors);
    colours->addWidget(radioButtonImportColors);
    auto* Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* groups = new QHBoxLayout();
    groups->addWidget(grp1);
    groups->addWidget(grp2);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* root = new QVBoxLayout(this);
    root->addLayout(groups);
    root->addWidget(Bevel1);
    root->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    FormCreate();
    // Called after every button exists, so the stored choices can be applied to them.
    loadFromRegistry("");
}

TDlgImportTileLibrary::~TDlgImportTileLibrary() = default;

void TDlgImportTileLibrary::keyPressEvent(QKeyEvent* event) {
    if (clickOnEnter(event, btnOk)) return;
    TBaseForm::keyPressEvent(event);
}

void TDlgImportTileLibrary::btnOkClick() {
    // The choices are stored first, even when there is no project and nothing gets imported.
    storeToRegistry("");
    // With no project the dialog closes with Cancel and no import is attempted.
    if (project == nullptr) {
        setModalResult(mrCancel);
        return;
    }
    // The third button of each group is the fallback. When neither of the first two is checked,
    // the last mode is used, even if no button is checked at all.
    const TTileImportMode tileMode = radioButtonOverwriteTiles->isChecked()     ? TTileImportMode::timOverwriteTiles
                                     : radioButtonPlainAppendTiles->isChecked() ? TTileImportMode::timPlainAppendTiles
                                                                                : TTileImportMode::timAppendNewTiles;
    const TTileImportColorMode colorMode = radioButtonOverwriteColors->isChecked()
                                               ? TTileImportColorMode::ticOverwriteColors
                                           : radioButtonKeepCurrentColors->isChecked()
                                               ? TTileImportColorMode::ticKeepCurrentColors
                                               : TTileImportColorMode::ticImportColors;
    TProject& target = *project;
    // Receives the picture's colour table and usage statistics and shows the colour import dialog
    // for the target project. On OK it fills finalTable and pictureToProject from the dialog's
    // mapping and returns true. On any other result it returns false and leaves both outputs
    // untouched.
    auto chooseColors = [this, &target](const TRGBTable8& pictureTable, const TBitmapStatistics& usage,
                                        TRGBTable8& finalTable, TIntArray8& pictureToProject) {
        TDlgColorImport dialog(this, target);
        dialog.hideRemapOption = true;
        dialog.prepare(pictureTable, usage);
        if (dialog.showModal() != mrOk) return false;
        finalTable = dialog.mapping().finalTable();
        pictureToProject = dialog.mapping().importToProjectMap();
        return true;
    };
    bool cancelled = false;
    // cancelled starts false and is read only after this call, so its value is whatever
    // importTileLibrary left in it.
    const std::string error = importTileLibrary(target, fileName, tileMode, colorMode, chooseColors, cancelled);
    // The error is shown first; the dialog closes with Cancel afterwards.
    if (!error.empty()) showMessagePopup(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    // Only an empty error together with no cancel gives OK. For example, an import the user
    // cancels without any error still closes with Cancel.
    setModalResult(error.empty() && !cancelled ? mrOk : mrCancel);
}

} // namespace qv
