/*
 * Draws another project, found by id or by file name through the project manager, into a layer as
 * an effect. The picture is shifted by a fixed offset and a per-frame step, and can repeat in
 * either direction. Options are written as text keys, read back with clamping, and copied between
 * renderers. applyEffect guards against recursion in two ways: a thread-local list of projects
 * being drawn, and a per-thread nesting counter held under a mutex. It then walks the area in
 * tiles of the external project's size, creates one layer renderer on first use and draws each
 * tile with it. The frame drawn is either a single frame or an offset from the host frame,
 * wrapping over the external project's frame count.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "canvas/apLayerRenderer.h"
#include "canvas/laLayerEffectRenderer.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apBaseBitmap.h"
#include "projectfile/prProjectManager.h"

namespace qv {

namespace {

using TFrameSelection = TExternalProjectEffectRenderer::TExternalProjectFrameSelection;

// The projects this thread is drawing through the effect, outermost first.
// A project already on it is not drawn again further in: projects that show
// each other (or themselves) stop there, however many effects they use.
thread_local std::vector<const TProject*> tDrawnProjects;

// Pushes the project on construction and pops it on destruction, so the list stays balanced on
// every return path. Copying is deleted so that each push pairs with exactly one pop.
class TDrawnProject {
public:
    explicit TDrawnProject(const TProject* project) { tDrawnProjects.push_back(project); }
    ~TDrawnProject() { tDrawnProjects.pop_back(); }
    TDrawnProject(const TDrawnProject&) = delete;
    TDrawnProject& operator=(const TDrawnProject&) = delete;
    static bool isDrawn(const TProject* project) {
        return std::find(tDrawnProjects.begin(), tDrawnProjects.end(), project) != tDrawnProjects.end();
    }
};

// value modulo divisor in 0 .. divisor - 1 (divisor > 0).
int64_t floorMod(int64_t value, int64_t divisor) {
    // In C++ the remainder keeps the sign of the dividend: for floorMod(-3, 5), -3 % 5 is -3,
    // which becomes 2.
    const int64_t r = value % divisor;
    return r < 0 ? r + divisor : r;
}

size_t currentThreadKey() {
    // Keys the nesting counters by the hash of the current thread's id.
    return std::hash<std::thread::id>()(std::this_thread::get_id());
}

} // namespace

TExternalProjectEffectRenderer::TExternalProjectEffectRenderer(TProjectLayer* layer, TProject* project)
    : TLayerEffectRenderer(layer, project) {
    FTopLevel = false;
}

std::string TExternalProjectEffectRenderer::getCaption() const {
    return getText("STRING_CONST.layers.effectRenderer.caption.externalProjectEffectRenderer");
}

// Looking projects up

TProject* TExternalProjectEffectRenderer::getExternalProject() const {
    const TProjectManager* manager = getProjectManager();
    if (manager == nullptr) return nullptr;
    const int32_t id = getProjectId();
    // An id of -1 means none is stored yet. A stored id that finds no project falls back to the
    // file name.
    if (id != -1)
        if (TProject* project = manager->findById(id)) return project;
    if (FProjectFile.empty()) return nullptr;
    TProject* project = manager->findByFilename(FProjectFile);
    // A project found by file name that is the host project itself is refused.
    if (project == nullptr || project == FLayerProject) return nullptr;
    // The found id is cached so later calls look up by id. The store is atomic because this const
    // method can run from several render threads.
    FProjectId.store(project->integerId, std::memory_order_relaxed);
    return project;
}

TProjectLayer* TExternalProjectEffectRenderer::getPreselectedLayer() const {
    if (preselectedLayerId.empty()) return nullptr;
    TProject* project = getExternalProject();
    if (project == nullptr) return nullptr;
    TProjectLayer* layer = project->getLayerStack().getLayerById(preselectedLayerId);
    // The effect's own layer is never returned as the preselected layer.
    return layer == FLayer ? nullptr : layer;
}

bool TExternalProjectEffectRenderer::requiresOtherProjectToLoad() const {
    // True when a file name is set but that project is not loaded.
    return !FProjectFile.empty() && getExternalProject() == nullptr;
}

void TExternalProjectEffectRenderer::updateDependencies() {
    // Called only for its side effect of caching the project id.
    getExternalProject();
}

void TExternalProjectEffectRenderer::updateDependentProjectFileName(const TProjectFileNameMap& nameMap) {
    // Acts only when the effect's file was renamed. The id is then reset to the renamed project's
    // id, or to -1 if that project is not loaded.
    const auto renamed = nameMap.find(FProjectFile);
    if (renamed == nameMap.end()) return;
    FProjectFile = renamed->second;
    const TProjectManager* manager = getProjectManager();
    const TProject* project = manager != nullptr ? manager->findByFilename(FProjectFile) : nullptr;
    setProjectId(project != nullptr ? project->integerId : -1);
}

// Options

std::string TExternalProjectEffectRenderer::floatText(double value) {
    // Non-finite values are written as 0, so the text always reads back. General format with 15
    // significant digits writes, for example, 0.5 as "0.5".
    if (!std::isfinite(value)) value = 0.0;
    char text[64];
    const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::general, 15);
    return std::string(text, result.ptr);
}

double TExternalProjectEffectRenderer::readFloat(const std::string& input, double defaultValue) {
    size_t first = 0, last = input.size();
    while (first < last && std::isspace(static_cast<unsigned char>(input[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(input[last - 1])))
        --last;
    std::string text = input.substr(first, last - first);
    // from_chars does not accept a leading plus, so one is removed. For example, " +1,5 " becomes
    // "1,5" and then "1.5", which reads as 1.5.
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    // Digits, one decimal separator of either kind and an exponent; the
    // words that from_chars also takes (inf, nan) are no option values.
    if (text.empty() || text.find_first_not_of("0123456789.,eE+-") != std::string::npos ||
        std::count(text.begin(), text.end(), ',') + std::count(text.begin(), text.end(), '.') > 1)
        return defaultValue;
    std::replace(text.begin(), text.end(), ',', '.');
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must parse. "1-2" passes the character filter, but parsing stops at '-', so
    // the default is returned.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value))
        return defaultValue;
    return value;
}

void TExternalProjectEffectRenderer::writeSerializedOptions(TEffectOptionList& optionList,
                                                            const std::string& baseKey) const {
    TLayerEffectRenderer::writeSerializedOptions(optionList, baseKey);
    optionList.putValue(baseKey + "projectFile", FProjectFile);
    optionList.putValue(baseKey + "displayOffset.x", std::to_string(displayOffset.x));
    optionList.putValue(baseKey + "displayOffset.y", std::to_string(displayOffset.y));
    optionList.putValue(baseKey + "frameMultipliedOffset.x", floatText(frameMultipliedOffset.Fx));
    optionList.putValue(baseKey + "frameMultipliedOffset.y", floatText(frameMultipliedOffset.Fy));
    optionList.putValue(baseKey + "repeatX", repeatX ? "-1" : "0");
    optionList.putValue(baseKey + "repeatY", repeatY ? "-1" : "0");
    // Any value other than "singleFrame" reads back as offset mode.
    optionList.putValue(baseKey + "frameSelection",
                        frameSelection == TFrameSelection::epfsSingleFrame ? "singleFrame" : "offset");
    optionList.putValue(baseKey + "frameSelectionValue", std::to_string(frameSelectionValue));
    optionList.putValue(baseKey + "layerSelection", std::to_string(static_cast<int>(layerSelection)));
    optionList.putValue(baseKey + "preselectedLayerId", preselectedLayerId);
}

void TExternalProjectEffectRenderer::readSerializedOptions(const TEffectOptionList& optionList,
                                                           const std::string& baseKey) {
    // Without the frameSelection key nothing is read, not even the base settings, so the current
    // values stay.
    if (!optionList.containsKey(baseKey + "frameSelection")) return;
    TLayerEffectRenderer::readSerializedOptions(optionList, baseKey);
    FProjectFile = optionList.getValue(baseKey + "projectFile");
    // Ids belong to this run of the program: the project is found by name.
    setProjectId(-1);
    const auto limited = [](int32_t value) { return std::clamp(value, -kMaxOptionValue, kMaxOptionValue); };
    displayOffset.x = limited(readInteger(optionList.getValue(baseKey + "displayOffset.x"), 0));
    displayOffset.y = limited(readInteger(optionList.getValue(baseKey + "displayOffset.y"), 0));
    // The per-frame steps have no range of their own; their use keeps the
    // product in range.
    frameMultipliedOffset.Fx = readFloat(optionList.getValue(baseKey + "frameMultipliedOffset.x"), 0.0);
    frameMultipliedOffset.Fy = readFloat(optionList.getValue(baseKey + "frameMultipliedOffset.y"), 0.0);
    repeatX = readBoolean(optionList.getValue(baseKey + "repeatX"), false);
    repeatY = readBoolean(optionList.getValue(baseKey + "repeatY"), false);
    frameSelection = optionList.getValue(baseKey + "frameSelection") == "singleFrame"
                         ? TFrameSelection::epfsSingleFrame
                         : TFrameSelection::epfsOffset;
    frameSelectionValue = limited(readInteger(optionList.getValue(baseKey + "frameSelectionValue"), 0));
    const int32_t selection = readInteger(optionList.getValue(baseKey + "layerSelection"), 0);
    // Only values from 0 through flsPredefined are taken; anything else becomes flsAll.
    layerSelection = selection >= 0 && selection <= static_cast<int32_t>(TFrameLayerSelection::flsPredefined)
                         ? static_cast<TFrameLayerSelection>(selection)
                         : TFrameLayerSelection::flsAll;
    preselectedLayerId = optionList.getValue(baseKey + "preselectedLayerId");
}

void TExternalProjectEffectRenderer::assignSettings(const TLayerEffectRenderer* other) {
    TLayerEffectRenderer::assignSettings(other);
    // Only another renderer of this type passes on its specific settings, including its current
    // id.
    if (const auto* external = dynamic_cast<const TExternalProjectEffectRenderer*>(other)) {
        setProjectId(external->getProjectId());
        FProjectFile = external->FProjectFile;
        displayOffset = external->displayOffset;
        frameMultipliedOffset = external->frameMultipliedOffset;
        repeatX = external->repeatX;
        repeatY = external->repeatY;
        frameSelection = external->frameSelection;
        frameSelectionValue = external->frameSelectionValue;
        layerSelection = external->layerSelection;
        preselectedLayerId = external->preselectedLayerId;
    }
}

// Frames and offsets

int32_t TExternalProjectEffectRenderer::calculateFrameStepOffset(double perFrame, int32_t frameIndex) {
    if (!std::isfinite(perFrame)) return 0;
    // Frame 1 gets no shift. For example, perFrame 2.5 at frame 3 gives round(5.0) = 5, and at
    // frame 4 gives round(7.5) = 8.
    const double offset = std::round(perFrame * (double(frameIndex) - 1.0));
    // Far beyond any project size; keeps the sums below in range.
    constexpr double kLimit = 1 << 30;
    return static_cast<int32_t>(std::clamp(offset, -kLimit, kLimit));
}

int32_t TExternalProjectEffectRenderer::calculateSourceFrame(TExternalProjectFrameSelection selection,
                                                             int32_t selectionValue, int32_t frameIndex,
                                                             int32_t frameCount) {
    // An external project without frames is shown at frame 1.
    if (frameCount < 1) return 1;
    int64_t v = 0;
    if (selection == TFrameSelection::epfsSingleFrame)
        v = selectionValue <= 0 ? 1 : selectionValue;
    else
        v = int64_t(frameIndex) + selectionValue;
    // For example, offset mode with value 2, frame 4 and 5 frames gives v 6, floorMod(5, 5) = 0,
    // then frame 1. A single frame 7 of 5 gives frame 2, and a single frame of 0 or below gives
    // frame 1.
    return static_cast<int32_t>(floorMod(v - 1, frameCount) + 1);
}

// The nesting guard

bool TExternalProjectEffectRenderer::enterNesting() {
    std::lock_guard<std::mutex> lock(FLock);
    const size_t thread = currentThreadKey();
    const int32_t counter = FNestingCounterMap.getValue(thread);
    // Refuses once this thread's counter reaches kMaxNesting - 1, so each thread enters at most
    // kMaxNesting - 1 levels.
    if (counter + 1 >= kMaxNesting) return false;
    FNestingCounterMap.putValue(thread, counter + 1);
    return true;
}

void TExternalProjectEffectRenderer::leaveNesting() {
    std::lock_guard<std::mutex> lock(FLock);
    const size_t thread = currentThreadKey();
    const int32_t counter = FNestingCounterMap.getValue(thread) - 1;
    // Threads come and go: an entry back at 0 is not kept.
    if (counter <= 0)
        FNestingCounterMap.erase(thread);
    else
        FNestingCounterMap.putValue(thread, counter);
}

// Drawing

void TExternalProjectEffectRenderer::applyEffect(TBaseBitmap& destBitmap, int32_t destX, int32_t destY,
                                                 const TRectangle& areaInProject, int32_t frameIndex, bool,
                                                 int32_t renderDepth) {
    TProject* external = getExternalProject();
    if (external == nullptr || areaInProject.isEmpty()) return;
    // A destination origin past the right or bottom edge of the bitmap leaves nothing to draw.
    if (destX >= destBitmap.getWidth() || destY >= destBitmap.getHeight()) return;
    const int64_t ew = external->getWidth();
    const int64_t eh = external->getHeight();
    if (ew <= 0 || eh <= 0) return;
    TRectangle hostSize;
    if (FLayerProject != nullptr)
        hostSize = FLayerProject->getSizeAsRectangle();
    else if (FLayer != nullptr && FLayer->getLayerStack() != nullptr)
        hostSize = FLayer->getLayerStack()->getSizeAsRectangle();
    else
        return;
    // The host size is used only for the no-repeat visibility tests below.
    const int64_t hw = hostSize.width;
    const int64_t hh = hostSize.height;

    int64_t sy = int64_t(areaInProject.top) - displayOffset.y -
                 calculateFrameStepOffset(frameMultipliedOffset.Fy, frameIndex);
    // Without vertical repetition, an area starting a full host height or more above the picture,
    // or at or below its bottom, cannot meet it.
    if (!repeatY && (sy <= -hh || sy >= eh)) return;

    // A project already being drawn on this thread through the effect is
    // not drawn again inside itself, and the renderer takes part once per
    // chain: projects that show each other end after one round.
    if (TDrawnProject::isDrawn(external)) return;
    // The counter is raised before the project is pushed. The destructors of leave and drawn undo
    // both in reverse order on every return below.
    if (!enterNesting()) return;
    struct TLeave {
        TExternalProjectEffectRenderer& self;
        ~TLeave() { self.leaveNesting(); }
    } leave{*this};
    const TDrawnProject drawn(external);

    std::optional<TLayerRenderer> renderer;
    auto draw = [&](int64_t x, int64_t y, int64_t w, int64_t h, int64_t atX, int64_t atY) {
        // The renderer is built only when a tile is actually drawn, so areas that miss the picture
        // build none. Its settings are fixed for every tile of this call.
        if (!renderer) {
            renderer.emplace(external);
            renderer->additive = true;
            renderer->layerSelection = layerSelection;
            renderer->frameIndex = calculateSourceFrame(frameSelection, frameSelectionValue, frameIndex,
                                                        external->getFrameCount());
            renderer->renderElements = {TLayerRenderElement::lrePixels, TLayerRenderElement::lreEffects};
            renderer->preselectedLayer = getPreselectedLayer();
            // Tiles are drawn on this thread, so the thread-local project list and the nesting
            // counter also cover the nested draw.
            renderer->enableMultiThreading = false;
            // The nested renderer runs one level deeper than this effect.
            renderer->renderDepth = renderDepth + 1;
        }
        renderer->render(destBitmap, TRectangle::fromValues(int32_t(x), int32_t(y), int32_t(w), int32_t(h)),
                         int32_t(atX), int32_t(atY));
    };

    // Copies of the picture that lie before the first row (column) of the
    // area; without repetition only the copy at the origin is drawn.
    int64_t ny = sy >= 0 ? 0 : (-sy + eh - 1) / eh;
    sy = floorMod(sy, eh);
    for (int64_t dy = 0; dy < areaInProject.height;) {
        // Each row of tiles reaches at most to the external project's bottom edge; sy then wraps
        // to 0.
        const int64_t h = std::min<int64_t>(eh - sy, areaInProject.height - dy);
        int64_t sx = int64_t(areaInProject.left) - displayOffset.x -
                     calculateFrameStepOffset(frameMultipliedOffset.Fx, frameIndex);
        // The horizontal test is the same for every row, so failing it ends the whole call.
        if (!repeatX && (sx <= -hw || sx >= ew)) return;
        int64_t nx = sx >= 0 ? 0 : (-sx + ew - 1) / ew;
        sx = floorMod(sx, ew);
        for (int64_t dx = 0; dx < areaInProject.width;) {
            const int64_t w = std::min<int64_t>(ew - sx, areaInProject.width - dx);
            // Without repetition only the copy at the origin is drawn. For example, sx -250 with
            // ew 100 gives nx 3: tiles of width 50, 100 and 100 are skipped, and the fourth, at nx
            // 0, is drawn.
            if ((repeatX || nx == 0) && (repeatY || ny == 0)) draw(sx, sy, w, h, destX + dx, destY + dy);
            dx += w;
            sx = (sx + w) % ew;
            --nx;
            // After the origin copy nx drops to -1, so no further copies are visited.
            if (!repeatX && nx < 0) break;
        }
        dy += h;
        sy = (sy + h) % eh;
        --ny;
        if (!repeatY && ny < 0) break;
    }
}

} // namespace qv
