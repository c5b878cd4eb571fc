#pragma once

#include <cstdint>
#include <string>

#include "tools/framework/apDrawTool.h"

namespace qv {

class TProjectLayer;

// Picks a palette index from the canvas into the foreground (left button) or
// background colour (right button), and the opacity from the alpha plane.
// Held modifiers choose a variant, tried in this order: the opacity alone,
// replacing the clicked colour throughout the frame, selecting it in the
// palette window; without one the colour is picked. The pick happens on the
// press. A double click edits the picked colour. While another tool is
// active, the temporary-pipette key over the canvas lends the pipette out
// until a key ends it. Its colour and alpha under the cursor also feed the
// position display of every tool.
class TPipetteTool : public TDrawTool {
public:
    // The delay between a double click and the colour editor, so that the
    // second release reaches the canvas before the modal dialog opens.
    static constexpr int32_t kColorEditDelayMs = 100;

    explicit TPipetteTool(TDrawingFramework* drawingFramework = nullptr);

    TToolIdentifier getId() const override { return TToolIdentifier::tlPipette; }
    TCursor getCursor() const override;
    std::string getHint() const override;
    void reset() override;
    bool prepare() override;
    void stop(bool toolSwitch) override;
    void finish() override;
    bool canApplyOperation() const override;
    TProjectLayer* getTargetLayer() const override;
    void postProcessAndStoreChanges() override;
    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& projectPos) override;
    void endDrawing(const TFloatPoint& /*projectPos*/) override {}
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;
    bool isShortCutUsed(TShortCut shortCut) const override;

    void activateTemporaryOnKeyStroke(const TFloatPoint& position, uint16_t key) override;
    TShortCut getTemporaryActivationShortCut() const override { return FTemporaryActivationShortCut; }
    void setTemporaryActivationShortCut(TShortCut shortCut) override {
        FTemporaryActivationShortCut = shortCut;
    }
    int32_t getColorIndexUnderCursor(TPoint discretePosition) const override;
    int32_t getAlphaUnderCursor(TPoint discretePosition) const override;

    // The layer the colour is taken from, by the layer-selection setting.
    TProjectLayer* getPipetteAccessLayer(TPoint projectPos) const;
    // The key that replaces the colour, and the one that selects it in the
    // palette: Ctrl takes over the role of the activation key.
    uint8_t getReplaceColorKey() const;
    uint8_t getSelectInPaletteKey() const;
    bool isActivatedByAlt() const;
    bool isActivatedByCtrl() const;
    // The pipette is the tool manager's temporary tool.
    bool isTemporary() const;

private:
    void postPositionInfo(const TFloatPoint& projectPos);
    void pick();
    bool pickOpacityByModifiers(TProjectLayer& layer, TPoint pos);
    // Answers whether the variant applied.
    bool replaceColor(TProjectLayer& layer, TPoint pos);
    bool selectInPalette(TPoint pos);
    void pickColor(TProjectLayer& layer, TPoint pos);
    void scheduleColorEdit();
    void setOpacity(int32_t percent);

    TShortCut FTemporaryActivationShortCut = 0;
    TProjectLayer* FModifiedLayer = nullptr;
};

} // namespace qv
