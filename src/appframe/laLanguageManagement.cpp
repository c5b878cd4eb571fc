/*
 * Keeps the program's texts in one process-wide state: a translation map filled with the built-in
 * texts and overlaid by a language file, and a separate map of form texts keyed by component
 * paths. getText and its variants look keys up in the translation map and report missing ones.
 * translateComponent walks a component tree and either applies form texts or, in learn mode,
 * records them for saveLearnedLanguageFile. The order is createTranslationMap, then
 * translateComponent for each form, then saveLearnedLanguageFile in learn mode, and
 * freeTranslationMap at the end. Shortcut codes are converted to and from display texts, and hooks
 * can replace the default key names.
 */
#include "appframe/laLanguageManagement.h"

#include "appframe/suStringMap.h"
#include "appframe/suTextRessources.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <system_error>
#include <unistd.h>

namespace qv {

namespace {

constexpr const char* kMissingTextResult = "** Could not get Text **";
// The language file's value for this key becomes the language name.
constexpr const char* kLanguageNameKey = "quillavine.languagename^";

// Process-wide state of the translation module.
struct TLanguageState {
    // Used by getText: the built-in texts with the language file loaded over them.
    std::unique_ptr<TStringMap> translationMap;
    // Form texts, loaded from the language file or collected in learn mode; absent otherwise.
    std::unique_ptr<TStringMap> formTextMap;
    // Only in learn mode: the language file as it was before, the source of the annotations to
    // keep.
    std::unique_ptr<TStringMap> previousLanguageMap;
    bool learnMode = false;
    std::string languageName = "en";
    std::string languageFileName;
    TTextErrorSink errorSink;
    TShortCutToTextHook toTextHook;
    TShortCutFromTextHook fromTextHook;
    TProgramFolderHook folderHook;
};

TLanguageState& state() {
    // Built on first use, so lookups from other units' static initialisers already find a
    // constructed state.
    static TLanguageState s;
    return s;
}

void putBuiltInTexts(TStringMap& map) {
    for (const TBuiltInText& entry : getBuiltInTexts())
        map.put(entry.key, entry.text);
}

// Lookups before the map is created (tests of other units, early helpers)
// fall back to the built-in texts instead of failing.
const TStringMap& lookupMap() {
    if (state().translationMap) return *state().translationMap;
    // Built once on first use and never updated by later language files.
    static const TStringMap builtIn = [] {
        TStringMap map;
        putBuiltInTexts(map);
        return map;
    }();
    return builtIn;
}

void reportMissingText(const std::string& key) {
    const std::string message = "Internal Error! The Text Value for " + key + " could not " +
                                "be found in the internal Translation Map.";
    if (state().errorSink) {
        state().errorSink(message);
    } else {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
}

// Looks key up; a missing key is reported and yields the missing-text result.
bool lookUp(const std::string& key, std::string& text) {
    text = lookupMap().get(key);
    // An empty value counts as missing, so a key mapped to an empty text is reported too.
    if (!text.empty()) return true;
    reportMissingText(key);
    text = kMissingTextResult;
    return false;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Searching resumes after the inserted text, so a replacement that contains the pattern is
        // not replaced again.
        pos += to.size();
    }
    return text;
}

// Length in UTF-16 code units, as the form texts count their characters.
size_t utf16Length(const std::string& text) {
    size_t length = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Every byte that is not a UTF-8 continuation byte starts a character; lead bytes from
        // 0xF0 add a second unit for the surrogate pair, so "é" counts 1 and a 4-byte character
        // counts 2.
        if ((byte & 0xC0) != 0x80) ++length;
        if (byte >= 0xF0) ++length;
    }
    return length;
}

int32_t decimalOrZero(const std::string& text) {
    int32_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    // Anything but a whole decimal number, an empty text or a value beyond int32_t gives 0, so
    // "12x" and "" both give 0.
    if (error != std::errc() || end != last || first == last) return 0;
    return value;
}

bool isTranslatedTextProperty(const std::string& name) {
    // Any property whose name contains "Text" is translated as well.
    return name == "Caption" || name == "Hint" || name == "Filter" || name == "Title" ||
           name.find("Text") != std::string::npos;
}

std::filesystem::path executableFolder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // An unresolvable program link gives an empty folder, which leaves the language file name
    // empty.
    if (error) return {};
    return exe.parent_path();
}

