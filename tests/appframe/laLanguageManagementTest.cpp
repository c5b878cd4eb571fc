/*
 * Tests the translation layer: built-in English texts, a language file that overrides, adds or
 * removes entries, placeholder and short-cut formatting, and the translation and learning of form
 * texts over a stand-alone component tree. TTranslation points the language folder at a scratch
 * folder and gathers every error report. Its TearDown frees the map and clears the hooks, so each
 * test starts with built-in texts only. Tests write the file before createTranslationMap; learn
 * mode then also needs loadLanguageFile(true, "learn"), the form translation and
 * saveLearnedLanguageFile, in that order.
 */
#include "appframe/laLanguageManagement.h"

#include "appframe/suStringMap.h"
#include "appframe/suTextRessources.h"
#include "support/qvScratchFolderTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>

namespace qv {
namespace {

// Runs each test with the language file folder and the error sink pointed at
// the test, and a fresh translation state.
class TTranslation : public qvtest::TScratchFolderTest {
protected:
    void SetUp() override {
        setLanguageFolderHook([this] { return FFolder; });
        // Each missing-key report lands in errors, which the tests count.
        setTextErrorSink([this](const std::string& message) { errors.push_back(message); });
    }
    void TearDown() override {
        // Freeing the map keeps one test's language file from reaching the next test.
        freeTranslationMap();
        setLanguageFolderHook({});
        setTextErrorSink({});
        setShortCutTextHooks({}, {});
    }

    // Writes quilvan.<extension> in the scratch folder: the default "lang" is the file
    // createTranslationMap reads, and "learn" is the file used in learn mode.
    void writeLanguageFile(const std::string& content, const std::string& extension = "lang") {
        qvtest::writeTextFile(FFolder / ("quilvan." + extension), content);
    }

    std::vector<std::string> errors;
};

// Built-in texts are found only by their full key: STRING_CONST. alone gives STRING_CONST, and a
// key that exists without the prefix fails under it, giving the error text and one report. Without
// a language file the language name is en.
TEST_F(TTranslation, builtInTextsAreFoundByTheirWholeKey) {
    createTranslationMap();
    EXPECT_EQ(getText("STRING_CONST."), "STRING_CONST");
    EXPECT_EQ(getText("STRING_CONST.100C"), "Quillavine");
    EXPECT_EQ(getText("STRING_CONST.0148"), " already exists.");
    EXPECT_EQ(getText("STRING_CONST.0166"), " out of ");
    EXPECT_EQ(getText("STRING_CONST.error.label.invalidFontCharDefintion"), "n/a");
    EXPECT_FALSE(getText("animationWindow.singleFrameTitle").empty());
    EXPECT_EQ(getText("STRING_CONST.fileBoxDescription.iff"), "IFF - Amiga Interchange File Format");
    EXPECT_EQ(getText("STRING_CONST.fileBoxDescription.iffani"), "IFF - Amiga IFF Animation");
    EXPECT_EQ(getText("STRING_CONST.layers.hint.singleLayer.globalPalette.switchoff"),
              "You switched the global Color Palette off for all Layers. You only have a single Layer.\r\n"
              "G-Sign off on Layer Level means every Frame in that Layer has its own Color Palette.\r\n"
              "G-Sign off on Global Level means that each Layer has separate Color Palette(s).");
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(getText("STRING_CONST.animationWindow.singleFrameTitle"), "** Could not get Text **");
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(getLanguageName(), "en");
}

// Every built-in entry has a unique key and non-empty text, and no text contains %5.
TEST_F(TTranslation, builtInTableHasUniqueKeysAndNonEmptyTexts) {
    std::set<std::string> keys;
    for (const TBuiltInText& entry : getBuiltInTexts()) {
        EXPECT_TRUE(keys.insert(entry.key).second) << entry.key;
        EXPECT_NE(std::string(entry.text), "") << entry.key;
        EXPECT_EQ(std::string(entry.text).find("%5"), std::string::npos) << entry.key;
    }
    // Keys that callers look up although no fixed wording was given.
    for (const char* key : {"STRING_CONST.01DD", "STRING_CONST.general.error.fileNotOpened",
                            "animationWindow.multiFrameCaptionHint"})
        EXPECT_TRUE(keys.contains(key)) << key;
}

// Both getText and getTextWithArguments report a missing key once each and return the same error
// text, and the message names the key.
TEST_F(TTranslation, missingKeyReportsAndGivesErrorText) {
    createTranslationMap();
    EXPECT_EQ(getText("STRING_CONST.noSuchKey"), "** Could not get Text **");
    EXPECT_EQ(getTextWithArguments("STRING_CONST.noSuchKey", {"x"}), "** Could not get Text **");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0],
              "Internal Error! The Text Value for STRING_CONST.noSuchKey could not be found in the "
              "internal Translation Map.");
}

