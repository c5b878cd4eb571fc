#pragma once

// The formula paint mode: a list of user and built-in formulas, the active one,
// its preparation in the expression evaluator and its evaluation per pixel.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"

namespace qv {

class TColorTable;
class TCustomIniFile;
class TFormulaEvaluator;
class TGradientCollection;
class THalftonePattern;

// Which expressions of a formula are used: one giving a palette index, three
// giving red, green and blue, or three giving hue, saturation and brightness.
enum class TFormulaType : uint8_t { ftIndexed, ftRgb, ftHsb };

struct TFormula {
    // The name shown in the list; built-in formulas are recognised by it.
    std::string title;
    TFormulaType formulaType = TFormulaType::ftIndexed;
    // Expressions of the foreground action and, with the suffix 2, of the
    // background action (an empty one falls back to its foreground expression).
    std::string formulaIndexed, formulaIndexed2;
    std::string formulaRed, formulaGreen, formulaBlue;
    std::string formulaRed2, formulaGreen2, formulaBlue2;
    std::string formulaHue, formulaSaturation, formulaBrightness;
    std::string formulaHue2, formulaSaturation2, formulaBrightness2;
    // RGB and HSB results are matched within the selected gradient instead of
    // the whole palette.
    bool limitToGradient = false;
    TDitherType ditherType = TDitherType::dtNone;
    // One of the seven formulas every list holds; never saved.
    bool builtIn = false;

    bool operator==(const TFormula&) const = default;
};

// Shows an evaluation error to the user (the formula editor's error label).
using TFormulaErrorLabel = std::function<void(const std::string& message)>;

class TMathLib {
public:
    // Limits on what the settings may hold: longer titles or expressions and
    // entries beyond the count are not read, and no more are written.
    static constexpr size_t kMaxTitleLength = 256;
    static constexpr size_t kMaxExpressionLength = 4096;
    static constexpr int32_t kMaxStoredFormulas = 1000;

    // The list holds the seven built-in formulas, the first one active; the
    // settings are not touched (createMathLib loads them).
    TMathLib();
    ~TMathLib();
    TMathLib(const TMathLib&) = delete;
    TMathLib& operator=(const TMathLib&) = delete;

    // The list; the formula editor edits it directly. After removing the
    // active formula call setFormula.
    std::vector<std::unique_ptr<TFormula>>& formulas() { return FFormulas; }
    const std::vector<std::unique_ptr<TFormula>>& formulas() const { return FFormulas; }
    // The active formula; null only while the list is empty.
    TFormula* getFormula() const { return FFormula; }
    // A formula that is not in the list (null included) selects the first one.
    void setFormula(TFormula* formula);
    const TFormulaErrorLabel& getErrorLabel() const { return FErrorLabel; }
    void setErrorLabel(TFormulaErrorLabel label) { FErrorLabel = std::move(label); }

    // Prepares the active formula for a stroke or fill; `second` takes the
    // background action's expressions. A formula that does not compile makes
    // every pixel 0 until the next preparation, and its error is reported once.
    void initActiveFormula(bool second);

    // The palette index for one pixel: a and b the target and brush (or fill)
    // indexes, (x, y) the image position, wi x he the image size, (bx, by) and
    // bwi x bhe the brush position and size, gs..ge the gradient range, fg and
    // bg the drawing colours. RGB and HSB results are matched in the palette,
    // or in the selected gradient of `gradients` when the formula asks for it.
    // Results are clamped to their ranges first. An evaluation error gives 0;
    // it is kept for getLastError and shown once per preparation.
    // A formula whose value depends on nothing of the pixel but the two
    // indexes (no position, no dither pattern, no chance, no gradient) is
    // worked out once per index pair and preparation while the other values
    // stay the same; the results, errors included, are those of one
    // evaluation per pixel. Off: one evaluation per pixel.
    uint8_t calculateResult(int32_t a, int32_t b, int32_t x, int32_t y, int32_t wi, int32_t he, int32_t bx,
                            int32_t by, int32_t bwi, int32_t bhe, int32_t gs, int32_t ge, int32_t fg,
                            int32_t bg, TColorTable& palette, const TGradientCollection* gradients);
    bool keepResultsByIndexes = true;
    // A row of pixels at once, as calculateResult of each pixel i with a
    // mask byte other than 0, in order: indexes a[i] and b[i], image position
    // (x + i, y), brush position (bx + i, by). Result i goes to results[i]
    // (which may be a); results of masked-out pixels stay as they are.
    void calculateRow(int32_t count, const uint8_t* a, const uint8_t* b, const uint8_t* mask, int32_t x,
                      int32_t y, int32_t wi, int32_t he, int32_t bx, int32_t by, int32_t bwi, int32_t bhe,
                      int32_t gs, int32_t ge, int32_t fg, int32_t bg, TColorTable& palette,
                      const TGradientCollection* gradients, uint8_t* results);

