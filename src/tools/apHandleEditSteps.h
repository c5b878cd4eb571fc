#pragma once

#include <cstdint>
#include <string>

namespace qv {

class TFourPointTransformationHandler;
class TOperationHistory;
class TProject;

// The history position at which a tool put up its four-point handles. Each
// handle drag is an undo step of its own while the handles are up; undo
// stops at this position, and when the tool ends (finished or cancelled)
// the handle steps after it leave the history. -1 means none: 0 is a real
// position (a fresh project, or one undone to its start).
class THandleStepBookmark {
public:
    // Remembers the project's current history position.
    void set(TProject& project);
    bool isSet() const { return FPosition >= 0; }
    int32_t getPosition() const { return FPosition; }
    // An undo would step back past the bookmark.
    bool refusesUndo(const TOperationHistory& history) const;
    // The handle steps after the bookmark leave the history of the project
    // the bookmark was set in (nothing for another project, or none); the
    // bookmark is cleared either way.
    void dropHandleSteps(TProject* project);

private:
    int32_t FPosition = -1;
    TProject* FProject = nullptr;
};

// The hint while handles are up: the handler's own, or the text of hintKey
// with the finish shortcut's display text in place of its "%1".
std::string handleEditHint(const TFourPointTransformationHandler& handler, const char* hintKey);

} // namespace qv