// Built-in texts can be read before createTranslationMap, and reading them reports nothing.
TEST_F(TTranslation, textsAreAvailableBeforeTheMapIsCreated) {
    EXPECT_EQ(getText("STRING_CONST.0006"), "Oops");
    EXPECT_TRUE(errors.empty());
}

// The quillavine.languagename^ entry sets the language name, \r\n written in a value becomes a
// real CRLF, and an empty value removes the built-in entry so that looking it up fails. Keys the
// file leaves out keep their built-in text.
TEST_F(TTranslation, languageFileOverridesAddsAndRemoves) {
    writeLanguageFile("quillavine.languagename^=de\r\n"
                      "STRING_CONST.0006=Hoppla\r\n"
                      "STRING_CONST.myOwn=Eigener Text\\r\\nzweite Zeile\r\n"
                      "STRING_CONST.0009=\r\n");
    createTranslationMap();
    EXPECT_EQ(getLanguageName(), "de");
    EXPECT_EQ(getText("STRING_CONST.0006"), "Hoppla");
    EXPECT_EQ(getText("STRING_CONST.myOwn"), "Eigener Text\r\nzweite Zeile");
    EXPECT_EQ(getText("STRING_CONST.100C"), "Quillavine");
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(getText("STRING_CONST.0009"), "** Could not get Text **");
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(getLanguageFileName(), (FFolder / "quilvan.lang").string());
}

// A file without the name entry gives an empty name rather than en; once the file is gone and the
// map is rebuilt, en and the built-in text return.
TEST_F(TTranslation, languageFileWithoutLanguageNameGivesEmptyName) {
    writeLanguageFile("STRING_CONST.0006=Hoppla\n");
    createTranslationMap();
    EXPECT_EQ(getLanguageName(), "");
    freeTranslationMap();
    std::filesystem::remove(FFolder / "quilvan.lang");
    createTranslationMap();
    EXPECT_EQ(getLanguageName(), "en");
    EXPECT_EQ(getText("STRING_CONST.0006"), "Oops");
}

// Arguments replace %1, %2 and so on wherever they occur; extra arguments are ignored and an empty
// list leaves the text unchanged.
TEST_F(TTranslation, argumentsReplaceEveryPlaceholderInOrder) {
    writeLanguageFile("STRING_CONST.t.twice=%1 and %1\n"
                      "STRING_CONST.t.one=only %1\n"
                      "STRING_CONST.t.two=%2 before %1, %10, 100%%1\n");
    createTranslationMap();
    EXPECT_EQ(getTextWithArguments("STRING_CONST.t.twice", {"a"}), "a and a");
    EXPECT_EQ(getTextWithArguments("STRING_CONST.t.one", {"a", "b"}), "only a");
    EXPECT_EQ(getTextWithArguments("STRING_CONST.t.one", std::vector<std::string>{}), "only %1");
    // "%1" also matches the start of "%10"; "%%" means nothing special.
    EXPECT_EQ(getTextWithArguments("STRING_CONST.t.two", {"x", "y"}), "y before x, x0, 100%x");
    // A placeholder that an earlier argument brings in is replaced later.
    EXPECT_EQ(getTextWithArguments("STRING_CONST.t.one", {"%2", "z"}), "only z");
    // The built-in overwrite question puts its argument in double quotes.
    EXPECT_NE(getTextWithArguments("STRING_CONST.dlgAddWindowLayout.confirm.overwrite", {"Paint"})
                  .find("\"Paint\""),
              std::string::npos);
}