// The plain key names of the default shortcut texts. The punctuation keys
// carry the character of a US keyboard (the key left of "Z" on ISO keyboards,
// which US keyboards lack, "<"); every name is unique, so that each text
// reads back as its value.
struct TKeyName {
    uint16_t key;
    const char* name;
};
constexpr TKeyName kKeyNames[] = {
    {0x03, "Break"},    {0x08, "Backspace"},   {0x09, "Tab"},       {0x0C, "Clear"}, {0x0D, "Enter"},
    {0x13, "Pause"},    {0x14, "Caps Lock"},   {0x1B, "Esc"},       {0x20, "Space"}, {0x21, "PgUp"},
    {0x22, "PgDn"},     {0x23, "End"},         {0x24, "Home"},      {0x25, "Left"},  {0x26, "Up"},
    {0x27, "Right"},    {0x28, "Down"},        {0x2C, "Print"},     {0x2D, "Ins"},   {0x2E, "Del"},
    {0x2F, "Help"},     {0x5B, "Left Win"},    {0x5C, "Right Win"}, {0x5D, "Apps"},  {0x60, "Num 0"},
    {0x61, "Num 1"},    {0x62, "Num 2"},       {0x63, "Num 3"},     {0x64, "Num 4"}, {0x65, "Num 5"},
    {0x66, "Num 6"},    {0x67, "Num 7"},       {0x68, "Num 8"},     {0x69, "Num 9"}, {0x6A, "Num *"},
    {0x6B, "Num +"},    {0x6C, "Num Enter"},   {0x6D, "Num -"},     {0x6E, "Num ."}, {0x6F, "Num /"},
    {0x90, "Num Lock"}, {0x91, "Scroll Lock"}, {0xBA, ";"},         {0xBB, "+"},     {0xBC, ","},
    {0xBD, "-"},        {0xBE, "."},           {0xBF, "/"},         {0xC0, "`"},     {0xDB, "["},
    {0xDC, "\\"},       {0xDD, "]"},           {0xDE, "'"},         {0xE2, "<"},
};

std::string plainKeyName(uint16_t key) {
    // Digits and capital letters name themselves.
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return std::string(1, static_cast<char>(key));
    // Key codes 0x70 to 0x87 become F1 to F24, since 0x70 − 0x6F = 1.
    if (key >= 0x70 && key <= 0x87) return "F" + std::to_string(key - 0x6F);
    for (const TKeyName& entry : kKeyNames) {
        if (entry.key == key) return entry.name;
    }
    return {};
}

std::string defaultShortCutToText(uint16_t shortCut) {
    // Only the low byte names the key; 0x2000, 0x4000 and 0x8000 add Shift, Ctrl and Alt, always
    // in that order, and other bits are ignored. Example: 0x4053 gives "Ctrl+S".
    const std::string name = plainKeyName(shortCut & 0xFF);
    // An unknown key makes the whole shortcut text empty.
    if (name.empty()) return {};
    std::string text;
    if (shortCut & 0x2000) text += "Shift+";
    if (shortCut & 0x4000) text += "Ctrl+";
    if (shortCut & 0x8000) text += "Alt+";
    return text + name;
}

uint16_t defaultShortCutFromText(const std::string& text) {
    uint16_t modifiers = 0;
    std::string rest = text;
    // Modifier prefixes are accepted in any order, and repeated ones are merged.
    for (;;) {
        if (rest.starts_with("Shift+")) {
            modifiers |= 0x2000, rest.erase(0, 6);
        } else if (rest.starts_with("Ctrl+")) {
            modifiers |= 0x4000, rest.erase(0, 5);
        } else if (rest.starts_with("Alt+")) {
            modifiers |= 0x8000, rest.erase(0, 4);
        } else {
            break;
        }
    }
    if (rest.empty()) return 0;
    // Tries every key code until its name matches, so "Ctrl+S" gives 0x4000 | 0x53; an unknown
    // name or a bare modifier list gives 0.
    for (uint16_t key = 1; key < 256; ++key) {
        if (plainKeyName(key) == rest) return static_cast<uint16_t>(modifiers | key);
    }
    return 0;
}

} // namespace

void createTranslationMap() {
    state().translationMap = std::make_unique<TStringMap>();
    // The built-in texts go in first, so keys the file lacks keep them; the file with extension
    // "lang" is loaded over them.
    putBuiltInTexts(*state().translationMap);
    loadLanguageFile(false, "lang");
}

void freeTranslationMap() {
    TLanguageState& s = state();
    // The hooks and the language file name stay set.
    s.translationMap.reset();
    s.formTextMap.reset();
    s.previousLanguageMap.reset();
    s.learnMode = false;
    s.languageName = "en";
}

