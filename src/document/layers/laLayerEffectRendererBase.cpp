/*
 * Holds the process-wide effect factory and the option handling shared by layer effects:
 * locale-free parsing of Booleans and integers, writing and reading the common flags under a key
 * prefix, and copying those flags between effects.
 */
#include "document/layers/laLayerEffectRendererBase.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace qv {

namespace {

// Null until setLayerEffectRendererFactory is called.
TLayerEffectRendererFactory gLayerEffectRendererFactory = nullptr;

std::string trimmed(const std::string& text) {
    size_t first = 0, last = text.size();
    // The unsigned char cast keeps negative chars out of isspace; all-whitespace input gives an
    // empty string.
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

// A decimal number with an optional sign and a fraction after '.' or ',';
// false for anything else.
bool parseNumber(const std::string& input, double& value) {
    std::string text = trimmed(input);
    if (text.empty()) return false;
    // The comma becomes a point, so "1,5" and "1.5" read alike; from_chars uses no locale.
    std::replace(text.begin(), text.end(), ',', '.');
    size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    bool digits = false, point = false;
    // After an optional sign only digits and one point pass, so "1e3", "0x10" or "inf" fail before
    // from_chars sees them.
    for (size_t j = i; j < text.size(); ++j) {
        if (std::isdigit(static_cast<unsigned char>(text[j])))
            digits = true;
        else if (text[j] == '.' && !point)
            point = true;
        else
            return false;
    }
    // A lone sign or point has no digit.
    if (!digits) return false;
    // A leading '+' is skipped because from_chars takes only '-'.
    const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
    const auto result = std::from_chars(begin, text.data() + text.size(), value);
    // The whole text must be consumed; a value too large for double fails through ec.
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool equalsIgnoringCase(const std::string& a, const char* b) {
    const std::string bb(b);
    // Sizes must match first; then each char pair is compared after tolower.
    return a.size() == bb.size() && std::equal(a.begin(), a.end(), bb.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

void setLayerEffectRendererFactory(TLayerEffectRendererFactory factory) {
    gLayerEffectRendererFactory = factory;
}

TLayerEffectRendererFactory getLayerEffectRendererFactory() {
    return gLayerEffectRendererFactory;
}

bool TLayerEffectRenderer::readBoolean(const std::string& text, bool defaultValue) {
    double number = 0;
    // Numbers come first: "0", "-0" and "0,0" give false, "2" or ",5" give true.
    if (parseNumber(text, number)) return number != 0.0;
    const std::string word = trimmed(text);
    if (equalsIgnoringCase(word, "true")) return true;
    if (equalsIgnoringCase(word, "false")) return false;
    return defaultValue;
}

int32_t TLayerEffectRenderer::readInteger(const std::string& input, int32_t defaultValue) {
    const std::string text = trimmed(input);
    if (text.empty()) return defaultValue;
    // Unlike readBoolean, "1.5" or "1,5" give the default, as do values outside int32 that
    // from_chars reports as out of range; "+12" reads 12.
    const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
    int32_t value = 0;
    const auto result = std::from_chars(begin, text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return defaultValue;
    return value;
}

void TLayerEffectRenderer::writeSerializedOptions(TEffectOptionList& optionList,
                                                  const std::string& baseKey) const {
    // All four common flags are written, skipLayerRendering included.
    optionList.putValue(baseKey + "enabled", booleanText(FEnabled));
    optionList.putValue(baseKey + "toplevel", booleanText(FTopLevel));
    optionList.putValue(baseKey + "renderOnFlatten", booleanText(FRenderOnFlatten));
    optionList.putValue(baseKey + "skipLayerRendering", booleanText(FSkipLayerRendering));
}

void TLayerEffectRenderer::readSerializedOptions(const TEffectOptionList& optionList,
                                                 const std::string& baseKey) {
    // Each read passes the current flag as readBoolean's default.
    FEnabled = readBoolean(optionList.getValue(baseKey + "enabled"), FEnabled);
    FTopLevel = readBoolean(optionList.getValue(baseKey + "toplevel"), FTopLevel);
    FRenderOnFlatten = readBoolean(optionList.getValue(baseKey + "renderOnFlatten"), FRenderOnFlatten);
}

void TLayerEffectRenderer::assignSettings(const TLayerEffectRenderer* other) {
    // Null copies nothing; the layer and project pointers stay this effect's own.
    if (other == nullptr) return;
    FEnabled = other->FEnabled;
    FTopLevel = other->FTopLevel;
    FRenderOnFlatten = other->FRenderOnFlatten;
    FSkipLayerRendering = other->FSkipLayerRendering;
}

} // namespace qv
