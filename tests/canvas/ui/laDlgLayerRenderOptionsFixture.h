#pragma once

// The effect editor over the first layer of the undo tests' project.

#include <QTest>

#include <memory>

#include "canvas/ui/laDlgLayerRenderOptions.h"
#include "document/history/hiUndoOperationFixture.h"

namespace qvtest {

class TLayerEffectEditorTest : public TUndoOperationTest {
protected:
    void SetUp() override {
        TUndoOperationTest::SetUp();
        edited = layer(0);
    }
    // The editor for the edited layer, shown modal.
    std::unique_ptr<qv::TDlgLayerRenderOptions> openDialog() {
        auto dialog = std::make_unique<qv::TDlgLayerRenderOptions>();
        dialog->initialize(FProject.get(), edited);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }

    qv::TProjectLayer* edited = nullptr;
};

} // namespace qvtest
