#include "colourui/ui/apDlgGradients.h"

#include <QPushButton>
#include <QResizeEvent>
#include <QWidget>

#include "colourui/apGradientListChanges.h"
#include "colourui/ui/apFrameGradientList.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apGradientCollection.h"

namespace qv {

TDlgGradients::TDlgGradients(QWidget* owner, TProject& project)
    : TBaseForm(owner), FProject(project),
      FGradients(project.getGradients(TFrameContainerType::fctIndexedColor)) {
    setObjectName(QStringLiteral("DlgGradients"));
    setWindowTitle(tr("Gradients"));
    resize(506, 525);
    panelGradientList = new QWidget(this);
    panelGradientList->setObjectName(QStringLiteral("panelGradientList"));
    OKBtn = new QPushButton(tr("Select"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    BitBtn2 = new QPushButton(tr("Close"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    connect(OKBtn, &QPushButton::clicked, this, [this] { setModalResult(mrOk); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    frameGradientList = TFrameGradientList::getInstance();
    frameGradientList->setParent(panelGradientList);
    frameGradientList->onGradientChangeCallback = [this](const TGradientListChange& change) {
        gradientChanged(change);
    };
    // Seam: a double click opens the gradient editor, which is built with
    // the gradient editor dialog; until then it only selects the row.
    frameGradientList->onGradientDoubleClickCallback = nullptr;
    frameGradientList->onGradientSelectCallback = nullptr;
    frameGradientList->initialize(&FGradients);
    FormCreate();
}

TDlgGradients::~TDlgGradients() {
    releaseList();
}

void TDlgGradients::releaseList() {
    if (!frameGradientList) return;
    frameGradientList->release();
    frameGradientList->hide();
    frameGradientList->setParent(nullptr);
    frameGradientList->onGradientChangeCallback = nullptr;
    frameGradientList->onGradientDoubleClickCallback = nullptr;
    frameGradientList->onGradientSelectCallback = nullptr;
    frameGradientList = nullptr;
}

TGradient* TDlgGradients::getSelectedGradient() const {
    return frameGradientList ? frameGradientList->getSelectedGradient() : nullptr;
}

void TDlgGradients::resizeEvent(QResizeEvent* event) {
    TBaseForm::resizeEvent(event);
    const int w = width();
    const int h = height();
    panelGradientList->setGeometry(0, 0, w, h - 44);
    if (frameGradientList) frameGradientList->setGeometry(panelGradientList->rect());
    OKBtn->setGeometry(w - 200, h - 38, 92, 30);
    BitBtn2->setGeometry(w - 100, h - 38, 92, 30);
}

void TDlgGradients::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    if (!frameGradientList) return;
    frameGradientList->setGeometry(panelGradientList->rect());
    frameGradientList->show();
    frameGradientList->redrawList();
    frameGradientList->setSelectedGradient(FGradients.getSelectedGradient());
    frameGradientList->updateEntryVisualizations();
    frameGradientList->scrollToActiveGradient();
}

void TDlgGradients::gradientChanged(const TGradientListChange& change) {
    // One undo step in the project, which marks it changed.
    if (!applyGradientListChange(FGradients, change, &FProject)) return;
    if (frameGradientList) frameGradientList->updateEntryVisualizations();
    if (TAppEventQueue* queue = getAppEventQueue()) {
        TUiUpdateEvent update(TUiUpdateElementsSet{TUiUpdateElements::ueColorPalettes});
        queue->process(&update, false);
    }
}

void TDlgGradients::done(int result) {
    if (result == mrOk)
        if (TGradient* gradient = getSelectedGradient()) FGradients.setSelectedGradient(gradient);
    releaseList();
    TBaseForm::done(result);
}

} // namespace qv