    // The section "Formulas" of the program's settings.
    void loadData();
    void saveData();
    // The same on any ini-style store (settings files are read as hostile input).
    void loadData(const TCustomIniFile& ini);
    void saveData(TCustomIniFile& ini) const;

    // The last evaluation error, else the evaluator's pending one; either is
    // cleared by asking.
    std::string getLastError();

    // The first formula of the list with that title, or null.
    TFormula* findFormula(const std::string& title) const;

    // The seven built-in formulas with their translated titles, in list order.
    static std::vector<std::unique_ptr<TFormula>> createBuiltInFormulas();

private:
    void addMissingBuiltIns();
    void reportError(const std::string& message);
    // One evaluation; an error gives 0 and its text in `error`.
    uint8_t computeResult(int32_t a, int32_t b, int32_t x, int32_t y, int32_t wi, int32_t he, int32_t bx,
                          int32_t by, int32_t bwi, int32_t bhe, int32_t gs, int32_t ge, int32_t fg,
                          int32_t bg, TColorTable& palette, const TGradientCollection* gradients,
                          std::string& error);

    // The values besides the index pair that a kept result was found with.
    struct TResultContext {
        int32_t wi = -1, he = -1, bwi = -1, bhe = -1, gs = -1, ge = -1, fg = -1, bg = -1;
        const TColorTable* palette = nullptr;
        const TGradientCollection* gradients = nullptr;
        bool operator==(const TResultContext&) const = default;
    };
    // Starts a new set of kept results when the context is not the one
    // they were found with.
    void useResultContext(const TResultContext& context);
    static constexpr uint16_t kResultKnown = 0x100;
    static constexpr uint16_t kResultFailed = 0x8000;
    static constexpr size_t kMaxResultErrors = 0x7FFF;

    std::vector<std::unique_ptr<TFormula>> FFormulas;
    TFormula* FFormula = nullptr;
    std::string FLatestError;
    TFormulaErrorLabel FErrorLabel;
    std::unique_ptr<THalftonePattern> FBayerMatrixDither;
    std::unique_ptr<THalftonePattern> FRandomDither;
    std::unique_ptr<TFormulaEvaluator> FEvaluator;
    // What initActiveFormula prepared (kept, so that editing the list during a
    // stroke changes nothing of it), and whether it compiled.
    TFormulaType FPreparedType = TFormulaType::ftIndexed;
    bool FPreparedLimitToGradient = false;
    TDitherType FPreparedDitherType = TDitherType::dtNone;
    bool FPrepared = false;
    bool FPrepareFailed = false;
    // An error has been shown since the last preparation.
    bool FErrorReported = false;
    // Results by index pair (a << 8 | b): 0 not yet known, kResultKnown |
    // the index, or kResultFailed | the number of its error text.
    bool FResultsByIndexes = false;
    TResultContext FResultContext;
    std::vector<uint16_t> FResults;
    std::vector<std::string> FResultErrors;
};

// The process-wide formula library: created with the list loaded from the
// settings at start-up, saved and freed at shut-down.
void createMathLib();
void freeMathLib();
// Null before createMathLib.
TMathLib* getMathLib();

} // namespace qv