// getTextWithShortCut puts the short-cut text in place of %1. For short cut 0 that text is empty,
// and the empty parentheses are removed while the blank before them stays: "Crop (%1)" becomes
// "Crop ".
TEST_F(TTranslation, shortCutTextsAndEmptyParentheses) {
    writeLanguageFile("STRING_CONST.t.tool=Crop (%1)\n");
    createTranslationMap();
    EXPECT_EQ(getTextWithShortCut("STRING_CONST.t.tool", 0), "Crop ");
    EXPECT_EQ(getTextWithShortCut("STRING_CONST.t.tool", 0x4000 | 'C'), "Crop (Ctrl+C)");
    EXPECT_EQ(getTextWithShortCut("STRING_CONST.t.tool", 91), "Crop (Left WinKey)");

    // The low bits hold the key code; 0x2000, 0x4000 and 0x8000 add Shift, Ctrl and Alt, written
    // in that order. A modifier key carrying its own bit shows once, so 17 | 0x4000 is just Ctrl.
    EXPECT_EQ(shortCutToDisplayText(17), "Ctrl");
    EXPECT_EQ(shortCutToDisplayText(17 | 0x4000), "Ctrl");
    EXPECT_EQ(shortCutToDisplayText(16 | 0x2000), "Shift");
    EXPECT_EQ(shortCutToDisplayText(18 | 0x8000), "Alt");
    EXPECT_EQ(shortCutToDisplayText(93), "App Key");
    EXPECT_EQ(shortCutToDisplayText(0), "");
    EXPECT_EQ(shortCutToDisplayText(0x2000 | 0x4000 | 0x8000 | 0x70), "Shift+Ctrl+Alt+F1");

    // With hooks set, texts the built-in tables cannot read go to the hooks: "Ctrl" now reads as
    // its length, 4, while "Right WinKey" still reads as the built-in 92.
    setShortCutTextHooks([](uint16_t shortCut) { return "menu:" + std::to_string(shortCut); },
                         [](const std::string& text) { return static_cast<uint16_t>(text.size()); });
    // The Windows key with Shift is no lone key: the menu text decides.
    EXPECT_EQ(shortCutToDisplayText(91 | 0x2000), "menu:" + std::to_string(91 | 0x2000));
    EXPECT_EQ(shortCutFromDisplayText("Right WinKey"), 92);
    EXPECT_EQ(shortCutFromDisplayText("Ctrl"), 4);
}

// Four combinations of key and modifiers survive a trip to text and back; without hooks a lone
// "Ctrl" reads as 0.
TEST_F(TTranslation, defaultShortCutTextsRoundTrip) {
    createTranslationMap();
    for (const uint16_t shortCut :
         {uint16_t('A'), uint16_t(0x4000 | '5'), uint16_t(0x2000 | 0x8000 | 46), uint16_t(0x4000 | 0x7B)})
        EXPECT_EQ(shortCutFromDisplayText(shortCutToDisplayText(shortCut)), shortCut);
    EXPECT_EQ(shortCutFromDisplayText("Left WinKey"), 91);
    EXPECT_EQ(shortCutFromDisplayText("Ctrl"), 0);
}