void loadLanguageFile(bool learn, const std::string& extension) {
    TLanguageState& s = state();
    // Every load starts from the English name and no form maps; a non-learn load without a file
    // keeps the existing translation map unchanged.
    s.languageName = "en";
    s.learnMode = learn;
    s.formTextMap.reset();
    s.previousLanguageMap.reset();

    const std::filesystem::path folder = s.folderHook ? s.folderHook() : executableFolder();
    // The file is "quilvan." plus the extension, in the hook's folder or, without a hook, in the
    // executable's folder.
    s.languageFileName = folder.empty() ? std::string() : (folder / ("quilvan." + extension)).string();
    std::error_code error;
    const bool exists =
        !s.languageFileName.empty() && std::filesystem::is_regular_file(s.languageFileName, error);
    if (!learn && !exists) return;

    // In learn mode the form map starts empty and is filled by translateComponent; the translation
    // map is not overlaid.
    s.formTextMap = std::make_unique<TStringMap>();
    if (learn) {
        s.previousLanguageMap = std::make_unique<TStringMap>();
        if (exists) s.previousLanguageMap->load(s.languageFileName);
        return;
    }
    // A file that cannot be read completely still gives the pairs read so far.
    s.formTextMap->load(s.languageFileName);
    s.languageName = s.formTextMap->get(kLanguageNameKey);
    // Creates the translation map when loadLanguageFile runs before createTranslationMap.
    if (!s.translationMap) {
        s.translationMap = std::make_unique<TStringMap>();
        putBuiltInTexts(*s.translationMap);
    }
    // The same file feeds both maps, so it holds form texts and other texts alike.
    s.translationMap->load(s.languageFileName);
}

void saveLearnedLanguageFile() {
    TLanguageState& s = state();
    if (s.learnMode && s.formTextMap) {
        TStringMap& forms = *s.formTextMap;
        // The texts of the lookup map are merged into the learned form texts before saving.
        forms.include(lookupMap());
        if (s.previousLanguageMap) {
            // Annotations of the previous file are kept where their owner key
            // is still present.
            const TStringMap& previous = *s.previousLanguageMap;
            for (int32_t i = 0; i < previous.getNumberOfItems(); ++i) {
                const std::string& key = previous.getKey(i);
                // Only annotation keys ending in "^" that the learned texts lack are candidates.
                if (!key.ends_with('^') || !forms.get(key).empty()) continue;
                const bool formDescription = key.find("FormDescription^") != std::string::npos;
                // Tries prefixes from short to long. The first one present in the learned texts
                // keeps the annotation, unless it ends in "." (a class-name entry); then longer
                // prefixes are tried, except for form descriptions, which are kept there. Example:
                // "Main.Ok.Caption^" is kept when "Main.Ok.Caption" was learned.
                for (size_t len = 0; len < key.size(); ++len) {
                    const std::string prefix = key.substr(0, len);
                    if (forms.get(prefix).empty()) continue;
                    if (!prefix.ends_with('.') || formDescription) {
                        forms.put(key, previous.getValue(i));
                        break;
                    }
                }
            }
        }
        if (!s.languageFileName.empty()) forms.save(s.languageFileName);
    }
    // Both maps are dropped even outside learn mode, so later translateComponent calls do nothing
    // until the next load.
    s.formTextMap.reset();
    s.previousLanguageMap.reset();
}

std::string getComponentPath(const ITranslatableComponent& component, std::string& root) {
    if (component.isFormOrFrame()) {
        root = component.getClassName();
        return {};
    }
    const ITranslatableComponent* owner = component.getOwner();
    // Names are joined upward to the form or frame, whose class name becomes the root: a button
    // "Ok" on panel "Top" of form class "TMain" gives root "TMain" and path ".Top.Ok". An owner
    // without a name, or no owner, gives an empty path and leaves the root unchanged.
    if (owner && !owner->getName().empty()) return getComponentPath(*owner, root) + "." + component.getName();
    return {};
}

