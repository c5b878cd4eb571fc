#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/apGlobalDefinitions.h"

namespace qv {

class TFrame;
class TProject;
class TProjectLayerStack;

enum class TColorRemovalMethod { crmBlacken, crmCompact };
enum class TColorRemovalDetection { crdUnused, crdDuplicates };

// Frees palette entries of a project: the entries no pixel uses, or the ones
// whose colour repeats an earlier entry, either painted black in place or
// squeezed out so that the surviving entries stand at the start of the
// palette and the pixels are renumbered. Frames are handled in groups that
// share one palette; the whole change is one undo step. A remover serves one
// command.
//
// Transparent entries (the transparent index of any layer of a group) always
// survive: they are never blackened, never merged with an opaque entry of
// their colour, and each layer's transparent index follows its entry when
// compacting moves it.
class TColorRemover {
public:
    explicit TColorRemover(TProject& project);

    // False when the undo data could not be written (the history told the
    // user) or the tile library cannot be handled yet (errorText says so);
    // nothing changed then.
    bool removeColors(TColorRemovalMethod method, TColorRemovalDetection detection, std::string& errorText);

    // The new table and the index mapping (-1 keeps a value) of frames that
    // share one table, the table of the first frame. Entries flagged in
    // transparent are kept as they are. With pinTransparent a kept
    // transparent entry also keeps its index when compacting.
    static void createRemovalPalette(const std::vector<TFrame*>& frames, TColorRemovalMethod method,
                                     TColorRemovalDetection detection, const TBoolArray8& transparent,
                                     bool pinTransparent, TRGBTable8& palette, TIntArray8& mapping);

    // The groups of frames that share one table, topmost layer first.
    const std::vector<std::vector<TFrame*>>& getGroups() const { return FSeparatedPalettizedFrames; }
    void separatePalettizedFrames(TProjectLayerStack& layerStack);

private:
    TProject& FProject;
    std::vector<std::vector<TFrame*>> FSeparatedPalettizedFrames;
    std::unordered_map<const TFrame*, std::string> FLayerIds;
    std::unordered_map<const TFrame*, int32_t> FFrameIndexes;

    bool removeColorsFromLayerStack(TColorRemovalMethod method, TColorRemovalDetection detection);
    // The tiles' colour frames take the new table and mapping; the project
    // palette follows and the maps are drawn again; one undo step.
    bool removeColorsFromTileLibrary(TColorRemovalMethod method, TColorRemovalDetection detection,
                                     std::string& errorText);
};

} // namespace qv