// Punctuation, numeric-pad and paging keys have texts in both directions. Then every key from 1 to
// 0xFF, under six modifier sets, must read back to its own value whenever it has a text.
TEST_F(TTranslation, punctuationAndOtherKeysHaveTexts) {
    createTranslationMap();
    const struct {
        const char* text;
        uint16_t value;
    } cases[] = {
        {"Ctrl+,", 0x40BC},  {"Ctrl++", 0x40BB},
        {"Shift+-", 0x20BD}, {".", 0xBE},
        {"Alt+<", 0x80E2},   {"[", 0xDB},
        {"]", 0xDD},         {"\\", 0xDC},
        {"Num +", 0x6B},     {"Ctrl+Num 0", 0x4060},
        {"PgUp", 0x21},      {"Shift+PgDn", 0x2022},
        {"Pause", 0x13},     {"Ctrl+Left Win", 0x405B},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shortCutFromDisplayText(c.text), c.value) << c.text;
        EXPECT_EQ(shortCutToDisplayText(c.value), c.text) << c.text;
    }
    // Every text of every key and modifier set reads back as its value.
    for (uint32_t key = 1; key <= 0xFF; ++key) {
        if (key >= 0x10 && key <= 0x12) continue; // the modifiers themselves
        for (const uint16_t modifiers : {0x0000, 0x2000, 0x4000, 0x8000, 0x6000, 0xE000}) {
            const auto value = static_cast<uint16_t>(key | modifiers);
            const std::string text = shortCutToDisplayText(value);
            // A value without a text has nothing to read back, so it is skipped.
            if (text.empty()) continue;
            if ((value == 0x5B || value == 0x5C || value == 0x5D)) continue; // the translated Windows keys
            EXPECT_EQ(shortCutFromDisplayText(text), value) << text;
        }
    }
}

// A fake window component tree for form translation.
class TFakeList : public ITranslatableStringList {
public:
    // Holds its lines by value; getLine and setLine use at(), so an index outside the list throws.
    explicit TFakeList(std::vector<std::string> lines) : lines(std::move(lines)) {}
    int32_t getCount() const override { return static_cast<int32_t>(lines.size()); }
    std::string getLine(int32_t index) const override { return lines.at(static_cast<size_t>(index)); }
    void setLine(int32_t index, const std::string& text) override {
        lines.at(static_cast<size_t>(index)) = text;
    }
    std::vector<std::string> lines;
};

// Component whose owned children, text properties and string-list properties sit in plain members
// that tests fill directly. getProperties also reports a Font object, for which
// getStringListProperty returns nullptr, and a Width of another kind.
class TFakeComponent : public ITranslatableComponent {
public:
    TFakeComponent(std::string name, std::string className, TFakeComponent* owner = nullptr,
                   bool form = false)
        : name(std::move(name)), className(std::move(className)), owner(owner), form(form) {}

    // The child is owned through a unique_ptr, so the returned reference stays valid as more
    // children are added.
    TFakeComponent& add(const std::string& childName, const std::string& childClass) {
        owned.push_back(std::make_unique<TFakeComponent>(childName, childClass, this));
        return *owned.back();
    }

    std::string getName() const override { return name; }
    ITranslatableComponent* getOwner() const override { return owner; }
    int32_t getTag() const override { return tag; }
    std::string getClassName() const override { return className; }
    bool isFormOrFrame() const override { return form; }
    std::vector<ITranslatableComponent*> getOwnedComponents() const override {
        std::vector<ITranslatableComponent*> result;
        for (const auto& c : owned)
            result.push_back(c.get());
        return result;
    }
    std::vector<TProperty> getProperties() const override {
        std::vector<TProperty> result;
        for (const auto& [key, value] : texts)
            result.push_back({key, TPropertyKind::pkText});
        for (const auto& [key, value] : lists)
            result.push_back({key, TPropertyKind::pkObject});
        result.push_back({"Font", TPropertyKind::pkObject});
        result.push_back({"Width", TPropertyKind::pkOther});
        return result;
    }
    // at() throws for a property missing from texts.
    std::string getTextProperty(const std::string& property) const override { return texts.at(property); }
    void setTextProperty(const std::string& property, const std::string& value) override {
        texts.at(property) = value;
    }
    ITranslatableStringList* getStringListProperty(const std::string& property) const override {
        const auto it = lists.find(property);
        return it == lists.end() ? nullptr : it->second.get();
    }

    std::string name;
    std::string className;
    TFakeComponent* owner;
    bool form;
    int32_t tag = 0;
    std::map<std::string, std::string> texts;
    std::map<std::string, std::unique_ptr<TFakeList>> lists;
    std::vector<std::unique_ptr<TFakeComponent>> owned;
};

