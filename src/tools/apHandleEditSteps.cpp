/*
 * Records a history position at which four-point handles went up, so that undo can be held at it
 * and the handle steps after it removed when the tool ends. It also builds the hint shown while
 * handles are up. set must come first; until then, and after dropHandleSteps, the position is -1
 * and refusesUndo answers false.
 */
#include "tools/apHandleEditSteps.h"

#include <stdexcept>
#include <string>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/laLanguageManagement.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "tools/apFourPointTransformationHandler.h"
#include "tools/apFourPointTransformationOperation.h"

namespace qv {

void THandleStepBookmark::set(TProject& project) {
    FPosition = project.getOperationHistory().getPosition();
    FProject = &project;
}

// True only when the bookmark is set, belongs to this very history, and the history has not moved
// past it. Example: with a bookmark at 5, an undo is refused at position 5 and allowed at 7.
bool THandleStepBookmark::refusesUndo(const TOperationHistory& history) const {
    return FPosition >= 0 && FProject != nullptr && &FProject->getOperationHistory() == &history &&
           FPosition >= history.getPosition();
}

void THandleStepBookmark::dropHandleSteps(TProject* project) {
    if (FPosition >= 0 && project != nullptr && project == FProject) {
        TOperationHistory& history = project->getOperationHistory();
        // Nothing lies after the bookmark when the history holds no more than FPosition + 1
        // entries. Otherwise the removal starts at the first index after the bookmark and uses the
        // four-point operation class test.
        if (FPosition + 1 <= history.getCount())
            history.removeFrom(FPosition + 1,
                               TProcessedOperation::classTest<TFourPointTransformationOperation>());
    }
    FPosition = -1;
    FProject = nullptr;
}

std::string handleEditHint(const TFourPointTransformationHandler& handler, const char* hintKey) {
    std::string hint = handler.getHint();
    if (!hint.empty()) return hint;
    std::string finishKey;
    // When the lookup throws logic_error, finishKey stays empty and the hint is still built.
    try {
        finishKey = shortCutToDisplayText(activeShortcuts().findByName("shortCutFinishOperation").shortCut);
    } catch (const std::logic_error&) {
    }
    hint = getText(hintKey);
    // Only the first "%1" is replaced; a text without it comes back unchanged.
    const size_t at = hint.find("%1");
    if (at != std::string::npos) hint.replace(at, 2, finishKey);
    return hint;
}

} // namespace qv
