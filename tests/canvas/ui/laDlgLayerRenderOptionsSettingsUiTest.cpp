// Edits made in the settings panes of the effect editor act on the renderers
// at once; every way out of the dialog but OK puts every option of every
// effect back, and OK keeps them as one step that undoes exactly.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "canvas/laLayerEffectRenderer.h"
#include "canvas/ui/laDlgLayerRenderOptions.h"
#include "canvas/ui/laFrameEffectRendererOptions.h"
#include "document/layers/laLayerEffectStack.h"
#include "laDlgLayerRenderOptionsFixture.h"

namespace qv {
namespace {

// Every option of every effect of the layer as the project file stores it,
// in stack order, and the layer's effect switch.
using TOptions = std::map<std::string, std::string>;

// Builds the snapshot by giving renderer n the key prefix "effect<n>." and letting it write its
// own options under that prefix. Its kind goes under the same prefix, so a stroke in first place
// yields "effect0.kind" holding its type identifier. Copying into a std::map sorts the keys, so
// two snapshots compare with == whatever order the list keeps.
TOptions optionsOf(const TProjectLayer& layer) {
    const TLayerEffectStack& stack = *layer.getEffectStack();
    TEffectOptionList list;
    size_t index = 0;
    for (const auto& renderer : stack.getEffectRenderers()) {
        // Post-increment: the first renderer gets index 0.
        const std::string base = "effect" + std::to_string(index++) + ".";
        list[base + "kind"] = renderer->getTypeIdentifier();
        renderer->writeSerializedOptions(list, base);
    }
    TOptions options(list.begin(), list.end());
    // The layer-wide switch has no prefix, so it cannot clash with any effect key.
    options["enableEffects"] = stack.getEnableEffects() ? "1" : "0";
    return options;
}

class TDlgLayerRenderOptionsSettings : public qvtest::TLayerEffectEditorTest {
protected:
    void SetUp() override {
        TLayerEffectEditorTest::SetUp();
        // The add order fixes rows 0 to 3, which the casts below and the pane lookups in
        // editEveryPane rely on. A null result stops the test before those casts run.
        for (const char* kind :
             {TStrokeEffectRenderer::kTypeIdentifier, TDropShadowEffectRenderer::kTypeIdentifier,
              TIndexAddEffectRenderer::kTypeIdentifier, TExternalProjectEffectRenderer::kTypeIdentifier})
            ASSERT_NE(edited->getEffectStack()->addEffectRenderer(kind, FProject.get(), edited), nullptr);
        edited->getEffectStack()->setEnableEffects(true);
        // Options away from the defaults, so that a field a copy leaves at
        // its default would show.
        const auto& renderers = edited->getEffectStack()->getEffectRenderers();
        // These casts hold only while the kinds are added in the order above.
        auto& stroke = static_cast<TStrokeEffectRenderer&>(*renderers[0]);
        stroke.size = 4;
        stroke.offsetX = 1;
        stroke.alphaTreshold = 200;
        auto& shadow = static_cast<TDropShadowEffectRenderer&>(*renderers[1]);
        shadow.displayOffset = {3, -2};
        shadow.opacity = 70;
        shadow.color = 0x123456;
        auto& indexAdd = static_cast<TIndexAddEffectRenderer&>(*renderers[2]);
        indexAdd.groupSize = 6;
        indexAdd.groupStart = 2;
        auto& external = static_cast<TExternalProjectEffectRenderer&>(*renderers[3]);
        external.displayOffset = {-3, 4};
        external.frameMultipliedOffset = {0.25, 0.0};
        external.repeatX = true;
        external.frameSelectionValue = 2;
        // The third effect starts disabled, so not every renderer has the enabled state a new
        // effect gets.
        renderers[2]->setEnabled(false);
    }
    template <class TPane>
    static TPane& pane(TDlgLayerRenderOptions& dialog, int row) {
        // Selecting the row makes the dialog show that renderer's pane; the cast then checks that
        // the pane is of the kind the caller asked for.
        dialog.checkListBoxEffects->setCurrentRow(row);
        auto* found = dynamic_cast<TPane*>(dialog.getCurrentSettingsFrame());
        EXPECT_NE(found, nullptr) << "row " << row;
        return *found;
    }
    // Changes options of every pane, the common switches and the check of one item.
    static void editEveryPane(TDlgLayerRenderOptions& dialog) {
        auto& stroke = pane<TFrameStrokeEffectOptions>(dialog, 0);
        // Set relative to the shown value, so the size moves off whatever was stored.
        stroke.spinEditSize->setValue(stroke.spinEditSize->value() + 3);
        stroke.spinEditOffsetX->setValue(2);
        stroke.spinEditOffsetY->setValue(-1);
        stroke.spinEditAlphaTreshold->setValue(40);
        stroke.comboBoxMode->setCurrentIndex(1);
        // Clicks toggle, so these flags flip from their current state rather than being set to a
        // fixed value.
        stroke.CheckBoxTopLevel->click();
        stroke.CheckBoxRenderOnFlattening->click();

        auto& shadow = pane<TFrameDropShadowEffectOptions>(dialog, 1);
        shadow.spinEditDisplayOffsetX->setValue(5);
        shadow.spinEditDisplayOffsetY->setValue(-4);
        shadow.spinEditOpacity->setValue(33);

        auto& indexAdd = pane<TFrameIndexAddEffectOptions>(dialog, 2);
        indexAdd.checkBoxAddIndices->click();
        indexAdd.checkBoxUseGrouping->click();
        indexAdd.spinEditGroupSize->setValue(7);
        indexAdd.spinEditGroupStart->setValue(3);

        auto& external = pane<TFrameExternalProjectEffectOptions>(dialog, 3);
        external.spinEditDisplayOffsetX->setValue(9);
        external.spinEditDisplayOffsetY->setValue(8);
        // The frame offsets are text fields; the pane reads the text into the renderer.
        external.editFrameMultipliedOffsetX->setText("0.5");
        external.editFrameMultipliedOffsetY->setText("-1.25");
        external.checkBoxRepeatX->click();
        external.checkBoxRepeatY->click();
        external.ComboBoxFrameSelection->setCurrentIndex(1);
        external.SpinEditFrameSelectionValue->setValue(4);

        // Flips the check of the drop-shadow item, whatever state it had.
        QListWidgetItem* item = dialog.checkListBoxEffects->item(1);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }

};

TEST_F(TDlgLayerRenderOptionsSettings, everyWayOutButOkPutsEveryOptionBack) {
    // Each exit other than OK; each one must leave the layer as it was before.
    const std::vector<std::pair<std::string, std::function<void(TDlgLayerRenderOptions&)>>> ways = {
        {"cancel button", [](TDlgLayerRenderOptions& d) { d.BtnCancel->click(); }},
        {"escape", [](TDlgLayerRenderOptions& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"close box", [](TDlgLayerRenderOptions& d) { d.close(); }},
    };
    // Taken once: each round reopens the dialog on the layer the previous exit restored, so a
    // failed restore also shows up in the later rounds.
    const TOptions before = optionsOf(*edited);
    const int32_t steps = history()->getCount();
    for (const auto& [name, leave] : ways) {
        SCOPED_TRACE(name);
        auto dialog = openDialog();
        editEveryPane(*dialog);
        // The edits act at once: every kind of pane changed its renderer.
        const TOptions changed = optionsOf(*edited);
        // For each of the four effects, any key under its prefix that is new or has a new value
        // counts as a change; rfind(base, 0) == 0 is a prefix test.
        for (int index = 0; index < 4; ++index) {
            const std::string base = "effect" + std::to_string(index) + ".";
            bool differs = false;
            for (const auto& [key, value] : changed)
                if (key.rfind(base, 0) == 0) {
                    const auto was = before.find(key);
                    differs = differs || was == before.end() || was->second != value;
                }
            EXPECT_TRUE(differs) << "effect " << index << " did not change";
        }
        leave(*dialog);
        // Leaving must close the dialog, put back every option and record no history step.
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(optionsOf(*edited), before);
        EXPECT_EQ(history()->getCount(), steps);
    }
}

TEST_F(TDlgLayerRenderOptionsSettings, okKeepsEveryOptionAsOneStepThatUndoesExactly) {
    const TOptions before = optionsOf(*edited);
    const int32_t steps = history()->getCount();
    auto dialog = openDialog();
    editEveryPane(*dialog);
    const TOptions changed = optionsOf(*edited);
    // The edits must have changed something before OK, or the checks below would prove nothing.
    ASSERT_NE(changed, before);
    dialog->OKBtn->click();
    EXPECT_EQ(optionsOf(*edited), changed);
    // All the edits make one step; its undo must give back the very snapshot taken before the
    // dialog opened, and its redo the edited one.
    ASSERT_EQ(history()->getCount(), steps + 1);
    history()->undo(nullptr);
    EXPECT_EQ(optionsOf(*edited), before);
    history()->redo(nullptr);
    EXPECT_EQ(optionsOf(*edited), changed);
}

} // namespace
} // namespace qv