// A form with a button, a list box, a one-letter label and a panel whose tag
// keeps its own texts but not those of the edit it owns.
struct TFakeForm {
    // The form owns btnOk, listMode, lblX and panelKeep in that order, and the panel owns
    // editName. The list's empty middle line and the form's Name property are there to show what
    // translation leaves out.
    TFakeForm() : form("DlgSample", "TDlgSample", nullptr, true) {
        form.texts = {{"Caption", "Sample"}, {"Name", "DlgSample"}};
        TFakeComponent& button = form.add("btnOk", "TButton");
        button.texts = {{"Caption", "OK"}, {"Hint", "Accept the values"}, {"HelpKeyword", "ok"}};
        TFakeComponent& list = form.add("listMode", "TListBox");
        list.lists["Items"] = std::make_unique<TFakeList>(std::vector<std::string>{"First", "", "Third"});
        TFakeComponent& label = form.add("lblX", "TLabel");
        label.texts = {{"Caption", "X"}};
        TFakeComponent& panel = form.add("panelKeep", "TPanel");
        panel.tag = 3;
        panel.texts = {{"Caption", "Kept caption"}};
        TFakeComponent& edit = panel.add("editName", "TEdit");
        edit.texts = {{"Text", "Name here"}, {"TextHint", "Enter a name"}};
    }
    // Searches only the form's direct children; any other name, such as editName, gives the first
    // child of the fourth child, which is the panel's edit.
    TFakeComponent& child(const std::string& name) {
        for (auto& c : form.owned)
            if (c->name == name) return *c;
        return *form.owned.at(3)->owned.at(0);
    }
    TFakeComponent form;
};

// getComponentPath walks owners up to the form, returns the dotted names below it and sets root to
// the form's class name; the form itself gives an empty path. A component with no form above it,
// or with an unnamed owner, gives an empty path, and for the loose button root is left as it was.
TEST_F(TTranslation, componentPathsFollowOwnersUpToTheForm) {
    TFakeForm sample;
    std::string root = "untitled";
    EXPECT_EQ(getComponentPath(sample.form, root), "");
    EXPECT_EQ(root, "TDlgSample");
    root = "untitled";
    EXPECT_EQ(getComponentPath(sample.child("editName"), root), ".panelKeep.editName");
    EXPECT_EQ(root, "TDlgSample");

    TFakeComponent loose("loose", "TButton");
    root = "untitled";
    EXPECT_EQ(getComponentPath(loose, root), "");
    EXPECT_EQ(root, "untitled");
    TFakeComponent unnamedOwner("", "TPanel");
    TFakeComponent& inside = unnamedOwner.add("inside", "TButton");
    root = "untitled";
    EXPECT_EQ(getComponentPath(inside, root), "");
}

