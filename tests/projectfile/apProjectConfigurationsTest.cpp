/*
 * Tests TProjectConfigurations and TProjectPreset, which keep project presets in memory and store
 * them in an INI file read and written through TMemIniFile: an "[.info]" section carries the file
 * version and each other section holds one preset named by its id. Loading, saving, updating,
 * importing and exporting return an error text that is empty on success instead of throwing. The
 * fixture points QV_DOCS_PATH at a scratch folder so the user's presets file lands there. Tests
 * cover copying and resetting presets, round trips, which keys are written, tolerant reading of
 * bad values, notes escapes, merging, import, export, failed saves and start-up preparation.
 */
#include "projectfile/apProjectConfigurations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/apFileUtils.h"
#include "projectfile/apExtendedMemIniFile.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestEnvironment.h"
#include "support/qvTestFixtures.h"

using qv::TBackgroundPresetMode;
using qv::TMemIniFile;
using qv::TProjectConfigurations;
using qv::TProjectPreset;
using qv::TProjectType;
using qv::TTransparencyPresetMode;

namespace {

// The user data folder lies in a scratch folder of its own.
class TPresetsTest : public qvtest::TScratchFolderTest {
protected:
    // FDocs is a member, so it is built after the base and FFolder already exists when its path is
    // handed over.
    TPresetsTest() : qvtest::TScratchFolderTest("qv_presets"), FDocs("QV_DOCS_PATH", FFolder.string()) {}

    // The default file that loadPresets and savePresets use, as the tests below rely on.
    std::filesystem::path userFile() const { return TProjectConfigurations::getPresetsFileName(); }

