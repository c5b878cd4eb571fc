// The effect editor holds at most ten effects per layer: the add button goes
// off at ten, whether they were added in the dialog or were there before.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>

#include "canvas/laLayerEffectRenderer.h"
#include "canvas/ui/laDlgLayerRenderOptions.h"
#include "document/layers/laLayerEffectStack.h"
#include "laDlgLayerRenderOptionsFixture.h"

namespace qv {
namespace {

constexpr size_t kEffectLimit = 10;

class TDlgLayerRenderOptionsLimit : public qvtest::TLayerEffectEditorTest {
protected:
    size_t effectCount() const { return edited->getEffectStack()->getEffectRenderers().size(); }
    // Effects put on the layer before the dialog opens.
    void addBeforehand(size_t count) {
        for (size_t i = 0; i < count; ++i)
            edited->getEffectStack()->addEffectRenderer(TStrokeEffectRenderer::kTypeIdentifier, FProject.get(),
                                                       edited);
    }

};

TEST_F(TDlgLayerRenderOptionsLimit, theAddButtonGoesOffAtTenEffects) {
    auto dialog = openDialog();
    for (size_t i = 0; i < kEffectLimit; ++i) {
        ASSERT_TRUE(dialog->btnAdd->isEnabled()) << i << " effects";
        dialog->ComboBoxEffects->setCurrentIndex(int(i % 4));
        dialog->btnAdd->click();
        ASSERT_EQ(effectCount(), i + 1);
    }
    EXPECT_FALSE(dialog->btnAdd->isEnabled());
    // The add handler refuses by itself too.
    dialog->btnAddClick();
    EXPECT_EQ(effectCount(), kEffectLimit);
    EXPECT_EQ(dialog->checkListBoxEffects->count(), int(kEffectLimit));
    dialog->BtnCancel->click();
    EXPECT_EQ(effectCount(), 0u);
}

TEST_F(TDlgLayerRenderOptionsLimit, effectsTheLayerAlreadyHasCountTowardsTheLimit) {
    struct TCase {
        size_t before;
        size_t addable;
    };
    // A stored project may bring more than ten: they are all kept and shown.
    for (const TCase c : {TCase{9, 1}, TCase{10, 0}, TCase{12, 0}}) {
        SCOPED_TRACE(std::to_string(c.before) + " effects beforehand");
        edited->getEffectStack()->removeAllEffects();
        addBeforehand(c.before);
        auto dialog = openDialog();
        EXPECT_EQ(dialog->checkListBoxEffects->count(), int(c.before));
        EXPECT_EQ(dialog->btnAdd->isEnabled(), c.addable > 0);
        for (size_t i = 0; i < c.addable + 1; ++i)
            dialog->btnAddClick();
        EXPECT_EQ(effectCount(), c.before + c.addable);
        EXPECT_FALSE(dialog->btnAdd->isEnabled());
        dialog->BtnCancel->click();
        EXPECT_EQ(effectCount(), c.before);
    }
}

} // namespace
} // namespace qv