// In learn mode each form text is recorded under the form class, path and property, plus a key
// ending in "." that holds each component's class. saveLearnedLanguageFile writes these together
// with all built-in texts. Of the ^ annotations in the learn file, the two marked keep survive and
// the two marked drop do not.
TEST_F(TTranslation, learnModeWritesFormTextsBuiltInTextsAndKeptAnnotations) {
    writeLanguageFile("TDlgSample.btnOk.Caption.Note^=keep: owner key is learned\n"
                      "TDlgSample.FormDescription^=keep: form description\n"
                      "TDlgSample.Other^=drop: only the class-name key matches\n"
                      "TGone.Caption^=drop: no such form\n",
                      "learn");
    createTranslationMap();
    loadLanguageFile(true, "learn");
    EXPECT_TRUE(isLearnMode());
    TFakeForm sample;
    translateComponent(sample.form);
    saveLearnedLanguageFile();

    TStringMap written;
    ASSERT_EQ(written.load((FFolder / "quilvan.learn").string()), "");
    const std::map<std::string, std::string> expected = {
        {"TDlgSample.Caption", "Sample"},
        {"TDlgSample.", "TDlgSample"},
        {"TDlgSample.btnOk.Caption", "OK"},
        {"TDlgSample.btnOk.Hint", "Accept the values"},
        {"TDlgSample.btnOk.", "TButton"},
        {"TDlgSample.listMode.Items-Count^", "3"},
        {"TDlgSample.listMode.Items-0", "First"},
        {"TDlgSample.listMode.Items-2", "Third"},
        {"TDlgSample.listMode.", "TListBox"},
        {"TDlgSample.panelKeep.editName.Text", "Name here"},
        {"TDlgSample.panelKeep.editName.TextHint", "Enter a name"},
        {"TDlgSample.panelKeep.editName.", "TEdit"},
        {"TDlgSample.btnOk.Caption.Note^", "keep: owner key is learned"},
        {"TDlgSample.FormDescription^", "keep: form description"},
        {"STRING_CONST.100C", "Quillavine"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(written.get(key), value) << key;
    // Absent are the Name property, HelpKeyword, the empty list line, the one-letter label, the
    // tagged panel's own caption, and the dropped annotations.
    for (const char* absent : {"TDlgSample.Name", "TDlgSample.btnOk.HelpKeyword",
                               "TDlgSample.listMode.Items-1", "TDlgSample.lblX.Caption", "TDlgSample.lblX.",
                               "TDlgSample.panelKeep.Caption", "TDlgSample.Other^", "TGone.Caption^"})
        EXPECT_EQ(written.get(absent), "") << absent;
    // STRING_CONST.100C is both in expected and a built-in, so the total is the fourteen other
    // expected keys plus every built-in text.
    EXPECT_EQ(written.getNumberOfItems(),
              static_cast<int32_t>(expected.size() - 1 + getBuiltInTexts().size()));
}

// Matching keys replace their properties and missing ones keep the current text. The one-letter
// label and the tagged panel's caption stay even though the file has values for them, and the list
// is rewritten line by line with its empty line kept.
TEST_F(TTranslation, languageFileTranslatesFormsAndKeepsTextsItLacks) {
    writeLanguageFile("TDlgSample.Caption=Beispiel\n"
                      "TDlgSample.btnOk.Caption=Gut\n"
                      "TDlgSample.lblX.Caption=Ypsilon\n"
                      "TDlgSample.panelKeep.Caption=Nicht anwenden\n"
                      "TDlgSample.panelKeep.editName.TextHint=Namen eingeben\n"
                      "TDlgSample.listMode.Items-Count^=3\n"
                      "TDlgSample.listMode.Items-0=Erste\n"
                      "TDlgSample.listMode.Items-2=Dritte\n");
    createTranslationMap();
    TFakeForm sample;
    translateComponent(sample.form);
    EXPECT_EQ(sample.form.texts["Caption"], "Beispiel");
    EXPECT_EQ(sample.child("btnOk").texts["Caption"], "Gut");
    // Keys the file lacks keep the built-in texts instead of blanking them.
    EXPECT_EQ(sample.child("btnOk").texts["Hint"], "Accept the values");
    EXPECT_EQ(sample.child("editName").texts["Text"], "Name here");
    EXPECT_EQ(sample.child("editName").texts["TextHint"], "Namen eingeben");
    EXPECT_EQ(sample.child("lblX").texts["Caption"], "X");
    EXPECT_EQ(sample.child("panelKeep").texts["Caption"], "Kept caption");
    EXPECT_EQ(sample.child("listMode").lists["Items"]->lines,
              (std::vector<std::string>{"Erste", "", "Dritte"}));
}

// The stored count of 2 differs from the list's 3 lines, so no line is replaced, not even the
// first.
TEST_F(TTranslation, stringListWithOtherLineCountIsNotChanged) {
    writeLanguageFile("TDlgSample.listMode.Items-Count^=2\n"
                      "TDlgSample.listMode.Items-0=Erste\n");
    createTranslationMap();
    TFakeForm sample;
    translateComponent(sample.form);
    EXPECT_EQ(sample.child("listMode").lists["Items"]->lines,
              (std::vector<std::string>{"First", "", "Third"}));
}

// Without a language file forms keep their texts, and saving outside learn mode creates no
// quilvan.lang.
TEST_F(TTranslation, formsAreUntouchedWithoutLanguageFile) {
    createTranslationMap();
    TFakeForm sample;
    translateComponent(sample.form);
    EXPECT_EQ(sample.form.texts["Caption"], "Sample");
    saveLearnedLanguageFile();
    EXPECT_FALSE(std::filesystem::exists(FFolder / "quilvan.lang"));
}

} // namespace
} // namespace qv
