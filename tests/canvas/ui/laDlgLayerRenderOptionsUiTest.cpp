/*
 * Drives the layer effect editor as a user would and checks the layer's effect stack against the
 * list after each action: adding and its limit, the pane each kind gets, drag reordering, check
 * boxes, and that only OK keeps the changes, as one undo step. Helpers take a snapshot of the
 * effects (effectsState), add through the kind combo and the add button, and reorder by selecting
 * an item and handing a drop point to checkListBoxEffectsDragDrop. Pane behaviour is tested on the
 * open dialog: linked trackers and edits, the batched redraw timer, the index-add switches and the
 * palette library. A second fixture builds the external-project pane on its own, over two projects
 * of the project manager.
 */
#include "canvas/ui/laDlgLayerRenderOptions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "canvas/laLayerEffectRenderer.h"
#include "canvas/ui/laFrameEffectRendererOptions.h"
#include "colourui/ui/apDlgPaletteManagement.h"
#include "core/apGlobalDefinitions.h"
#include "fileio/fiFileAccessorManager.h"
#include "fileio/fiPaletteFileAccessor.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laLayerUtils.h"
#include "laDlgLayerRenderOptionsFixture.h"
#include "projectfile/prProjectManager.h"
#include "support/qvTextsWhole.h"

namespace qv {
namespace {

// The kinds of the add list, in its order.
enum TKind { kStroke = 0, kExternal = 1, kIndexAdd = 2, kShadow = 3 };

// What the editor must keep or bring back of a layer's effects: kind and
// the common flags of every renderer, in order, and the switch.
struct TEffectsState {
    // Type identifier of each renderer, in stack order.
    std::vector<std::string> kinds;
    // Each renderer's own enabled flag, at the same index.
    std::vector<bool> enabled;
    // Stroke size per entry, or -1 for any other kind, so the three vectors stay aligned index by
    // index.
    std::vector<int32_t> strokeSizes;
    bool enableEffects = false;
    // Memberwise comparison, so two snapshots are equal only if order, flags, sizes and the switch
    // all match.
    friend bool operator==(const TEffectsState&, const TEffectsState&) = default;
};

TEffectsState effectsState(const TProjectLayer& layer) {
    TEffectsState state;
    const TLayerEffectStack& stack = *layer.getEffectStack();
    for (const auto& renderer : stack.getEffectRenderers()) {
        state.kinds.push_back(renderer->getTypeIdentifier());
        state.enabled.push_back(renderer->isEnabled());
        // Null for every kind but stroke; those entries get the -1 placeholder.
        const auto* stroke = dynamic_cast<const TStrokeEffectRenderer*>(renderer.get());
        state.strokeSizes.push_back(stroke ? stroke->size : -1);
    }
    state.enableEffects = stack.getEnableEffects();
    return state;
}

class TDlgLayerRenderOptionsUi : public qvtest::TLayerEffectEditorTest {
protected:
    // The combo index is the TKind value, so TKind must follow the order of the add list.
    static void add(TDlgLayerRenderOptions& dialog, TKind kind) {
        dialog.ComboBoxEffects->setCurrentIndex(int(kind));
        dialog.btnAdd->click();
    }
    const std::vector<std::unique_ptr<TLayerEffectRenderer>>& renderers() const {
        return edited->getEffectStack()->getEffectRenderers();
    }
    // Item i names entry i of the stack, with its check state.
    void expectListMatchesStack(const TDlgLayerRenderOptions& dialog) {
        // Stops at a count mismatch, since the loop below indexes the stack by list row.
        ASSERT_EQ(dialog.checkListBoxEffects->count(), int(renderers().size()));
        for (int i = 0; i < dialog.checkListBoxEffects->count(); ++i) {
            const QListWidgetItem* item = dialog.checkListBoxEffects->item(i);
            // The item stores its renderer's address under Qt::UserRole. Comparing it ties each
            // row to that very stack entry, not just to one with the same caption.
            EXPECT_EQ(item->data(Qt::UserRole).value<quintptr>(), quintptr(renderers()[size_t(i)].get()))
                << i;
            EXPECT_EQ(item->text().toStdString(), renderers()[size_t(i)]->getCaption()) << i;
            // The check box and the renderer's enabled flag must agree.
            EXPECT_EQ(item->checkState() == Qt::Checked, renderers()[size_t(i)]->isEnabled()) << i;
        }
    }
    // A press on item `from` and a drop on `to` (-1: below every item).
    static void drag(TDlgLayerRenderOptions& dialog, int from, int to) {
        QListWidget* list = dialog.checkListBoxEffects;
        // The press and release on the source item make it the current row, and the drop handler
        // is then given a point; no real drag event is sent.
        QTest::mousePress(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(from)).center());
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {},
                            list->visualItemRect(list->item(from)).center());
        // For -1 the point is 10 px in from the left and 2 px above the bottom of the viewport. It
        // lies below the last item only while the items do not fill the viewport.
        const QPoint drop = to >= 0 ? list->visualItemRect(list->item(to)).center()
                                    : QPoint(10, list->viewport()->height() - 2);
        dialog.checkListBoxEffectsDragDrop(drop);
    }

};