void translateComponentTree(ITranslatableComponent& component, TStringMap& map) {
    const bool learn = state().learnMode;
    // A component whose tag has bit 1 set is skipped, but the components it owns are still
    // visited.
    if ((component.getTag() & 1) == 0) {
        std::string root = "untitled";
        const std::string path = getComponentPath(component, root);
        const std::string base = root + path;
        bool handled = false;

        std::vector<ITranslatableComponent::TProperty> properties = component.getProperties();
        // Sorting by the map's key order puts learned entries in a fixed order; equal names keep
        // their order.
        std::stable_sort(properties.begin(), properties.end(), [](const auto& a, const auto& b) {
            return TStringMap::compareKeys(a.name, b.name) < 0;
        });
        for (const ITranslatableComponent::TProperty& property : properties) {
            const std::string key = base + "." + property.name;
            if (property.kind == ITranslatableComponent::TPropertyKind::pkText &&
                isTranslatedTextProperty(property.name)) {
                const std::string value = component.getTextProperty(property.name);
                // Texts shorter than two UTF-16 units are neither learned nor translated.
                if (utf16Length(value) < 2) continue;
                handled = true;
                if (learn) {
                    map.put(key, value);
                } else {
                    // A key the language file lacks keeps the built-in text.
                    const std::string translated = map.get(key);
                    if (!translated.empty()) component.setTextProperty(property.name, translated);
                }
            } else if (property.kind == ITranslatableComponent::TPropertyKind::pkObject) {
                ITranslatableStringList* list = component.getStringListProperty(property.name);
                if (!list) continue;
                handled = true;
                const int32_t count = list->getCount();
                if (learn) {
                    // A string list is stored as a "-Count^" entry plus one "-i" entry per line.
                    map.put(key + "-Count^", std::to_string(count));
                    for (int32_t i = 0; i < count; ++i)
                        map.put(key + "-" + std::to_string(i), list->getLine(i));
                } else if (decimalOrZero(map.get(key + "-Count^")) == count) {
                    for (int32_t i = 0; i < count; ++i) {
                        const std::string translated = map.get(key + "-" + std::to_string(i));
                        if (!translated.empty()) list->setLine(i, translated);
                    }
                }
            }
        }
        // Records the class name under the component's base key ending in ".";
        // saveLearnedLanguageFile uses such entries when keeping annotations.
        if (learn && handled) map.put(base + ".", component.getClassName());
    }
    for (ITranslatableComponent* owned : component.getOwnedComponents()) {
        if (owned) translateComponentTree(*owned, map);
    }
}

void translateComponent(ITranslatableComponent& component) {
    // Does nothing when no form map exists, that is, with no language file and no learn mode.
    if (state().formTextMap) translateComponentTree(component, *state().formTextMap);
}

std::string getText(const std::string& key) {
    std::string text;
    lookUp(key, text);
    return text;
}

std::string getTextWithArguments(const std::string& key, const std::vector<std::string>& arguments) {
    std::string text;
    // A missing key returns the missing-text result without substitution.
    if (!lookUp(key, text)) return text;
    for (size_t i = 0; i < arguments.size(); ++i)
        text = replaceAll(text, "%" + std::to_string(i + 1), arguments[i]);
    return text;
}

std::string getTextWithArguments(const std::string& key, std::initializer_list<std::string> arguments) {
    return getTextWithArguments(key, std::vector<std::string>(arguments));
}

std::string getTextWithShortCut(const std::string& key, uint16_t shortCut) {
    // Drops an empty "()", so a text with "(%1)" loses its parentheses when the shortcut has no
    // display text.
    return replaceAll(getTextWithArguments(key, {shortCutToDisplayText(shortCut)}), "()", "");
}

std::string shortCutToDisplayText(uint16_t shortCut) {
    switch (shortCut) {
    case 91:
        return getText("STRING_CONST.general.shortCut.leftWinKey");
    case 92:
        return getText("STRING_CONST.general.shortCut.rightWinKey");
    case 93:
        return getText("STRING_CONST.general.shortCut.appsKey");
    case 17:
    // A lone Ctrl, Shift or Alt key, with or without its own modifier bit, uses the translated key
    // name.
    case 17 | 0x4000:
        return getText("STRING_CONST.general.shortCut.ctrlKey");
    case 16:
    case 16 | 0x2000:
        return getText("STRING_CONST.general.shortCut.shiftKey");
    case 18:
    case 18 | 0x8000:
        return getText("STRING_CONST.general.shortCut.altKey");
    default:
        break;
    }
    // Other codes go to the installed hook, or else to the default names.
    return state().toTextHook ? state().toTextHook(shortCut) : defaultShortCutToText(shortCut);
}

uint16_t shortCutFromDisplayText(const std::string& text) {
    if (text == getText("STRING_CONST.general.shortCut.leftWinKey")) return 91;
    if (text == getText("STRING_CONST.general.shortCut.rightWinKey")) return 92;
    if (text == getText("STRING_CONST.general.shortCut.appsKey")) return 93;
    // Only the two Win key texts and the Apps key text are matched here; the Ctrl, Shift and Alt
    // names are not read back.
    return state().fromTextHook ? state().fromTextHook(text) : defaultShortCutFromText(text);
}

std::string getLanguageName() {
    return state().languageName;
}

std::string getLanguageFileName() {
    return state().languageFileName;
}

bool isLearnMode() {
    return state().learnMode;
}

void setTextErrorSink(TTextErrorSink sink) {
    state().errorSink = std::move(sink);
}

void setShortCutTextHooks(TShortCutToTextHook toText, TShortCutFromTextHook fromText) {
    state().toTextHook = std::move(toText);
    state().fromTextHook = std::move(fromText);
}

void setLanguageFolderHook(TProgramFolderHook hook) {
    state().folderHook = std::move(hook);
}

} // namespace qv
