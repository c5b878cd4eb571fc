#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/apColorTypes.h"
#include "core/apGlobalDefinitions.h"

namespace qv {

class TBaseBitmap;
class TFrame;

// How the lines of a text sit against each other.
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

// A font cut from a picture of hand-drawn characters (a glyph strip). Row 0
// is the marker row: pixel (0, 0) holds the marker colour, pixel (1, 0) the
// transparent colour, and every further marker pixel separates two
// characters. Rows 1 .. H - 1 hold the characters for the codes 33, 34, ...
// in order. Space width, line distance and kerning are set by the user of
// the font. Pictures come from the user's fonts folder: any size is read
// without running past a row, and a picture too small for characters gives
// a font without them.
class TBitmapFont {
public:
    TBitmapFont();
    TBitmapFont(std::string name, const TFrame& colorFrame, const TFrame* alphaFrame);
    ~TBitmapFont();
    TBitmapFont(const TBitmapFont&) = delete;
    TBitmapFont& operator=(const TBitmapFont&) = delete;

    // Cuts the picture; the alpha picture (null for none) is used only when
    // it has the colour picture's size. False when the memory for the
    // characters cannot be had: the font then has no characters.
    bool setData(const TFrame& colorFrame, const TFrame* alphaFrame);

    // The picture of the code (a small letter without one of its own falls
    // back to its capital); false, both null, for a code without one.
    bool getChar(uint8_t asciiCode, const TFrame*& colorFrame, const TFrame*& alphaFrame) const;
    bool isAlphaEnabled() const { return !FCharacterAlphaBitmaps.empty(); }
    int32_t getCharCount() const { return int32_t(FCharacterColorBitmaps.size()); }
    // Spaces add the space width, characters their width and the kerning
    // (after the last one too); characters without a picture add nothing.
    int32_t getTextWidth(const std::string& text) const;

    int32_t getSpaceWidth() const { return FSpaceWidth; }
    void setSpaceWidth(int32_t value) { FSpaceWidth = value; }
    int32_t getLineDistance() const { return FLineDistance; }
    void setLineDistance(int32_t value) { FLineDistance = value; }
    int32_t getKerning() const { return FKerning; }
    void setKerning(int32_t value) { FKerning = value; }
    const std::string& getName() const { return FName; }
    void setName(const std::string& value) { FName = value; }
    int32_t getHeight() const { return FHeight; }
    // -1 until a picture is set.
    int32_t getTransparentColor() const { return FTransparentColor; }
    // The colour table of the first character, null without characters.
    const TRGBTable8* getRGBTable() const;
    // The grey-scale table of the first alpha character, null without alpha.
    const TRGBTable8* getAlphaTable() const;

private:
    std::vector<std::unique_ptr<TFrame>> FCharacterColorBitmaps;
    std::vector<std::unique_ptr<TFrame>> FCharacterAlphaBitmaps;
    int32_t FSpaceWidth = 0;
    int32_t FLineDistance = 0;
    int32_t FKerning = 0;
    std::string FName;
    int32_t FHeight = 0;
    int32_t FTransparentColor = -1;
};

// Lays text out in a bitmap font: into frames for a text brush, into a
// 32-bit bitmap for the preview, or as one line for the tile labels.
class TBitmapFontRenderer {
public:
    // The widest side a text may have.
    static constexpr int32_t kMaxTextSide = 32767;

    // The preview: lines from y = padding down while they fit, each aligned
    // inside the padding; characters advance by width + kerning.
    static void renderText(const TBitmapFont& font, TBaseBitmap& destinationBitmap, int32_t padding,
                           const std::vector<std::string>& text, TAlignment textAlign);
    // One line with its top-left at (x, y); nothing for a text without width.
    static void renderText(const TBitmapFont& font, TBaseBitmap& destinationBitmap, const std::string& text,
                           int32_t x, int32_t y);
    // The frames of a text brush (an alpha frame for a font with alpha);
    // an error text, empty on success, and no frames on failure.
    static std::string createTextFrames(const TBitmapFont& font,
                                        std::unique_ptr<TFrame>& destinationColorFrame,
                                        std::unique_ptr<TFrame>& destinationAlphaFrame,
                                        const std::vector<std::string>& text, TAlignment textAlign);
    // lines x height + (lines - 1) x line distance.
    static int32_t getTextHeight(const TBitmapFont& font, const std::vector<std::string>& text);
    // The widest line; spaces and characters without a picture count as
    // the space width, no kerning.
    static int32_t getTextWidth(const TBitmapFont& font, const std::vector<std::string>& text);
};

// Every project owns a bitmap font of its own from then on.
void registerBitmapFontProjectPart();

} // namespace qv