TEST_F(TDlgLayerRenderOptionsUi, emptyLayerShowsTheHintAndAddingAStrokeShowsItsPane) {
    auto dialog = openDialog();
    EXPECT_EQ(dialog->checkListBoxEffects->count(), 0);
    // With no effects the hint is shown and there is no settings pane.
    EXPECT_TRUE(dialog->labelNoEffectsYet->isVisible());
    EXPECT_EQ(dialog->getCurrentSettingsFrame(), nullptr);
    EXPECT_EQ(dialog->ComboBoxEffects->currentIndex(), 0);
    add(*dialog, kStroke);
    ASSERT_EQ(renderers().size(), 1u);
    EXPECT_TRUE(renderers()[0]->isEnabled());
    // Adding the first effect also turns on the layer's effect switch.
    EXPECT_TRUE(edited->getEffectStack()->getEnableEffects());
    EXPECT_FALSE(dialog->labelNoEffectsYet->isVisible());
    auto* pane = dynamic_cast<TFrameStrokeEffectOptions*>(dialog->getCurrentSettingsFrame());
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isVisible());
    // Defaults of a new stroke pane: size 1 in both linked controls, mode 0 and threshold 100.
    EXPECT_EQ(pane->spinEditSize->value(), 1);
    EXPECT_EQ(pane->sizeTracker->value(), 1);
    EXPECT_EQ(pane->comboBoxMode->currentIndex(), 0);
    EXPECT_EQ(pane->spinEditAlphaTreshold->value(), 100);
    dialog->BtnCancel->click();
}

TEST_F(TDlgLayerRenderOptionsUi, eachKindGetsItsOwnPane) {
    auto dialog = openDialog();
    add(*dialog, kStroke);
    EXPECT_NE(dynamic_cast<TFrameStrokeEffectOptions*>(dialog->getCurrentSettingsFrame()), nullptr);
    add(*dialog, kExternal);
    EXPECT_NE(dynamic_cast<TFrameExternalProjectEffectOptions*>(dialog->getCurrentSettingsFrame()), nullptr);
    add(*dialog, kIndexAdd);
    EXPECT_NE(dynamic_cast<TFrameIndexAddEffectOptions*>(dialog->getCurrentSettingsFrame()), nullptr);
    // The index-add pane hides the common top-level switch.
    EXPECT_FALSE(dialog->getCurrentSettingsFrame()->CheckBoxTopLevel->isVisible());
    add(*dialog, kShadow);
    EXPECT_NE(dynamic_cast<TFrameDropShadowEffectOptions*>(dialog->getCurrentSettingsFrame()), nullptr);
    // The stored type identifiers, with their differing case, in add order.
    const std::vector<std::string> kinds = {"strokeEffectRenderer", "externalProjectEffectRenderer",
                                            "IndexAddEffectRenderer", "DropShadowEffectRenderer"};
    EXPECT_EQ(effectsState(*edited).kinds, kinds);
    // Choosing an item shows its renderer's pane.
    dialog->checkListBoxEffects->setCurrentRow(0);
    // Selecting row 0 changes the selected renderer, and the pane follows it.
    EXPECT_EQ(dialog->getSelectedRenderer(), renderers()[0].get());
    EXPECT_NE(dynamic_cast<TFrameStrokeEffectOptions*>(dialog->getCurrentSettingsFrame()), nullptr);
    dialog->BtnCancel->click();
}

