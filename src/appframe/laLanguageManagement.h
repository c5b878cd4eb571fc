#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace qv {

class TStringMap;

// A string-list property of a translatable component.
class ITranslatableStringList {
public:
    virtual ~ITranslatableStringList() = default;
    virtual int32_t getCount() const = 0;
    virtual std::string getLine(int32_t index) const = 0;
    virtual void setLine(int32_t index, const std::string& text) = 0;
};

// What form translation needs of a component of a window: the windowing side
// wraps its widgets in this, tests build trees of their own.
class ITranslatableComponent {
public:
    enum class TPropertyKind { pkText, pkObject, pkOther };
    struct TProperty {
        std::string name;
        TPropertyKind kind = TPropertyKind::pkOther;
    };

    virtual ~ITranslatableComponent() = default;
    virtual std::string getName() const = 0;
    virtual ITranslatableComponent* getOwner() const = 0;
    virtual int32_t getTag() const = 0;
    virtual std::string getClassName() const = 0;
    virtual bool isFormOrFrame() const = 0;
    // The components this one owns, in their order.
    virtual std::vector<ITranslatableComponent*> getOwnedComponents() const = 0;
    virtual std::vector<TProperty> getProperties() const = 0;
    virtual std::string getTextProperty(const std::string& name) const = 0;
    virtual void setTextProperty(const std::string& name, const std::string& value) = 0;
    // The string list behind an object property, or nullptr when it holds none.
    virtual ITranslatableStringList* getStringListProperty(const std::string& name) const = 0;
};

// Start and end of the translation map (start-up and last end step).
void createTranslationMap();
void freeTranslationMap();

// Reads "quilvan.<extension>" from the program folder: off learn mode its pairs
// override the built-in texts and give the form texts; in learn mode the
// form texts are collected instead and written by saveLearnedLanguageFile.
void loadLanguageFile(bool learn, const std::string& extension);
void saveLearnedLanguageFile();

void translateComponent(ITranslatableComponent& component);
void translateComponentTree(ITranslatableComponent& component, TStringMap& map);
std::string getComponentPath(const ITranslatableComponent& component, std::string& root);

// The text of a key ("STRING_CONST." included). A missing key reports an
// error through the text error sink and gives "** Could not get Text **".
std::string getText(const std::string& key);
// Replaces "%1", "%2" … in that order with the arguments; no escape.
std::string getTextWithArguments(const std::string& key, const std::vector<std::string>& arguments);
std::string getTextWithArguments(const std::string& key, std::initializer_list<std::string> arguments);
// The text with "%1" as the shortcut's display text, then every "()" removed.
std::string getTextWithShortCut(const std::string& key, uint16_t shortCut);

std::string shortCutToDisplayText(uint16_t shortCut);
uint16_t shortCutFromDisplayText(const std::string& text);

// The language code of the language file: "en" without one, empty when the
// file does not name it.
std::string getLanguageName();
// Program folder + "quilvan." + extension, as last loaded.
std::string getLanguageFileName();
bool isLearnMode();

// Shows the missing-text error; by default the text goes to stderr until the
// message boxes install themselves. An empty function restores the default.
using TTextErrorSink = std::function<void(const std::string& message)>;
void setTextErrorSink(TTextErrorSink sink);

// The menu library's shortcut texts ("Ctrl+Shift+A" and back). A plain
// default serves until the keyboard shortcuts install theirs.
using TShortCutToTextHook = std::function<std::string(uint16_t shortCut)>;
using TShortCutFromTextHook = std::function<uint16_t(const std::string& text)>;
void setShortCutTextHooks(TShortCutToTextHook toText, TShortCutFromTextHook fromText);

// The folder the language file is read from; by default the executable's
// folder. An empty function restores the default.
using TProgramFolderHook = std::function<std::filesystem::path()>;
void setLanguageFolderHook(TProgramFolderHook hook);

} // namespace qv