    std::filesystem::path writeFile(const std::string& name, const std::string& text) {
        const std::filesystem::path path = FFolder / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    // A preset with every property set to something other than its reset value.
    static std::unique_ptr<TProjectPreset> fullPreset(const std::string& title) {
        auto p = std::make_unique<TProjectPreset>();
        p->title = title;
        p->version = 4;
        p->projectType = TProjectType::ptTileMap;
        p->canvasWidth = 40;
        p->canvasHeight = 30;
        p->frameCount = 3;
        p->tileWidth = 16;
        p->tileHeight = 8;
        p->tileMirrorX = true;
        p->paletteFolder = "/elsewhere/palettes/";
        p->paletteFile = "c64.pal";
        p->channelBitDepthSettings = {3, 4, 5, 6};
        p->transparencyPresetMode = TTransparencyPresetMode::tpmGivenIndex;
        p->transparencyColorIndex = 17;
        p->backgroundPresetMode = TBackgroundPresetMode::bpmColor;
        p->backgroundColor = 0x00C08040;
        p->drawingGridSize = {8, 4};
        p->showDrawingGrid = true;
        p->pixelSize = {2, 1};
        p->lockGridSize = {16, 16};
        p->enableLockGrid = true;
        p->animationFileType = "flc";
        p->imageFileType = "png";
        // Notes with a carriage return and a typed backslash-n exercise the notes escaping in the
        // file.
        p->notes = "first line\rsecond\\nline";
        p->gradients.addGradient()->setRange(16, 31);
        p->colorConstraints.limitOverallColors = true;
        p->colorConstraints.overallColors = 16;
        p->colorConstraints.globalColors = {0, 5};
        return p;
    }

    qvtest::TScopedEnvironmentVariable FDocs;
};

} // namespace

// A new preset gets a 38-character id starting with "{"; a copy gets a fresh id yet equals still
// holds, so equals ignores the id; self-assignment keeps the content; reset clears title and
// canvas size but keeps version and gradients.
TEST(TProjectPreset, createAssignResetAndIds) {
    TProjectPreset a;
    EXPECT_EQ(a.id.size(), 38u);
    EXPECT_EQ(a.id.front(), '{');
    EXPECT_TRUE(a.channelBitDepthDefined);
    a.title = "T";
    a.version = 3;
    a.canvasWidth = 10;
    a.gradients.addGradient();
    TProjectPreset b(a);
    EXPECT_NE(b.id, a.id);
    EXPECT_TRUE(b.equals(a));
    b.assign(b);
    EXPECT_TRUE(b.equals(a));
    b.reset();
    EXPECT_EQ(b.title, "");
    EXPECT_EQ(b.canvasWidth, 0);
    EXPECT_EQ(b.version, 3);
    EXPECT_FALSE(b.gradients.isEmpty());

    // isBuiltIn accepts "preset_default" alone or followed by "_7", is case-sensitive, and refuses
    // a shorter prefix.
    for (const auto& [id, builtIn] : std::vector<std::pair<std::string, bool>>{{"preset_default", true},
                                                                               {"preset_default_7", true},
                                                                               {"Preset_default_1", false},
                                                                               {"preset_defaul", false}}) {
        TProjectPreset p;
        p.id = id;
        EXPECT_EQ(p.isBuiltIn(), builtIn) << id;
    }
}

TEST_F(TPresetsTest, everyPropertyRoundTripsThroughTheFile) {
    TProjectConfigurations configurations;
    // The number given to setFileVersion goes into the file and returns through getFileVersion;
    // both the fully set and the empty preset must compare equal after a save and a fresh load,
    // found by their ids.
    configurations.setFileVersion(12);
    configurations.addPreset(fullPreset("Full"));
    configurations.addPreset(std::make_unique<TProjectPreset>());
    configurations.getPresets().back()->title = "Empty";
    ASSERT_EQ(configurations.savePresets(), "");

    TProjectConfigurations again;
    ASSERT_EQ(again.loadPresets(), "");
    EXPECT_EQ(again.getFileVersion(), 12);
    ASSERT_EQ(again.getPresets().size(), 2u);
    for (const auto& written : configurations.getPresets()) {
        const TProjectPreset* back = again.getById(written->id);
        ASSERT_NE(back, nullptr) << written->title;
        EXPECT_TRUE(back->equals(*written)) << written->title;
    }
    // An unknown id gives nullptr.
    EXPECT_EQ(again.getById("{00000000-0000-0000-0000-000000000000}"), nullptr);
}

TEST_F(TPresetsTest, keysAreWrittenOnlyWhenTheirPropertyIsSet) {
    TProjectConfigurations configurations;
    // The palette folder equals qv::getPalettesFolder and channelBitDepthDefined is false, so
    // neither the folder nor any channel key is written.
    auto preset = std::make_unique<TProjectPreset>();
    preset->id = "p";
    preset->title = "Bare";
    preset->channelBitDepthDefined = false;
    preset->paletteFolder = qv::getPalettesFolder().string();
    preset->paletteFile = "default.pal";
    configurations.addPreset(std::move(preset));
    ASSERT_EQ(configurations.savePresets(), "");

    const TMemIniFile ini(userFile());
    const std::vector<std::string> keys = ini.readSection("p");
    // Written keys start with version, title, type and the palette file, then the color constraint
    // keys follow, 15 keys in all.
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 4),
              (std::vector<std::string>{"version", "title", "type", "colors.paletteFile"}));
    EXPECT_EQ(keys[4], "colorConstraints.globalColors");
    EXPECT_EQ(keys.size(), 4u + 11u);
    // rfind with position 0 checks that the file starts with the UTF-8 mark and an "[.info]"
    // section holding version 0.
    EXPECT_EQ(read(userFile()).rfind("\xEF\xBB\xBF[.info]\r\nversion=0\r\n", 0), 0u);

    TProjectConfigurations again;
    ASSERT_EQ(again.loadPresets(), "");
    // On load the folder that was left out comes back empty and the channel settings stay at their
    // defaults with the flag false.
    const TProjectPreset& back = *again.getById("p");
    EXPECT_FALSE(back.channelBitDepthDefined);
    EXPECT_TRUE(back.channelBitDepthSettings.isDefault());
    EXPECT_EQ(back.paletteFolder, "");
}

TEST_F(TPresetsTest, missingKeysLeaveResetValues) {
    // Absent keys keep reset values, and one channel key sets channelBitDepthDefined while the
    // other channels stay at 8 bits. In notes the file's "\n" becomes a carriage return and "\\"
    // one backslash, so "one\ntwo\\nthree" reads as "one", CR, "two", then a typed backslash-n and
    // "three".
    const auto path =
        writeFile("in.cfg", "[.info]\nversion=2\n[a]\ntitle=A\ncanvas.width=50\nchannel.red.bits=4\n"
                            "notes=one\\ntwo\\\\nthree\n");
    std::vector<std::unique_ptr<TProjectPreset>> presets;
    int32_t version = 0;
    ASSERT_EQ(TProjectConfigurations::readPresetsFile(path, presets, version), "");
    EXPECT_EQ(version, 2);
    ASSERT_EQ(presets.size(), 1u);
    const TProjectPreset& a = *presets[0];
    EXPECT_EQ(a.id, "a");
    EXPECT_EQ(a.canvasWidth, 50);
    EXPECT_EQ(a.canvasHeight, 0);
    EXPECT_TRUE(a.channelBitDepthDefined);
    EXPECT_EQ(a.channelBitDepthSettings.redBits, 4);
    EXPECT_EQ(a.channelBitDepthSettings.greenBits, 8);
    EXPECT_EQ(a.notes, "one\rtwo\\nthree");
    EXPECT_TRUE(a.colorConstraints.equals(qv::TColorConstraintSettings()));
}