// The dialog at its first size shows every caption of itself and of each
// pane whole: nothing is cut off by the settings box or squeezed.
TEST_F(TDlgLayerRenderOptionsUi, everyPaneShowsItsTextsWhole) {
    auto dialog = openDialog();
    qvtest::expectComboItemsWhole(dialog->ComboBoxEffects);
    for (TKind kind : {kStroke, kExternal, kIndexAdd, kShadow}) {
        SCOPED_TRACE(int(kind));
        add(*dialog, kind);
        // Lets the layout settle before the texts are measured.
        QApplication::processEvents();
        TFrameEffectRendererOptions* pane = dialog->getCurrentSettingsFrame();
        ASSERT_NE(pane, nullptr);
        // The dialog is measured against itself and the pane against the scroll box viewport, so
        // text that the scroll area cuts off fails too.
        qvtest::expectTextsWhole(dialog.get(), dialog.get());
        qvtest::expectTextsWhole(pane, dialog->settingsScrollbox->viewport());
        if (auto* stroke = dynamic_cast<TFrameStrokeEffectOptions*>(pane))
            qvtest::expectComboItemsWhole(stroke->comboBoxMode);
        if (auto* external = dynamic_cast<TFrameExternalProjectEffectOptions*>(pane)) {
            qvtest::expectComboItemsWhole(external->ComboBoxFrameSelection);
            qvtest::expectComboItemsWhole(external->comboboxLayerSelection);
        }
        if (auto* indexAdd = dynamic_cast<TFrameIndexAddEffectOptions*>(pane))
            qvtest::expectComboItemsWhole(indexAdd->comboBoxColorPalette);
    }
    dialog->BtnCancel->click();
}

TEST_F(TDlgLayerRenderOptionsUi, theEleventhEffectIsRefused) {
    auto dialog = openDialog();
    // Cycles through the four kinds up to the dialog's own limit.
    for (int i = 0; i < TDlgLayerRenderOptions::kMaxEffects; ++i) {
        EXPECT_TRUE(dialog->btnAdd->isEnabled()) << i;
        add(*dialog, TKind(i % 4));
    }
    EXPECT_EQ(renderers().size(), size_t(TDlgLayerRenderOptions::kMaxEffects));
    EXPECT_FALSE(dialog->btnAdd->isEnabled());
    // Calls the handler directly, past the disabled button; the count must not move.
    dialog->btnAddClick();
    EXPECT_EQ(renderers().size(), size_t(TDlgLayerRenderOptions::kMaxEffects));
    // Removing one makes room again.
    dialog->btnRemove->click();
    EXPECT_TRUE(dialog->btnAdd->isEnabled());
    dialog->BtnCancel->click();
}

TEST_F(TDlgLayerRenderOptionsUi, draggingMovesTheItemAndTheStackEntry) {
    auto dialog = openDialog();
    add(*dialog, kStroke);
    add(*dialog, kIndexAdd);
    add(*dialog, kShadow);
    const TLayerEffectRenderer* third = renderers()[2].get();
    // Turns [stroke, index-add, shadow] into [shadow, stroke, index-add]. The moved item stays
    // selected, and its renderer is the selected one.
    drag(*dialog, 2, 0);
    EXPECT_EQ(renderers()[0].get(), third);
    EXPECT_EQ(effectsState(*edited).kinds,
              (std::vector<std::string>{"DropShadowEffectRenderer", "strokeEffectRenderer",
                                        "IndexAddEffectRenderer"}));
    EXPECT_EQ(dialog->checkListBoxEffects->currentRow(), 0);
    EXPECT_EQ(dialog->getSelectedRenderer(), third);
    expectListMatchesStack(*dialog);
    // Dropped below the last item, the dragged one goes to the end.
    drag(*dialog, 0, -1);
    // The shadow, now first, goes back to index 2 after the drop below the last item.
    EXPECT_EQ(renderers()[2].get(), third);
    expectListMatchesStack(*dialog);
    dialog->BtnCancel->click();
}

