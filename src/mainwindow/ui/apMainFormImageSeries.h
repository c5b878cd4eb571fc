#pragma once

#include "mainwindow/apImageSeriesCommands.h"

class QWidget;

namespace qv {

class TMainForm;

// The image-series dialogs as Qt windows.
class TQtImageSeriesUi : public IImageSeriesUi {
public:
    explicit TQtImageSeriesUi(QWidget* parent) : FParent(parent) {}
    std::optional<TSingleImagesChoice> askImagesToLoad() override;
    TImageFileAccessor* askSeriesSettings(TProject& project) override;

private:
    QWidget* FParent;
};

// Puts File > Load Animation As Single Images and Save Animation As Single
// Images into the main window; the commands live as long as the window.
void installImageSeriesCommands(TMainForm& form);
// The commands installed in the main window; null without one.
TImageSeriesCommands* getMainFormImageSeriesCommands();

} // namespace qv