TEST_F(TPresetsTest, notesKeepLineBreaksAndTypedBackslashes) {
    struct TCase {
        std::string notes;
        std::string expected;
    };
    // A CRLF pair collapses to one CR, while a lone LF, typed backslashes and a trailing backslash
    // survive; the last case mixes breaks with text that looks like a section header.
    const TCase cases[] = {{"a\rb", "a\rb"},
                           {"a\r\nb", "a\rb"},
                           {"typed \\n here", "typed \\n here"},
                           {"end\\", "end\\"},
                           {"lf\nonly", "lf\nonly"},
                           {"\\\\n", "\\\\n"},
                           {"\r\r\n[x]\r", "\r\r[x]\r"}};
    for (const TCase& c : cases) {
        TProjectConfigurations configurations;
        configurations.addPreset(std::make_unique<TProjectPreset>());
        configurations.getPresets()[0]->notes = c.notes;
        ASSERT_EQ(configurations.savePresets(), "");
        TProjectConfigurations again;
        ASSERT_EQ(again.loadPresets(), "");
        ASSERT_EQ(again.getPresets().size(), 1u);
        EXPECT_EQ(again.getPresets()[0]->notes, c.expected) << &c - cases;
    }
}

TEST_F(TPresetsTest, hostileValuesKeepTheResetValues) {
    // Each bad value is ignored and its reset value kept: enum numbers out of range, a negative
    // width, text where a number belongs, and channel depths 0 and 9; the CR before the title's
    // newline is trimmed, leaving "t".
    const auto path =
        writeFile("h.cfg", "[a]\ntype=99\ntransparency.mode=-1\nbackground.mode=256\n"
                           "canvas.width=-5\nframeCount=x\nchannel.red.bits=0\nchannel.blue.bits=9\n"
                           "title=t\r\n[b]\nTitle=lower case keys are not read\n");
    std::vector<std::unique_ptr<TProjectPreset>> presets;
    int32_t version = 7;
    ASSERT_EQ(TProjectConfigurations::readPresetsFile(path, presets, version), "");
    // A file without "[.info]" reports version 0, overwriting the 7 passed in.
    EXPECT_EQ(version, 0);
    ASSERT_EQ(presets.size(), 2u);
    const TProjectPreset& a = *presets[0];
    EXPECT_EQ(a.projectType, TProjectType::ptUnspecified);
    EXPECT_EQ(a.transparencyPresetMode, TTransparencyPresetMode::tpmUndefined);
    EXPECT_EQ(a.backgroundPresetMode, TBackgroundPresetMode::bpbUndefined);
    EXPECT_EQ(a.canvasWidth, 0);
    EXPECT_EQ(a.frameCount, 0);
    EXPECT_TRUE(a.channelBitDepthSettings.isDefault());
    EXPECT_EQ(a.title, "t");
    // "Title" does not match the key "title", so preset keys are read with case-sensitive lookups.
    EXPECT_EQ(presets[1]->title, "");
}

TEST_F(TPresetsTest, anUnreadableFileGivesItsErrorText) {
    // A folder in the place of the file, and a file that is no UTF-8 text.
    std::filesystem::create_directories(userFile());
    TProjectConfigurations configurations;
    std::string error;
    // loadPresets returns the error text, which names the path, instead of throwing, and leaves
    // the list empty.
    EXPECT_NO_THROW(error = configurations.loadPresets());
    EXPECT_NE(error.find(userFile().string()), std::string::npos) << error;
    EXPECT_TRUE(configurations.getPresets().empty());

    const auto bad = writeFile("bad.cfg", "[a]\ntitle=\xFF\xFE\xFD\n");
    // update and importFromFile also return the reader's error and add no presets.
    EXPECT_NE(configurations.update(bad).find("not valid UTF-8"), std::string::npos);
    EXPECT_NE(configurations.importFromFile(bad), "");
    EXPECT_TRUE(configurations.getPresets().empty());
}