// Only items of the list itself are taken: a drop from elsewhere changes nothing.
TEST_F(TDlgLayerRenderOptionsUi, dropsFromOutsideTheListAreRefused) {
    auto dialog = openDialog();
    add(*dialog, kStroke);
    add(*dialog, kShadow);
    const TEffectsState before = effectsState(*edited);
    QListWidget* list = dialog->checkListBoxEffects;
    // Item 1 is made current first, so a drop that wrongly took the current item would move it.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    // Plain text, not the list's own item data, stands for a drag from somewhere else.
    QMimeData data;
    data.setText("Stroke");
    const QPointF at = list->visualItemRect(list->item(0)).center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(list->viewport(), &enter);
    // The list must refuse the drag as it enters.
    EXPECT_FALSE(enter.isAccepted());
    // The drop is sent all the same; neither the stack nor the list may change.
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(list->viewport(), &drop);
    EXPECT_EQ(effectsState(*edited), before);
    expectListMatchesStack(*dialog);
    dialog->BtnCancel->click();
}

// Random drags, removals and check clicks: after every step item i is
// stack entry i, and the order follows a plain list moved the same way.
TEST_F(TDlgLayerRenderOptionsUi, listAndStackStayInStepUnderRandomEdits) {
    auto dialog = openDialog();
    // A fixed seed makes the sequence repeat, so a failing step can be run again.
    std::mt19937 random(5114);
    std::vector<const TLayerEffectRenderer*> model;
    // model holds the renderer addresses in the order the list should show.
    for (int i = 0; i < 6; ++i) {
        add(*dialog, TKind(random() % 4));
        model.push_back(renderers().back().get());
    }
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        const int count = dialog->checkListBoxEffects->count();
        const int action = int(random() % 5);
        // An empty list can only be added to. Near the limit the add may be refused, so the model
        // grows only if the stack did.
        if (count == 0 || action == 0) {
            add(*dialog, TKind(random() % 4));
            if (int(renderers().size()) > count) model.push_back(renderers().back().get());
        } else if (action == 1) {
            // Removes a random row from the dialog and the same index from the model.
            const int row = int(random() % unsigned(count));
            dialog->checkListBoxEffects->setCurrentRow(row);
            dialog->btnRemove->click();
            model.erase(model.begin() + row);
        } else if (action == 2) {
            // Toggles one check; the order stays the same, so the model is untouched.
            QListWidgetItem* item = dialog->checkListBoxEffects->item(int(random() % unsigned(count)));
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        } else {
            const int from = int(random() % unsigned(count));
            // to runs from -1 to count. With count 3, random() % 4 gives 0..3, minus 0 or 1, so
            // -1..3. The value -1 is passed on as the drop below every item, and count is cut to
            // the last row.
            const int to = int(random() % unsigned(count + 1)) - (random() % 2 ? 0 : 1);
            drag(*dialog, from, std::min(to, count - 1));
            // Both -1 and the last row put the item at the end, index count - 1. With count 3,
            // from 0 and to 3, the drag drops on row 2 and the model moves entry 0 to index 2.
            const int target = to < 0 ? count - 1 : std::min(to, count - 1);
            const TLayerEffectRenderer* moved = model[size_t(from)];
            // Erase, then insert at the target index, just as a drop on row target places the item
            // there.
            model.erase(model.begin() + from);
            model.insert(model.begin() + target, moved);
        }
        std::vector<const TLayerEffectRenderer*> actual;
        for (const auto& renderer : renderers())
            actual.push_back(renderer.get());
        // ASSERT stops at the first step where stack and model part, so the trace stays short.
        ASSERT_EQ(actual, model);
        expectListMatchesStack(*dialog);
    }
    dialog->BtnCancel->click();
}

TEST_F(TDlgLayerRenderOptionsUi, uncheckingDisablesExactlyThatRenderer) {
    auto dialog = openDialog();
    add(*dialog, kStroke);
    add(*dialog, kShadow);
    add(*dialog, kIndexAdd);
    // Setting the check state alone, without a click, must reach the renderer.
    dialog->checkListBoxEffects->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(effectsState(*edited).enabled, (std::vector<bool>{true, false, true}));
    dialog->BtnCancel->click();
}

// Cancel, Escape and the close box put the effects back as they were when
// the editor opened and record nothing; OK records one step whose undo
// brings back the old effects and whose redo the new ones.
TEST_F(TDlgLayerRenderOptionsUi, onlyOkKeepsTheChangesAsOneStep) {
    // Rebuilds the same two effects each round: a stroke of size 5, enabled, and a drop shadow,
    // with the switch on. Every round therefore starts from one state.
    auto prepare = [this] {
        TLayerEffectStack& stack = *edited->getEffectStack();
        stack.removeAllEffects();
        stack.addEffectRenderer(TStrokeEffectRenderer::kTypeIdentifier, FProject.get(), edited)
            ->setEnabled(true);
        static_cast<TStrokeEffectRenderer*>(stack.getEffectRenderers()[0].get())->size = 5;
        stack.addEffectRenderer(TDropShadowEffectRenderer::kTypeIdentifier, FProject.get(), edited);
        stack.setEnableEffects(true);
    };
    // Trace: the add gives [stroke, shadow, index-add]; the drag gives [index-add, stroke,
    // shadow]; row 1, the stroke, gets size 9; row 2, the shadow, is removed, leaving [index-add,
    // stroke].
    auto edit = [](TDlgLayerRenderOptions& dialog) {
        add(dialog, kIndexAdd);
        drag(dialog, 2, 0);
        dialog.checkListBoxEffects->setCurrentRow(1);
        auto* pane = dynamic_cast<TFrameStrokeEffectOptions*>(dialog.getCurrentSettingsFrame());
        ASSERT_NE(pane, nullptr);
        pane->spinEditSize->setValue(9);
        dialog.checkListBoxEffects->setCurrentRow(2);
        dialog.btnRemove->click();
    };
    const std::vector<std::pair<std::string, std::function<void(TDlgLayerRenderOptions&)>>> ways = {
        {"cancel button", [](TDlgLayerRenderOptions& d) { d.BtnCancel->click(); }},
        {"escape", [](TDlgLayerRenderOptions& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"close box", [](TDlgLayerRenderOptions& d) { d.close(); }},
    };
    for (const auto& [name, leave] : ways) {
        SCOPED_TRACE(name);
        prepare();
        const TEffectsState before = effectsState(*edited);
        const int32_t steps = history()->getCount();
        auto dialog = openDialog();
        edit(*dialog);
        // The edits must have changed the state, or the restore check would prove nothing.
        ASSERT_NE(effectsState(*edited), before);
        leave(*dialog);
        EXPECT_FALSE(dialog->isVisible());
        // Every way out but OK reports cancel.
        EXPECT_EQ(dialog->result(), mrCancel);
        EXPECT_EQ(effectsState(*edited), before);
        EXPECT_EQ(history()->getCount(), steps);
    }

    prepare();
    const TEffectsState before = effectsState(*edited);
    const int32_t steps = history()->getCount();
    auto dialog = openDialog();
    edit(*dialog);
    const TEffectsState after = effectsState(*edited);
    // The end state traced in edit: two effects, with the stroke second at size 9.
    EXPECT_EQ(after.kinds, (std::vector<std::string>{"IndexAddEffectRenderer", "strokeEffectRenderer"}));
    EXPECT_EQ(after.strokeSizes[1], 9);
    dialog->OKBtn->click();
    EXPECT_EQ(dialog->result(), mrOk);
    EXPECT_EQ(effectsState(*edited), after);
    // OK records one step; undo and redo move between the two snapshots.
    ASSERT_EQ(history()->getCount(), steps + 1);
    history()->undo(nullptr);
    EXPECT_EQ(effectsState(*edited), before);
    history()->redo(nullptr);
    EXPECT_EQ(effectsState(*edited), after);
}

TEST_F(TDlgLayerRenderOptionsUi, strokeThresholdNeedsAnAlphaPlane) {
    for (bool alpha : {true, false}) {
        SCOPED_TRACE(alpha);
        // Turns the project's alpha plane on or off before the dialog opens; the threshold
        // controls follow it.
        FProject->enableAlpha(alpha, 8);
        auto dialog = openDialog();
        add(*dialog, kStroke);
        auto* pane = dynamic_cast<TFrameStrokeEffectOptions*>(dialog->getCurrentSettingsFrame());
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->spinEditAlphaTreshold->isEnabled(), alpha);
        EXPECT_EQ(pane->alphaTresholdTracker->isEnabled(), alpha);
        EXPECT_EQ(pane->LabelAlphaTreshold->isEnabled(), alpha);
        // The tracker and the edit follow each other; the renderer takes 0..255.
        pane->alphaTresholdTracker->setValue(40);
        EXPECT_EQ(pane->spinEditAlphaTreshold->value(), 40);
        EXPECT_EQ(static_cast<TStrokeEffectRenderer*>(renderers()[0].get())->alphaTreshold, 40 * 255 / 100);
        // Size needs no alpha plane: edit and tracker stay linked, and the renderer takes the
        // value unscaled.
        pane->spinEditSize->setValue(7);
        EXPECT_EQ(pane->sizeTracker->value(), 7);
        EXPECT_EQ(static_cast<TStrokeEffectRenderer*>(renderers()[0].get())->size, 7);
        dialog->BtnCancel->click();
    }
}