// update merges only when the file's version exceeds the user's file version; then a program
// preset replaces the user's preset of the same id only if its own version is higher, new ids are
// added, and presets only the user has are kept.
TEST_F(TPresetsTest, updateMergesOnlyFromANewerFile) {
    TProjectConfigurations user;
    user.setFileVersion(3);
    const auto add = [&](const std::string& id, int32_t version, const std::string& title) {
        auto p = std::make_unique<TProjectPreset>();
        p->id = id;
        p->version = version;
        p->title = title;
        user.addPreset(std::move(p));
    };
    add("preset_default_1", 1, "old one");
    add("preset_default_2", 5, "user edited two");
    add("{11111111-2222-3333-4444-555555555555}", 0, "mine");

    const std::string program =
        "[.info]\nversion=%V\n"
        "[preset_default_1]\nversion=2\ntitle=new one\ncanvas.width=64\ncanvas.height=64\n"
        "[preset_default_2]\nversion=5\ntitle=program two\n"
        "[preset_default_3]\nversion=1\ntitle=three\n";
    // Fills the "%V" placeholder so the same presets can be offered under different file versions.
    const auto withVersion = [&program](const char* version) {
        std::string text = program;
        text.replace(text.find("%V"), 2, version);
        return text;
    };
    const auto sameVersion = writeFile("same.cfg", withVersion("3"));
    // Version 3 equals the user's file version, so nothing changes.
    ASSERT_EQ(user.update(sameVersion), "");
    EXPECT_EQ(user.getPresets().size(), 3u);
    EXPECT_EQ(user.getById("preset_default_1")->title, "old one");

    const auto newer = writeFile("newer.cfg", withVersion("4"));
    // With version 4, preset_default_1 (2 over 1) is replaced, preset_default_2 (5 against 5)
    // keeps the user's edit, preset_default_3 is added, and the file version becomes 4.
    ASSERT_EQ(user.update(newer), "");
    EXPECT_EQ(user.getFileVersion(), 4);
    ASSERT_EQ(user.getPresets().size(), 4u);
    const TProjectPreset& one = *user.getById("preset_default_1");
    EXPECT_EQ(one.title, "new one");
    EXPECT_EQ(one.version, 2);
    EXPECT_EQ(one.canvasWidth, 64);
    EXPECT_EQ(user.getById("preset_default_2")->title, "user edited two");
    EXPECT_EQ(user.getById("preset_default_3")->title, "three");
    EXPECT_EQ(user.getById("{11111111-2222-3333-4444-555555555555}")->title, "mine");
    // Nothing was saved.
    EXPECT_FALSE(std::filesystem::exists(userFile()));
}

// Each import adds copies with new ids that are not built-in, keeping version and title, and
// leaves the configurations' file version at 0.
TEST_F(TPresetsTest, importTwiceGivesTwoCopiesWithNewIds) {
    const auto path =
        writeFile("import.cfg", "[.info]\nversion=9\n[preset_default_1]\nversion=3\ntitle=One\n");
    TProjectConfigurations configurations;
    ASSERT_EQ(configurations.importFromFile(path), "");
    ASSERT_EQ(configurations.importFromFile(path), "");
    ASSERT_EQ(configurations.getPresets().size(), 2u);
    EXPECT_NE(configurations.getPresets()[0]->id, configurations.getPresets()[1]->id);
    for (const auto& p : configurations.getPresets()) {
        EXPECT_FALSE(p->isBuiltIn());
        EXPECT_EQ(p->version, 3);
        EXPECT_EQ(p->title, "One");
    }
    EXPECT_EQ(configurations.getFileVersion(), 0);
}

TEST_F(TPresetsTest, exportWritesTheChosenPresetsWithTheUsersVersion) {
    TProjectConfigurations configurations;
    configurations.setFileVersion(6);
    for (const char* title : {"beta", "Alpha", "alpha"}) {
        configurations.addPreset(std::make_unique<TProjectPreset>());
        configurations.getPresets().back()->title = title;
    }
    // The pointers are taken before exportToFile reorders the list; reordering moves the owning
    // unique_ptrs, not the presets, so the pointers stay valid, and the ids are kept to compare
    // with the file.
    const std::vector<TProjectPreset*> chosen = {configurations.getPresets()[2].get(),
                                                 configurations.getPresets()[0].get()};
    const std::vector<std::string> chosenIds = {chosen[0]->id, chosen[1]->id};
    ASSERT_EQ(configurations.exportToFile(chosen, FFolder / "export.cfg"), "");
    // The configurations' own list is sorted on the way.
    EXPECT_EQ(configurations.getPresets()[0]->title, "Alpha");
    EXPECT_EQ(configurations.getPresets()[1]->title, "alpha");
    EXPECT_EQ(configurations.getPresets()[2]->title, "beta");

    std::vector<std::unique_ptr<TProjectPreset>> presets;
    int32_t version = 0;
    // The file holds only the chosen presets, in the order given rather than the sorted order,
    // under the user's file version 6.
    ASSERT_EQ(TProjectConfigurations::readPresetsFile(FFolder / "export.cfg", presets, version), "");
    EXPECT_EQ(version, 6);
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0]->id, chosenIds[0]);
    EXPECT_EQ(presets[1]->id, chosenIds[1]);
}