// Quick changes in a pane join into one redraw, 50 ms after the last one.
TEST_F(TDlgLayerRenderOptionsUi, quickChangesAskForOneRedraw) {
    auto dialog = openDialog();
    add(*dialog, kShadow);
    auto* pane = dynamic_cast<TFrameDropShadowEffectOptions*>(dialog->getCurrentSettingsFrame());
    ASSERT_NE(pane, nullptr);
    // Counts timeouts of the pane's update timer, one per redraw asked for.
    QSignalSpy redraws(pane->updateTimer, &QTimer::timeout);
    pane->spinEditDisplayOffsetX->setValue(5);
    pane->spinEditDisplayOffsetY->setValue(-3);
    pane->spinEditOpacity->setValue(40);
    // Three changes in a row leave the timer running rather than redrawing after each one.
    EXPECT_TRUE(pane->updateTimer->isActive());
    // 250 ms is well past the 50 ms delay, so any second timeout would have come by now.
    QTest::qWait(250);
    EXPECT_EQ(redraws.count(), 1);
    EXPECT_FALSE(pane->updateTimer->isActive());
    auto* shadow = static_cast<TDropShadowEffectRenderer*>(renderers()[0].get());
    // The values are already on the renderer; only the redraw waited.
    EXPECT_EQ(shadow->displayOffset, (TPoint{5, -3}));
    EXPECT_EQ(shadow->opacity, 40);
    dialog->BtnCancel->click();
}

TEST_F(TDlgLayerRenderOptionsUi, indexAddGroupingFollowsTheAddSwitch) {
    auto dialog = openDialog();
    add(*dialog, kIndexAdd);
    auto* pane = dynamic_cast<TFrameIndexAddEffectOptions*>(dialog->getCurrentSettingsFrame());
    ASSERT_NE(pane, nullptr);
    auto* renderer = static_cast<TIndexAddEffectRenderer*>(renderers()[0].get());
    // Grouping stays off until indices are added, and the group fields need grouping as well.
    // Turning adding off again disables both levels.
    EXPECT_FALSE(pane->checkBoxUseGrouping->isEnabled());
    pane->checkBoxAddIndices->click();
    EXPECT_TRUE(renderer->addIndices);
    EXPECT_TRUE(pane->checkBoxUseGrouping->isEnabled());
    EXPECT_FALSE(pane->spinEditGroupSize->isEnabled());
    pane->checkBoxUseGrouping->click();
    EXPECT_TRUE(renderer->grouping);
    EXPECT_TRUE(pane->spinEditGroupSize->isEnabled());
    EXPECT_TRUE(pane->spinEditGroupStart->isEnabled());
    pane->checkBoxAddIndices->click();
    EXPECT_FALSE(pane->checkBoxUseGrouping->isEnabled());
    EXPECT_FALSE(pane->spinEditGroupSize->isEnabled());
    dialog->BtnCancel->click();
}

TEST_F(TDlgLayerRenderOptionsUi, indexAddFileItemWithoutAFileOpensThePaletteLibrary) {
    auto dialog = openDialog();
    add(*dialog, kIndexAdd);
    auto* pane = dynamic_cast<TFrameIndexAddEffectOptions*>(dialog->getCurrentSettingsFrame());
    ASSERT_NE(pane, nullptr);
    auto* renderer = static_cast<TIndexAddEffectRenderer*>(renderers()[0].get());
    // The library lists a palette file that is gone by the time the effect reads it.
    const std::filesystem::path folder = history()->getSaveDirectory() / "palette library";
    std::filesystem::create_directories(folder);
    const std::string missing = (folder / "no such palette.pal").string();
    TJascPaletteFileAccessor writer;
    ASSERT_TRUE(writer.saveToFile(missing, TRGBTable8{}));
    // Creates the file accessor manager only if none exists, and frees only the one made here.
    const bool ownFormats = getFileAccessorManager() == nullptr;
    if (ownFormats) createFileAccessorManager();
    bool seen = false;
    // Choosing item 1 opens the library modally and blocks. A zero timer runs this inside that
    // modal loop: it picks the only entry, deletes its file and confirms.
    QTimer::singleShot(0, [&seen, &missing, &folder] {
        auto* library = qobject_cast<TDlgPaletteManagement*>(QApplication::activeModalWidget());
        ASSERT_NE(library, nullptr);
        seen = true;
        library->setFolder(folder.string());
        ASSERT_EQ(library->getEntries().size(), 1u);
        QTest::mouseClick(library->getEntries()[0], Qt::LeftButton);
        std::filesystem::remove(missing);
        library->OKBtn->click();
    });
    // Returns only after the library closes.
    pane->comboBoxColorPalette->setCurrentIndex(1);
    if (ownFormats) freeFileAccessorManager();
    EXPECT_TRUE(seen);
    // The chosen name is kept even though the file is gone.
    EXPECT_EQ(renderer->paletteFileName, missing);
    EXPECT_TRUE(renderer->usePaletteFile);
    EXPECT_TRUE(pane->comboBoxColorPalette->itemText(1).endsWith("no such palette.pal"));
    // The file cannot be read: its error is shown.
    EXPECT_FALSE(pane->labelPaletteError->isHidden());
    EXPECT_FALSE(pane->labelPaletteError->text().isEmpty());
    // Item 0 turns the palette file off again.
    pane->comboBoxColorPalette->setCurrentIndex(0);
    EXPECT_FALSE(renderer->usePaletteFile);
    dialog->BtnCancel->click();
}

// The effects command shows the installed editor modally.
TEST_F(TDlgLayerRenderOptionsUi, commandShowsTheInstalledEditor) {
    // Saves the current hook and puts it back afterwards, so the install does not outlive this
    // test.
    const TLayerUtils::TLayerDialog former = TLayerUtils::setLayerEffectsDialog(nullptr);
    installLayerEffectsDialog();
    const int32_t steps = history()->getCount();
    // Runs inside the modal loop that editLayerEffects starts: it adds a drop shadow and confirms
    // with Return on the list.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TDlgLayerRenderOptions*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->ComboBoxEffects->setCurrentIndex(kShadow);
        dialog->btnAdd->click();
        QTest::keyClick(dialog->checkListBoxEffects, Qt::Key_Return);
    });
    const bool confirmed = TLayerUtils::editLayerEffects(*FProject, edited);
    TLayerUtils::setLayerEffectsDialog(former);
    // Once confirmed, the command leaves one drop shadow and one history step.
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(effectsState(*edited).kinds, std::vector<std::string>{"DropShadowEffectRenderer"});
    EXPECT_EQ(history()->getCount(), steps + 1);
}

// The external-project pane, over projects of the project manager.
class TExternalProjectPaneUi : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        // The event queue and the project manager are created here and freed in TearDown in
        // reverse order.
        createAppEventQueue();
        createProjectManager();
        host = getProjectManager()->createNewProject();
        other = getProjectManager()->createNewProject();
        ASSERT_TRUE(host && other);
        // The second project gets a named multi-frame layer, so its layer list is not empty.
        other->getLayerStack().appendLayer(TProjectLayer::TLayerType::ltMultiFrame)->setCaption("Far hills");
        // The effect goes on the host's active layer with frames; the pane is built on its own,
        // not inside the dialog.
        layer = host->getLayerStack().getActiveLayerWithFrames();
        ASSERT_NE(layer, nullptr);
        renderer = static_cast<TExternalProjectEffectRenderer*>(layer->getEffectStack()->addEffectRenderer(
            TExternalProjectEffectRenderer::kTypeIdentifier, host, layer));
        pane = std::make_unique<TFrameExternalProjectEffectOptions>();
    }
    void TearDown() override {
        // The pane goes first, before the projects it was filled from are freed.
        pane.reset();
        freeProjectManager();
        freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }
    int itemOf(const TProject* project) const {
        // Items carry their project's address as quintptr; findData gives -1 when no item has it.
        return pane->ComboBoxProject->findData(QVariant::fromValue(quintptr(project)));
    }

    TProject* host = nullptr;
    TProject* other = nullptr;
    TProjectLayer* layer = nullptr;
    TExternalProjectEffectRenderer* renderer = nullptr;
    std::unique_ptr<TFrameExternalProjectEffectOptions> pane;
};