// When any value cannot be stored, savePresets returns an error and the previous file stays byte
// for byte.
TEST_F(TPresetsTest, aFailedSaveKeepsTheOldFile) {
    TProjectConfigurations configurations;
    configurations.addPreset(fullPreset("Kept"));
    ASSERT_EQ(configurations.savePresets(), "");
    const std::string before = read(userFile());
    // A gradient title with a line break cannot be stored.
    configurations.getPresets()[0]->gradients.getGradient(0)->title = "two\nlines";
    EXPECT_NE(configurations.savePresets(), "");
    EXPECT_EQ(read(userFile()), before);
}

// prepareUserPresets builds the user file from the program's presets when there is none, sets
// usable, and returns an empty error text.
TEST_F(TPresetsTest, startUpCopiesUpdatesAndChecks) {
    const auto program =
        writeFile("program.cfg", "[.info]\nversion=2\n[preset_default_1]\nversion=1\ntitle=Default\n");
    bool usable = false;
    EXPECT_EQ(TProjectConfigurations::prepareUserPresets(program, usable), "");
    EXPECT_TRUE(usable);
    TProjectConfigurations configurations;
    ASSERT_EQ(configurations.loadPresets(), "");
    EXPECT_EQ(configurations.getFileVersion(), 2);
    ASSERT_NE(configurations.getById("preset_default_1"), nullptr);

    // The user's own preset survives the next start.
    configurations.addPreset(std::make_unique<TProjectPreset>());
    configurations.getPresets().back()->title = "mine";
    ASSERT_EQ(configurations.savePresets(), "");
    // A second start with the same program version keeps the user's added preset, so the user file
    // is not overwritten.
    EXPECT_EQ(TProjectConfigurations::prepareUserPresets(program, usable), "");
    TProjectConfigurations again;
    ASSERT_EQ(again.loadPresets(), "");
    EXPECT_EQ(again.getPresets().size(), 2u);
}

TEST_F(TPresetsTest, startUpWithoutPresetsOrWithAnUnreadableFileStops) {
    const auto onlyInfo = writeFile("program.cfg", "[.info]\nversion=2\n");
    bool usable = true;
    // A program file whose only section is "[.info]" holds no presets, so start-up returns an
    // error and clears usable.
    EXPECT_NE(TProjectConfigurations::prepareUserPresets(onlyInfo, usable), "");
    EXPECT_FALSE(usable);

    // A user file that cannot be read is not replaced by the program's presets.
    const std::string broken = "[{A}]\ntitle=\xC3\n";
    std::ofstream(userFile(), std::ios::binary) << broken;
    const auto program = writeFile("program2.cfg", "[.info]\nversion=5\n[preset_default_1]\ntitle=D\n");
    // The user file cannot be read, so start-up returns an error naming it, clears usable and
    // leaves its bytes as they were.
    const std::string error = TProjectConfigurations::prepareUserPresets(program, usable);
    EXPECT_FALSE(usable);
    EXPECT_NE(error.find(userFile().string()), std::string::npos) << error;
    EXPECT_EQ(read(userFile()), broken);
}

TEST_F(TPresetsTest, theShippedPresetsRead) {
    // The shipped presets file sits in "data", two folders above the fixtures folder; it must read
    // without error, carry a positive version, include preset_default_1 and hold only built-in
    // presets.
    const std::filesystem::path shipped = std::filesystem::path(qvtest::fixturesFolder()) / ".." / ".." / "data" /
                                          TProjectConfigurations::kPresetsFileName;
    std::vector<std::unique_ptr<TProjectPreset>> presets;
    int32_t version = 0;
    ASSERT_EQ(TProjectConfigurations::readPresetsFile(shipped, presets, version), "");
    EXPECT_GT(version, 0);
    const auto first = std::find_if(presets.begin(), presets.end(),
                                    [](const auto& p) { return p->id == "preset_default_1"; });
    ASSERT_NE(first, presets.end());
    for (const auto& p : presets)
        EXPECT_TRUE(p->isBuiltIn()) << p->id;
}