TEST_F(TExternalProjectPaneUi, choosingAProjectFillsItsLayersWithoutTheOwnLayer) {
    pane->initialize(renderer);
    // With no project chosen, the not-loaded label shows and the combo lists both open projects.
    EXPECT_FALSE(pane->lableProjectNotLoaded->isHidden());
    EXPECT_EQ(pane->ComboBoxProject->count(), 2);
    // The own project offers its layers but the effect's own one.
    pane->ComboBoxProject->setCurrentIndex(itemOf(host));
    EXPECT_TRUE(pane->lableProjectNotLoaded->isHidden());
    EXPECT_FALSE(pane->labelSaveToProjectFileRequired->isHidden());
    // The host lists every layer but the effect's own, which the loop below checks by address.
    EXPECT_EQ(pane->ComboBoxExternalProjectLayers->count(), host->getLayerStack().getCount() - 1);
    for (int i = 0; i < pane->ComboBoxExternalProjectLayers->count(); ++i)
        EXPECT_NE(pane->ComboBoxExternalProjectLayers->itemData(i).value<quintptr>(), quintptr(layer));
    pane->ComboBoxProject->setCurrentIndex(itemOf(other));
    // Choosing the other project sets the renderer's id and preselects that project's first layer.
    EXPECT_EQ(renderer->getProjectId(), other->integerId);
    EXPECT_EQ(pane->ComboBoxExternalProjectLayers->count(), other->getLayerStack().getCount());
    EXPECT_EQ(renderer->preselectedLayerId, other->getLayerStack().getLayer(0)->getId());
}

TEST_F(TExternalProjectPaneUi, onlyThePredefinedChoiceEnablesTheLayerList) {
    renderer->setProjectId(other->integerId);
    pane->initialize(renderer);
    EXPECT_EQ(pane->ComboBoxProject->currentIndex(), itemOf(other));
    ASSERT_GT(pane->ComboBoxExternalProjectLayers->count(), 0);
    for (TFrameLayerSelection selection :
         {TFrameLayerSelection::flsAll, TFrameLayerSelection::flsVisible, TFrameLayerSelection::flsPredefined,
          TFrameLayerSelection::flsCurrent}) {
        // Each choice reaches the renderer, and only the predefined one enables the layer list.
        pane->comboboxLayerSelection->setCurrentIndex(pane->comboboxLayerSelection->findData(int(selection)));
        EXPECT_EQ(renderer->layerSelection, selection);
        EXPECT_EQ(pane->ComboBoxExternalProjectLayers->isEnabled(),
                  selection == TFrameLayerSelection::flsPredefined);
    }
}

TEST_F(TExternalProjectPaneUi, aProjectThatIsNotOpenIsNamedByItsFile) {
    renderer->setProjectFile("/nowhere/backgrounds/far hills.qvp");
    pane->initialize(renderer);
    // A file that no open project has adds a third item, which is chosen, still not loaded and
    // without layers.
    EXPECT_EQ(pane->ComboBoxProject->count(), 3);
    EXPECT_EQ(pane->ComboBoxProject->currentIndex(), 2);
    EXPECT_FALSE(pane->lableProjectNotLoaded->isHidden());
    EXPECT_EQ(pane->ComboBoxExternalProjectLayers->count(), 0);
    // Per-frame offsets are read as numbers of the locale; text that is none gives 0.
    pane->editFrameMultipliedOffsetX->setText(QLocale().toString(0.5));
    pane->editFrameMultipliedOffsetY->setText("abc");
    EXPECT_DOUBLE_EQ(renderer->frameMultipliedOffset.x(), 0.5);
    EXPECT_DOUBLE_EQ(renderer->frameMultipliedOffset.y(), 0.0);
}

} // namespace
} // namespace qv
