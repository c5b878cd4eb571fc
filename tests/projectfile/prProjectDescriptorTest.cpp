/*
 * Tests TProjectDescriptor, which writes a project's settings, options, layers, light table,
 * timeline and files as ini sections and reads them back into a project. Most tests go through an
 * in-memory TMemIniFile: descriptorOf writes a project and returns its lines, readBack applies
 * lines to a fresh project as the loader does and hands back the error text, and withValues
 * patches single keys into a plain project's descriptor. The usual check is that writing, reading
 * and writing again gives identical lines, and that hostile values read as their defaults or give
 * an error text while the project stays usable.
 */
#include "projectfile/prProjectDescriptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/apSymmetry.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apGridSettings.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/selection/apStencil.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apColorConstraintProcessor.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "projectfile/apExtendedMemIniFile.h"
#include "support/qvSettingsFolderTest.h"

namespace {

using qv::TDescriptorContent;
using qv::TMemIniFile;
using qv::TProject;
using qv::TProjectDescriptor;
using qv::TProjectLayer;
using qv::TProjectLayerStack;
using TLayerType = qv::TProjectLayer::TLayerType;

// The descriptor's own file name; relative file names inside a descriptor are resolved against its
// folder /projects, as the tile-map tests show.
const std::filesystem::path kFile = "/projects/demo.qvp";

class TProjectDescriptorTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
    }
    void TearDown() override {
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    // An in-memory ini with no file behind it.
    static std::unique_ptr<TMemIniFile> emptyIni() {
        return std::make_unique<TMemIniFile>(std::filesystem::path());
    }

    static std::vector<std::string> descriptorOf(TProject& project) {
        auto ini = emptyIni();
        TProjectDescriptor::write(project, *ini, kFile);
        return ini->getStrings();
    }

    // A fresh project as the loader makes it, with the descriptor applied.
    static std::unique_ptr<TProject> readBack(const std::vector<std::string>& lines,
                                              TDescriptorContent& content, std::string* error = nullptr) {
        auto ini = emptyIni();
        ini->setStrings(lines);
        auto project = std::make_unique<TProject>();
        // Alpha is switched on before read when the descriptor asks for it, since readEnableAlpha
        // is a separate query on the same ini; 8 is passed along with it.
        if (TProjectDescriptor::readEnableAlpha(*ini)) project->enableAlpha(true, 8);
        const std::string result = TProjectDescriptor::read(*project, *ini, kFile, content);
        // The error text is optional; a caller that passes no string still gets the project.
        if (error) *error = result;
        return project;
    }

    // Lines of a descriptor of a plain project with some keys replaced or added.
    static std::vector<std::string>
    withValues(const std::vector<std::pair<std::string, std::string>>& values) {
        TProject project;
        auto ini = emptyIni();
        TProjectDescriptor::write(project, *ini, kFile);
        for (const auto& [key, value] : values) {
            // Keys come as section/key: "layers/layer0.id" writes key layer0.id into section
            // layers.
            const size_t dot = key.find('/');
            ini->writeString(key.substr(0, dot), key.substr(dot + 1), value);
        }
        return ini->getStrings();
    }

    // A project with a bit of everything the descriptor holds.
    static std::unique_ptr<TProject> richProject() {
        auto project = std::make_unique<TProject>();
        TProject& p = *project;
        // 40 x 24 with 12 frames, so frame indices such as 5, 7 and 9 below are valid.
        EXPECT_TRUE(p.setSize(40, 24, 12));
        TProjectLayerStack& s = p.getLayerStack();
        TProjectLayer* bottom = s.getLayer(0);
        bottom->setCaption("ground");
        bottom->setTransparentColor(3);
        // A group inserted relative to the bottom layer, then a multi-frame member inside it and a
        // single-frame layer inserted relative to the group; the checks later expect "ground"
        // first and "sky" last in descriptor order.
        TProjectLayer* group = s.insertLayer(bottom, TLayerType::ltGroup, false);
        group->setCaption("characters");
        group->setOpacity(70);
        TProjectLayer* member = s.insertLayer(group, TLayerType::ltMultiFrame, true);
        EXPECT_EQ(member->getParentId(), group->getId());
        group->setOpened(false);
        // The caption holds an equals sign and quotes, which must come back unchanged.
        member->setCaption("hero = \"the one\"");
        member->setLocked(true);
        member->enableOnionSkin = true;
        member->setBlendModeId("");
        TProjectLayer* image = s.insertLayer(group, TLayerType::ltSingleFrame, false);
        image->setCaption("sky");
        image->setIsVisible(false);
        image->setOpacity(35);
        EXPECT_TRUE(s.isGroupStructureValid());
        s.setActiveLayer(member, true);
        // A background colour, a palette index and the palette-index mode, all three of which must
        // survive.
        s.backgroundColor = 0x123456;
        s.backgroundColorIndex = 77;
        s.backGroundMode = qv::TLayerBackgroundMode::lbmPaletteIndex;

        p.projectType = qv::TProjectType::ptBitmapFont;
        p.ZoomLevel = 3.5f;
        p.ZoomLevelAnimWindow = 2.0f;
        p.zoomCenter = qv::TFloatPoint{12.5, 7.0};
        p.setActiveFrameIndex(5);
        p.getTimeLine().setPlaybackStartFrame(2);
        p.getTimeLine().setPlaybackEndFrame(9);
        p.getTimeLine().setDisplayStartPosition(3);
        p.setWindowLayoutName("drawing");
        // The lock grid, symmetry and export values below are all different from their defaults so
        // a round trip that drops them shows up.
        p.getStencil().fromString("0101");
        p.getLockGrid().setWidth(8);
        p.getLockGrid().setHeight(12);
        p.getLockGrid().setAlignLeft(2);
        p.getLockGrid().setInbound(false);
        p.getSymmetry().setCenter(qv::TFloatPoint{10.5, 4.0});
        p.getSymmetry().setNumDots(7);
        p.getSymmetry().setSymmetryType(qv::TSymmetryType::stMultiDotCyclic);
        p.frameExportSettings.firstFrame = 2;
        p.frameExportSettings.lastFrame = 4;
        p.frameExportSettings.imageSeriesFileNamePrefix = "walk_";
        p.frameExportSettings.zoomValue = 3;

        qv::TProjectSettings& o = p.getProjectSettings();
        o.setChannels(5, 6, 5, 8);
        o.setCursorHotSpotX(3);
        o.setGifLoopCount(7);
        o.setUseFps(true);
        o.setStoreThumbnail(true);
        o.setAutoBackupFiles(3);
        o.setAutoBackupTime(15);
        o.setTileWindowZoomFactor(1.5f);
        o.setPixelSize(2, 1);

        p.lightTableSettings.tint = true;
        p.lightTableSettings.forwardFrames[3] = {true, 25};
        p.lightTableSettings.backwardLayerColor = qv::TColorBGR(0x00AABBCC);

        qv::TTimeLine& t = p.getTimeLine();
        t.getKeyFrame(1, true)->title = "start";
        qv::TTimeLineKeyFrame* k = t.getKeyFrame(7, true);
        k->title = "hit";
        k->isMain = true;
        t.getAudio().filePath = "sounds/step.wav";
        t.getAudio().startFrame = 4;
        t.getFrameSettings(2).imageFileName = "/art/frame2.png";
        t.getFrameSettings(2).imageFileType = "png24";
        p.animationFileName = "/art/walk.flc";
        p.animationFileType = "flc";
        // The AVI options are carried as plain values and compared whole after reading.
        p.AviCompressOptions.fccHandler = qv::aviFourCC('M', 'J', 'P', 'G');
        p.AviCompressOptions.dwQuality = 8500;
        p.AviCompressOptions.dwKeyFrameEvery = 25;
        p.AviCompressOptions.dwFlags = 0x8000000C;

        // One gradient on the indexed-colour plane covering indices 16 to 31, with cycling on.
        qv::TGradientCollection& g = p.getGradients(qv::TFrameContainerType::fctIndexedColor);
        qv::TGradient* gradient = g.addGradient();
        gradient->setRange(16, 31);
        gradient->title = "skin";
        gradient->cycleEnabled = true;
        return project;
    }
};

TEST_F(TProjectDescriptorTest, writeReadWriteGivesTheSameDescriptor) {
    auto original = richProject();
    const std::vector<std::string> first = descriptorOf(*original);
    TDescriptorContent content;
    std::string error;
    auto copy = readBack(first, content, &error);
    EXPECT_EQ(error, "");
    // The lines after a round trip must equal the first lines.
    EXPECT_EQ(descriptorOf(*copy), first);

    // The values really arrived, not only the defaults twice.
    EXPECT_EQ(copy->getWidth(), 40);
    EXPECT_EQ(copy->getFrameCount(), 12);
    EXPECT_EQ(copy->getActiveFrameIndex(), 5);
    EXPECT_EQ(copy->projectType, qv::TProjectType::ptBitmapFont);
    EXPECT_FLOAT_EQ(copy->ZoomLevel, 3.5f);
    EXPECT_EQ(copy->getTimeLine().getKeyFrame(7, false)->title, "hit");
    EXPECT_EQ(copy->getTimeLine().getFrameSettings(2).imageFileType, "png24");
    EXPECT_EQ(copy->getProjectSettings().getAutoBackupFiles(), 3);
    EXPECT_EQ(copy->getGradients(qv::TFrameContainerType::fctIndexedColor).getCount(),
              original->getGradients(qv::TFrameContainerType::fctIndexedColor).getCount());
    // The active layer survives by its id.
    EXPECT_EQ(copy->getActiveLayerId(), original->getActiveLayerId());
    // The AVI compression comes back as the proposal of the next AVI save.
    EXPECT_EQ(copy->AviCompressOptions, original->AviCompressOptions);
    EXPECT_FALSE(copy->AviCompressOptionsDefined);
}

// Compares each layer index by index for id, parent, type and attributes, and checks the group
// structure is valid after reading.
TEST_F(TProjectDescriptorTest, layersKeepTheirOrderStructureAndAttributes) {
    auto original = richProject();
    TDescriptorContent content;
    auto copy = readBack(descriptorOf(*original), content);
    const auto& a = original->getLayerStack().getLayers();
    const auto& b = copy->getLayerStack().getLayers();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b[i]->getId(), a[i]->getId());
        EXPECT_EQ(b[i]->getParentId(), a[i]->getParentId());
        EXPECT_EQ(b[i]->getLayerType(), a[i]->getLayerType());
        EXPECT_EQ(b[i]->getCaption(), a[i]->getCaption());
        EXPECT_EQ(b[i]->getOpacity(), a[i]->getOpacity());
        EXPECT_EQ(b[i]->isVisible(), a[i]->isVisible());
        EXPECT_EQ(b[i]->isLocked(), a[i]->isLocked());
        EXPECT_EQ(b[i]->isOpened(), a[i]->isOpened());
        EXPECT_EQ(b[i]->enableOnionSkin, a[i]->enableOnionSkin);
        EXPECT_EQ(b[i]->getTransparentColor(), a[i]->getTransparentColor());
    }
    EXPECT_TRUE(copy->getLayerStack().isGroupStructureValid());
    // The loader reads member j into the layer the descriptor numbers j: from the bottom.
    const std::vector<TProjectLayer*> order = TProjectDescriptor::getDescriptorLayers(copy->getLayerStack());
    // content.layers lists the layers in the order read, which must match getDescriptorLayers:
    // "ground" first, "sky" last.
    ASSERT_EQ(content.layers, order);
    EXPECT_EQ(order.front()->getCaption(), "ground");
    EXPECT_EQ(order.back()->getCaption(), "sky");
    EXPECT_EQ(copy->getLayerStack().backgroundColor, 0x123456u);
}

TEST_F(TProjectDescriptorTest, theBackgroundColourIsStoredAsAWindowsColourValue) {
    TProject project;
    project.getLayerStack().backgroundColor = 0x112233; // red 0x11
    TMemIniFile ini{std::filesystem::path()};
    TProjectDescriptor::write(project, ini, kFile);
    // The low and high bytes of the value trade places when written: 0x112233 becomes 0x332211.
    EXPECT_EQ(ini.readInteger("layers", "backgroundColor", 0), 0x332211);
}

// Seven sections in one fixed order, the ident section first with version 8, and the files section
// even when it has no keys.
TEST_F(TProjectDescriptorTest, sectionsComeInTheirOrderAndTheVersionIsEight) {
    TProject project;
    TMemIniFile ini{std::filesystem::path()};
    TProjectDescriptor::write(project, ini, kFile);
    const std::vector<std::string> expected = {"_ident_qv_project", "settings", "options", "layers",
                                               "lightTable",        "timeline", "files"};
    EXPECT_EQ(ini.readSections(), expected);
    EXPECT_EQ(ini.readString("_ident_qv_project", "version", ""), "8");
    // An empty section "files" is still written.
    EXPECT_TRUE(ini.sectionExists("files"));
}

TEST_F(TProjectDescriptorTest, floatsAreWrittenWithADecimalPoint) {
    auto project = richProject();
    TMemIniFile ini{std::filesystem::path()};
    TProjectDescriptor::write(*project, ini, kFile);
    // Each float is written in its short form with a point: 3.5, not "3,5" or "3.500000".
    EXPECT_EQ(ini.readString("settings", "zoomLevel", ""), "3.5");
    EXPECT_EQ(ini.readString("settings", "zoomCenter.x", ""), "12.5");
    EXPECT_EQ(ini.readString("settings", "symmetry.centerX", ""), "10.5");
    EXPECT_EQ(ini.readString("options", "tileWindowZoomFactor", ""), "1.5");
}

TEST_F(TProjectDescriptorTest, lineBreaksInTextsCannotInjectKeysOrSections) {
    TProject project;
    // A caption with CR, LF, a section line and key lines; after reading, the width, layer count
    // and version must be those of the project, not of the injected text.
    const std::string caption = "a\r\n[settings]\r\nwidth=5\nlayerCount=200";
    project.getLayerStack().getLayer(0)->setCaption(caption);
    project.frameExportSettings.imageSeriesFileNamePrefix =
        "y\r\n[_ident_qv_project]\r\nversion=99\r\n[layers]\r\nlayerCount=9";
    ASSERT_TRUE(project.setSize(16, 16, 2));
    // Backslash and tilde pairs in names and types must also come back as written.
    project.animationFileName = "\\~anim\r\n[settings]";
    project.animationFileType = "flc";
    // Frame 2's file name holds a line that looks like frame 1's key; frame 1's name must stay
    // empty.
    project.getTimeLine().getFrameSettings(2).imageFileName = "b.png\r\nimageFile.1=evil\n[x]";
    project.getTimeLine().getFrameSettings(2).imageFileType = "\\~png\\";
    const std::vector<std::string> lines = descriptorOf(project);
    TDescriptorContent content;
    std::string error;
    auto copy = readBack(lines, content, &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(content.version, 8.0);
    EXPECT_EQ(copy->getWidth(), 16);
    EXPECT_EQ(copy->getLayerStack().getCount(), 1);
    EXPECT_EQ(copy->getLayerStack().getLayer(0)->getCaption(), caption);
    EXPECT_EQ(copy->frameExportSettings.imageSeriesFileNamePrefix,
              "y\r\n[_ident_qv_project]\r\nversion=99\r\n[layers]\r\nlayerCount=9");
    EXPECT_EQ(copy->animationFileName, "\\~anim\r\n[settings]");
    EXPECT_EQ(copy->getTimeLine().getFrameSettings(1).imageFileName, "");
    EXPECT_EQ(copy->getTimeLine().getFrameSettings(2).imageFileName, "b.png\r\nimageFile.1=evil\n[x]");
    EXPECT_EQ(copy->getTimeLine().getFrameSettings(2).imageFileType, "\\~png\\");
    // Writing the copy gives the same lines, so the escaped texts read and write stably.
    EXPECT_EQ(descriptorOf(*copy), lines);
}

// One case: the ident line, the version readVersion must return, and whether checkVersion gives a
// refusal text.
struct TVersionCase {
    const char* line; // empty: no ident section at all
    double version;
    bool refused;
};

// No ident section reads as version 2, as do values that are no numbers; a decimal comma reads
// like a point; a version just above 8 passes, while 8.5 and 12 are refused.
TEST_F(TProjectDescriptorTest, versionRules) {
    const TVersionCase cases[] = {
        {"", 2.0, false},
        {"version=7", 7.0, false},
        {"version=7.5", 7.5, false},
        {"version=8", 8.0, false},
        {"version=8.0000001", 8.0000001, false},
        {"version=8.5", 8.5, true},
        {"version=8,5", 8.5, true},
        {"version=12", 12.0, true},
        {"version=nan", 2.0, false},
        {"version=banana", 2.0, false},
    };
    for (const TVersionCase& c : cases) {
        SCOPED_TRACE(c.line);
        TMemIniFile ini{std::filesystem::path()};
        std::vector<std::string> lines;
        if (*c.line) lines = {"[_ident_qv_project]", c.line};
        // A settings section is always present, so only the ident varies between cases.
        lines.push_back("[settings]");
        ini.setStrings(lines);
        EXPECT_DOUBLE_EQ(TProjectDescriptor::readVersion(ini), c.version);
        const std::string text = TProjectDescriptor::checkVersion(ini, "/x/new.qvp");
        EXPECT_EQ(!text.empty(), c.refused);
        if (c.refused) {
            // A refusal names the version, formatted as the ini writes floats, and the file that
            // was checked.
            EXPECT_NE(text.find(qv::TCustomIniFile::formatIniFloat(c.version)), std::string::npos) << text;
            EXPECT_NE(text.find("/x/new.qvp"), std::string::npos);
        }
    }
}

// No ident section, so version 2 with the older rules: the lower-case lighttable section and layer
// keys such as layer0_name belong to that older form.
TEST_F(TProjectDescriptorTest, olderDescriptorsKeepTheProjectSizeAndReadTheirGradients) {
    const std::vector<std::string> lines = {
        "[settings]",           "width=99",
        "frameCount=5",         "enableTransparency=1",
        "transparentColor=9",   "gradient_1.start=0",
        "gradient_1.end=255",   "gradient_1.enabled=1",
        "gradient_2.start=0",   "gradient_2.end=255",
        "gradient_3.start=10",  "[lighttable]",
        "useBackgroundColor=1", "backgroundColorRed=255",
        "layerCount=1",         "layer0_name=old layer",
    };
    TDescriptorContent content;
    std::string error;
    auto project = readBack(lines, content, &error);
    EXPECT_TRUE(content.hasOlderRules());
    EXPECT_EQ(error, "");
    // The size of an older project comes from its animation, which the loader reads.
    EXPECT_EQ(project->getWidth(), 16);
    EXPECT_TRUE(content.layers.empty());
    // The older transparent colour key is read into the project's transparent colour index.
    EXPECT_EQ(project->getTransparentColorIndex(), 9);
    EXPECT_EQ(project->getLayerStack().backGroundMode, qv::TLayerBackgroundMode::lbmColor);
    // backgroundColorRed=255 gives colour mode with 0xFF0000.
    EXPECT_EQ(project->getLayerStack().backgroundColor, 0xFF0000u);
    EXPECT_EQ(project->getLayerStack().getLayer(0)->getCaption(), "old layer");
    // Two whole-range gradients in a row: the earlier goes and reading stops.
    const qv::TGradientCollection& g = project->getGradients(qv::TFrameContainerType::fctIndexedColor);
    // gradient_1 and gradient_2 both span 0 to 255, so gradient_1 is dropped and gradient_3 is
    // never read; the one left is gradient_2, which sets no enabled key, so cycling is off.
    ASSERT_EQ(g.getCount(), 1);
    EXPECT_FALSE(g.getGradient(0)->cycleEnabled);
}

// Values a file may hold that the settings cannot take: each gives its default.
struct THostileCase {
    const char* key;
    const char* value;
};

// Out-of-range widths, frame counts, zoom values, symmetry, channel bits, counts, layer
// attributes, timeline and light table values, and window layout names that lead out of a folder,
// hold a separator or a line break.
TEST_F(TProjectDescriptorTest, valuesOutOfRangeGiveTheirDefaults) {
    const THostileCase cases[] = {
        {"settings/width", "-5"},
        {"settings/width", "99999"},
        {"settings/height", "0"},
        {"settings/frameCount", "0"},
        {"settings/frameCount", "10000"},
        {"settings/currentFrame", "50"},
        {"settings/firstFrame", "-3"},
        {"settings/zoomLevel", "nan"},
        {"settings/zoomLevel", "1e300"},
        {"settings/zoomLevel", "-2"},
        {"settings/symmetry.numDots", "-1"},
        {"settings/symmetry.symmetryType", "99"},
        {"settings/pixelWidth", "100000"},
        {"settings/frameExport.layerSelection", "6"},
        {"options/gifLoopCount", "-1"},
        {"options/autoBackupFiles", "-7"},
        {"options/redBits", "99"},
        {"options/tileWindowZoomFactor", "0"},
        {"layers/layerCount", "100000"},
        {"layers/backGroundMode", "7"},
        {"layers/backgroundColorIndex", "256"},
        {"layers/backgroundColor", "-1"},
        {"layers/layer0.opacity", "500"},
        {"layers/layer0.transparentColor", "300"},
        {"layers/layer0.layerType", "3"},
        {"layers/layer0.blendMode", "no such mode"},
        {"layers/layer0.effects.count", "1000000"},
        {"timeline/keyFrameCount", "2000000000"},
        {"timeline/keyFrame0.frameNumber", "99999"},
        {"timeline/audio.startFrame", "0"},
        {"lightTable/activeFrame.opacity", "101"},
        {"lightTable/forwardFramesColor", "16777216"},
        {"settings/windowLayoutName", "..\\..\\Preferences"},
        {"settings/windowLayoutName", "a/b"},
        {"settings/windowLayoutName", "x\n[_ident_qv_project]\nversion=99"},
    };
    TProject plain;
    TDescriptorContent plainContent;
    // The reference is a plain project written, read and written again, so defaults the reader
    // applies are already in it.
    const std::vector<std::string> reference = descriptorOf(*readBack(descriptorOf(plain), plainContent));
    const std::string plainId = plain.getLayerStack().getLayer(0)->getId();
    for (const THostileCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        TDescriptorContent content;
        std::string error;
        auto project = readBack(withValues({{c.key, c.value}}), content, &error);
        EXPECT_EQ(error, "");
        // Read as if the key were absent: the project writes the descriptor
        // of a plain project again (the layer id aside, which is new).
        std::vector<std::string> again = descriptorOf(*project);
        std::vector<std::string> expected = reference;
        const std::string id = project->getLayerStack().getLayer(0)->getId();
        // Layer ids are new for each project, so in both lists the first occurrence of either id
        // on a line is replaced by {ID}; the empty check keeps find from matching at the start of
        // every line.
        for (auto* list : {&again, &expected}) {
            for (std::string& line : *list) {
                for (const std::string& anyId : {id, plainId}) {
                    const size_t at = anyId.empty() ? std::string::npos : line.find(anyId);
                    if (at != std::string::npos) line.replace(at, anyId.size(), "{ID}");
                }
            }
        }
        EXPECT_EQ(again, expected);
    }
}

// Braced GUIDs in either letter case are accepted; missing braces, a short or non-hex group, a
// wrong separator, path pieces, a trailing path and an empty string are not.
TEST_F(TProjectDescriptorTest, layerIdsMustBeBracedGuids) {
    const struct {
        const char* id;
        bool accepted;
    } cases[] = {
        {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", true},
        {"{6f9619ff-8b86-d011-b42d-00c04fc964ff}", true},
        {"6F9619FF-8B86-D011-B42D-00C04FC964FF", false},
        {"{6F9619FF-8B86-D011-B42D-00C04FC964F}", false},
        {"{6F9619FF-8B86-D011-B42D-00C04FC964FG}", false},
        {"{6F9619FF+8B86-D011-B42D-00C04FC964FF}", false},
        {"{../../../etc/passwd-aaaa-bbbb-cccccccc}", false},
        {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}/..", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(TProjectDescriptor::isWellFormedLayerId(c.id), c.accepted);
        TDescriptorContent content;
        // The same id given as layer0's id and as the active layer id: an accepted id is kept as
        // is, any other is replaced by a new well-formed id.
        auto project =
            readBack(withValues({{"layers/layer0.id", c.id}, {"layers/activeLayerId", c.id}}), content);
        const std::string id = project->getLayerStack().getLayer(0)->getId();
        EXPECT_TRUE(TProjectDescriptor::isWellFormedLayerId(id));
        EXPECT_EQ(id == c.id, c.accepted);
    }
}

TEST_F(TProjectDescriptorTest, repeatedIdsAndBrokenGroupsAreRepaired) {
    const std::string id = "{11111111-2222-3333-4444-555555555555}";
    // Layers 0 and 1 share one id, layer 1 names that shared id as its parent, and layer 2 names
    // itself as parent; after reading, the three ids are distinct and the group structure is
    // valid.
    const std::vector<std::string> lines = {
        "[_ident_qv_project]",
        "version=8",
        "[layers]",
        "layer0.id=" + id,
        "layer0.layerType=0",
        "layer1.id=" + id,
        "layer1.layerType=0",
        "layer1.parentId=" + id,
        "layer2.id={AAAAAAAA-2222-3333-4444-555555555555}",
        "layer2.layerType=1",
        "layer2.parentId={AAAAAAAA-2222-3333-4444-555555555555}",
        "layerCount=3",
    };
    TDescriptorContent content;
    auto project = readBack(lines, content);
    const TProjectLayerStack& stack = project->getLayerStack();
    ASSERT_EQ(stack.getCount(), 3);
    EXPECT_TRUE(stack.isGroupStructureValid());
    EXPECT_NE(stack.getLayer(0)->getId(), stack.getLayer(1)->getId());
    EXPECT_NE(stack.getLayer(1)->getId(), stack.getLayer(2)->getId());
}

TEST_F(TProjectDescriptorTest, aGroupMadeFromTheFirstLayerStoresNoTransparentColour) {
    // Layer 0 reads as a group holding layer 1, with alpha on; the round trip must be stable and
    // the group must write transparentColor as -1.
    const std::vector<std::string> lines = {
        "[_ident_qv_project]",
        "version=8",
        "[settings]",
        "enableAlpha=1",
        "[layers]",
        "layer0.layerType=2",
        "layer0.id={11111111-2222-3333-4444-555555555555}",
        "layer1.parentId={11111111-2222-3333-4444-555555555555}",
        "layerCount=2",
    };
    TDescriptorContent content;
    auto project = readBack(lines, content);
    const std::vector<std::string> first = descriptorOf(*project);
    TDescriptorContent againContent;
    EXPECT_EQ(descriptorOf(*readBack(first, againContent)), first);
    for (const TProjectLayer* layer : content.layers) {
        if (layer->isGroup()) {
            TMemIniFile ini{std::filesystem::path()};
            ini.setStrings(first);
            const auto order = TProjectDescriptor::getDescriptorLayers(project->getLayerStack());
            // j is the group's index in descriptor order, bottom first, which is the number in its
            // keys.
            const int32_t j = int32_t(std::find(order.begin(), order.end(), layer) - order.begin());
            // The default 0 makes a missing key fail as well.
            EXPECT_EQ(ini.readInteger("layers", "layer" + std::to_string(j) + ".transparentColor", 0), -1);
        }
    }
}

TEST_F(TProjectDescriptorTest, descriptorsWithoutAnAnimationLayerGetOne) {
    for (const char* alpha : {"0", "1"}) {
        SCOPED_TRACE(alpha);
        // Two layers of the same type and no animation layer, with alpha off and on; reading adds
        // one animation layer while content.layers still lists the two that were read.
        const std::vector<std::string> lines = {
            "[_ident_qv_project]",
            "version=8",
            "[settings]",
            std::string("enableAlpha=") + alpha,
            "[layers]",
            "layer0.layerType=2",
            "layer1.layerType=2",
            "layerCount=2",
        };
        TDescriptorContent content;
        auto project = readBack(lines, content);
        EXPECT_EQ(content.layers.size(), 2u);
        EXPECT_EQ(project->getLayerStack().getNumberOfAnimationLayers(), 1);
        EXPECT_NE(project->getCurrentLayerPlanes(), nullptr);
        EXPECT_TRUE(project->getLayerStack().isGroupStructureValid());
        const std::vector<std::string> first = descriptorOf(*project);
        TDescriptorContent againContent;
        EXPECT_EQ(descriptorOf(*readBack(first, againContent)), first);
    }
}

TEST_F(TProjectDescriptorTest, aSizeBeyondTheMemoryIsRefusedWithoutTryingIt) {
    TDescriptorContent content;
    std::string error;
    // 32768 x 32768 with 9999 frames is refused with a text before any allocation: the width stays
    // at its default 16 and no layers reach the loader.
    auto project = readBack(
        withValues(
            {{"settings/width", "32768"}, {"settings/height", "32768"}, {"settings/frameCount", "9999"}}),
        content, &error);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(project->getWidth(), 16);
    EXPECT_TRUE(content.layers.empty());
}

TEST_F(TProjectDescriptorTest, readingRulesOfSingleKeys) {
    {
        // The project type is compared exactly.
        TDescriptorContent content;
        // "TileMap" with a capital letter matches no type.
        EXPECT_EQ(readBack(withValues({{"settings/projectType", "TileMap"}}), content)->projectType,
                  qv::TProjectType::ptUnspecified);
        EXPECT_EQ(readBack(withValues({{"settings/projectType", "bitmapFont"}}), content)->projectType,
                  qv::TProjectType::ptBitmapFont);
    }
    {
        TDescriptorContent content;
        // A red bit count of 1 is out of range and gives 8, while 4 green bits are kept.
        auto p = readBack(withValues({{"options/redBits", "1"}, {"options/greenBits", "4"}}), content);
        EXPECT_EQ(p->getProjectSettings().getChannels().redBits, 8);
        EXPECT_EQ(p->getProjectSettings().getChannels().greenBits, 4);
    }
    {
        // Centres are rounded to halves; a decimal comma reads too.
        TDescriptorContent content;
        auto p = readBack(
            withValues({{"settings/symmetry.centerX", "10,3"}, {"settings/symmetry.centerY", "2.8"}}),
            content);
        // 10,3 reads as 10.3 and rounds to 10.5; 2.8 rounds to 3.0.
        EXPECT_DOUBLE_EQ(p->getSymmetry().getCenter().x(), 10.5);
        EXPECT_DOUBLE_EQ(p->getSymmetry().getCenter().y(), 3.0);
    }
    {
        TDescriptorContent content;
        // singleFrame=1 wins over the given layerType.
        auto p = readBack(withValues({{"layers/layer0.singleFrame", "1"}, {"layers/layer0.layerType", "0"}}),
                          content);
        EXPECT_EQ(p->getLayerStack().getLayer(0)->getLayerType(), TLayerType::ltSingleFrame);
    }
    {
        TDescriptorContent content;
        auto p = readBack(withValues({{"options/saveBmpWidthLeastColors", "1"}}), content);
        EXPECT_TRUE(p->getProjectSettings().getSaveImageWithLeastColors());
    }
    {
        TDescriptorContent content;
        // With viewPortLeft present the given zoomCenter.x of 1 is not taken and x is 8; an
        // infinite x also gives 8, and "3,5" reads as 3.5.
        auto p =
            readBack(withValues({{"settings/viewPortLeft", "3"}, {"settings/zoomCenter.x", "1"}}), content);
        EXPECT_DOUBLE_EQ(p->zoomCenter.x(), 8.0);
        p = readBack(withValues({{"settings/zoomCenter.x", "inf"}, {"settings/zoomCenter.y", "3,5"}}),
                     content);
        EXPECT_DOUBLE_EQ(p->zoomCenter.x(), 8.0);
        EXPECT_DOUBLE_EQ(p->zoomCenter.y(), 3.5);
    }
    {
        // The lock grid's reading default is its own, not the new project's.
        TDescriptorContent content;
        auto p = readBack(withValues({{"settings/snapgrid.xstep", "0"}, {"settings/snapgrid.ystep", "7"}}),
                          content);
        // A step of 0 is refused and gives the grid's own default 32, while 7 is kept.
        EXPECT_EQ(p->getLockGrid().getWidth(), 32);
        EXPECT_EQ(p->getLockGrid().getHeight(), 7);
    }
}

TEST_F(TProjectDescriptorTest, alphaLayersWithoutTransparentColourTakeTheBackgroundIndex) {
    const struct {
        const char* olderBackground;
        int32_t expected;
    } cases[] = {{nullptr, 42}, {"9", 9}};
    // Alpha on and layer 0 without transparent colour (-1): it takes backgroundColorIndex 42,
    // unless an older options/backgroundColor is present, whose 9 is taken instead.
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> values = {{"settings/enableAlpha", "1"},
                                                                   {"layers/layer0.transparentColor", "-1"},
                                                                   {"layers/backgroundColorIndex", "42"}};
        if (c.olderBackground) values.push_back({"options/backgroundColor", c.olderBackground});
        TDescriptorContent content;
        auto p = readBack(withValues(values), content);
        EXPECT_TRUE(p->isAlphaEnabled());
        EXPECT_EQ(p->getLayerStack().getLayer(0)->getTransparentColor(), c.expected);
    }
}

TEST_F(TProjectDescriptorTest, tileMapKeysReachTheLoaderWithConnectedProjectsResolved) {
    TDescriptorContent content;
    // Relative names resolve against /projects, so "../maps/a.qvp" gives /maps/a.qvp; entry 1 has
    // no .file suffix yet still reads as b.qvp beside the project; absolute names stay as they
    // are.
    readBack(withValues({{"settings/projectType", "tileMap"},
                         {"settings/tileMapping.tileWidth", "8"},
                         {"settings/tileMapping.tileHeight", "4"},
                         {"settings/tileMapping.connectedProjects", "3"},
                         {"settings/tileMapping.connectedProject.0.file", "../maps/a.qvp"},
                         {"settings/tileMapping.connectedProject.1", "b.qvp"},
                         {"settings/tileMapping.connectedProject.2.file", "/abs/c.qvp"}}),
             content);
    EXPECT_EQ(content.tileWidth, 8);
    EXPECT_EQ(content.tileHeight, 4);
    const std::vector<std::string> expected = {"/maps/a.qvp", "/projects/b.qvp", "/abs/c.qvp"};
    EXPECT_EQ(content.connectedProjects, expected);
}

// Files written on Windows separate folders with "\", and a path rooted by
// "\" lies on the project file's drive: both are read as paths here. The
// project's own file and repeated entries are not members of their own.
TEST_F(TProjectDescriptorTest, connectedProjectPathsFromWindowsAndRepeatsAreReadSoundly) {
    TDescriptorContent content;
    // Six entries give three: backslashes read as separators, "\levels\b.qvp" becomes
    // /projects/levels/b.qvp, demo.qvp is the project itself, the fourth repeats the first, the
    // empty one is dropped and "sub/../c.qvp" is normalized.
    readBack(withValues({{"settings/projectType", "tileMap"},
                         {"settings/tileMapping.connectedProjects", "6"},
                         {"settings/tileMapping.connectedProject.0.file", "..\\maps\\a.qvp"},
                         {"settings/tileMapping.connectedProject.1.file", "\\levels\\b.qvp"},
                         {"settings/tileMapping.connectedProject.2.file", "demo.qvp"},
                         {"settings/tileMapping.connectedProject.3.file", "../maps/a.qvp"},
                         {"settings/tileMapping.connectedProject.4.file", ""},
                         {"settings/tileMapping.connectedProject.5.file", "sub/../c.qvp"}}),
             content);
    const std::vector<std::string> expected = {"/maps/a.qvp", "/projects/levels/b.qvp", "/projects/c.qvp"};
    EXPECT_EQ(content.connectedProjects, expected);
}

// Tile settings that no map could cover are a load error, not mended
// silently: the tile size, the library's tile count and a canvas of whole tiles.
TEST_F(TProjectDescriptorTest, hostileTileSettingsGiveALoadError) {
    // Tile sizes of 1 to 256 with up to 16384 tiles load, and -1 tiles loads; a zero, negative or
    // too large tile size, too many tiles, or a canvas not made of whole tiles does not: 514 wide
    // is two tiles of 257, beyond 256, and 60 is not a multiple of 16.
    const struct {
        const char *width, *height, *tileWidth, *tileHeight, *tilesCount;
        bool loads;
    } cases[] = {
        {"64", "32", "16", "16", "40", true},          {"512", "256", "256", "256", "16384", true},
        {"64", "32", "16", "16", "-1", true},          {"64", "32", "0", "16", "40", false},
        {"64", "32", "16", "-16", "40", false},        {"514", "32", "257", "16", "40", false},
        {"64", "32", "16", "100000", "40", false},     {"64", "32", "16", "16", "16385", false},
        {"64", "32", "16", "16", "2147483647", false}, {"60", "32", "16", "16", "40", false},
        {"64", "33", "16", "16", "40", false},
    };
    for (const auto& c : cases) {
        TDescriptorContent content;
        std::string error;
        readBack(withValues({{"settings/projectType", "tileMap"},
                             {"settings/width", c.width},
                             {"settings/height", c.height},
                             {"settings/tileMapping.tileWidth", c.tileWidth},
                             {"settings/tileMapping.tileHeight", c.tileHeight},
                             {"settings/tileMapping.tilesCount", c.tilesCount}}),
                 content, &error);
        EXPECT_EQ(error.empty(), c.loads) << c.width << "x" << c.height << " tiles " << c.tileWidth << "x"
                                          << c.tileHeight << " count " << c.tilesCount;
        // Nothing sized from a refused value reaches the loader.
        EXPECT_GE(content.tileWidth, 1);
        EXPECT_LE(content.tileWidth, 256);
        EXPECT_LE(content.tilesCount, 16384);
    }
}

// Random descriptors built from the real keys with hostile values: reading
// never fails but with a text, and the project stays usable.
TEST_F(TProjectDescriptorTest, randomHostileDescriptorsLeaveAUsableProject) {
    // Key names come from a real descriptor of a project with a group, plus per-layer keys for
    // four layers, some of which a plain descriptor does not write.
    TProject sample;
    sample.getLayerStack().insertLayer(sample.getLayerStack().getLayer(0), TLayerType::ltGroup, false);
    TMemIniFile keysIni{std::filesystem::path()};
    TProjectDescriptor::write(sample, keysIni, kFile);
    std::vector<std::pair<std::string, std::string>> keys;
    for (const std::string& section : keysIni.readSections())
        for (const std::string& key : keysIni.readSection(section))
            keys.emplace_back(section, key);
    for (int j = 0; j < 4; ++j)
        for (const char* name : {"id", "parentId", "layerType", "singleFrame", "transparentColor",
                                 "effects.count", "effects0.identifier"})
            keys.emplace_back("layers", "layer" + std::to_string(j) + "." + name);
    // Edge integers, hex spellings, floats with either separator, an empty value, braced ids,
    // effect names, a project type, a path, raw high bytes and a 3000-character string.
    const std::vector<std::string> values = {"0",
                                             "1",
                                             "-1",
                                             "2",
                                             "3",
                                             "255",
                                             "256",
                                             "9999",
                                             "10000",
                                             "2147483647",
                                             "-2147483648",
                                             "0x7FFFFFFF",
                                             "$FF",
                                             "1e9",
                                             "nan",
                                             "-0",
                                             "1.5",
                                             "8,5",
                                             "",
                                             "{11111111-2222-3333-4444-555555555555}",
                                             "{22222222-2222-3333-4444-555555555555}",
                                             "strokeEffectRenderer",
                                             "DropShadowEffectRenderer",
                                             "tileMap",
                                             "../../x",
                                             "\xff\xfe",
                                             std::string(3000, 'x')};
    // A fixed seed, so every run builds the same 150 descriptors.
    std::mt19937 random(20261212);
    for (int round = 0; round < 150; ++round) {
        TMemIniFile ini{std::filesystem::path()};
        // Between 0 and 59 random key writes per round; later writes to the same key overwrite
        // earlier ones.
        const int count = int(random() % 60);
        for (int i = 0; i < count; ++i) {
            const auto& [section, key] = keys[random() % keys.size()];
            ini.writeString(section, key, values[random() % values.size()]);
        }
        // Half the rounds get an ident section with version 8 or 6, the rest have none.
        if (random() % 2) ini.writeString("_ident_qv_project", "version", random() % 2 ? "8" : "6");
        // layerCount is always written last, 0 to 5, overwriting any random value for it.
        ini.writeInteger("layers", "layerCount", int32_t(random() % 6));
        TProject project;
        if (TProjectDescriptor::readEnableAlpha(ini)) project.enableAlpha(true, 8);
        TDescriptorContent content;
        // The returned text is not checked; all checks below are on the project itself.
        TProjectDescriptor::read(project, ini, kFile, content);
        SCOPED_TRACE(round);
        const TProjectLayerStack& stack = project.getLayerStack();
        EXPECT_GE(project.getWidth(), 1);
        EXPECT_GE(project.getFrameCount(), 1);
        EXPECT_LE(project.getFrameCount(), TProject::kMaxFrameCount);
        EXPECT_GE(project.getActiveFrameIndex(), 1);
        EXPECT_LE(project.getActiveFrameIndex(), project.getFrameCount());
        EXPECT_TRUE(stack.isGroupStructureValid());
        EXPECT_GE(stack.getNumberOfAnimationLayers(), 1);
        for (const auto& layer : stack.getLayers()) {
            EXPECT_TRUE(TProjectDescriptor::isWellFormedLayerId(layer->getId())) << layer->getId();
            EXPECT_GE(layer->getTransparentColor(), -1);
            EXPECT_LE(layer->getTransparentColor(), 255);
            // Every layer with frames matches the project's width and frame count.
            if (layer->hasFrames()) {
                EXPECT_EQ(layer->getFramePlanes()->getWidth(), project.getWidth());
                EXPECT_EQ(layer->getFramePlanes()->getFrameCount(), project.getFrameCount());
            }
        }
        // What it writes reads back into the same descriptor.
        const std::vector<std::string> first = descriptorOf(project);
        TDescriptorContent againContent;
        EXPECT_EQ(descriptorOf(*readBack(first, againContent)), first);
    }
}

TEST_F(TProjectDescriptorTest, descriptorFilesAreUtf8WithAMarkAndReadBack) {
    auto project = richProject();
    // A caption with characters outside ASCII, which the file must hold as UTF-8.
    project->getLayerStack().getLayer(0)->setCaption("Ebene \xC3\xBC\xE2\x82\xAC");
    const std::filesystem::path file = FFolder / "~quilvan.qvp";
    // The file first holds other text, which saving must replace entirely.
    std::ofstream(file) << "old content that must go";
    ASSERT_EQ(TProjectDescriptor::saveToFile(*project, file, kFile), "");
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    // 21 characters: the 19 of the section line, then CR and LF.
    EXPECT_EQ(text.substr(3, 21), "[_ident_qv_project]\r\n");
    EXPECT_EQ(text.find("old content"), std::string::npos);
    // "version=8" is 9 characters, then CR at +9, so the first LF after it sits at +10.
    EXPECT_EQ(text.find('\n', text.find("version=8")), text.find("version=8") + 10);

    std::string error;
    // openFile returns the ini, or nullptr with an error text.
    auto ini = TProjectDescriptor::openFile(file, error);
    ASSERT_NE(ini, nullptr) << error;
    EXPECT_EQ(error, "");
    TProject copy;
    TDescriptorContent content;
    EXPECT_EQ(TProjectDescriptor::read(copy, *ini, kFile, content), "");
    EXPECT_EQ(descriptorOf(copy), descriptorOf(*project));
}

TEST_F(TProjectDescriptorTest, unreadableDescriptorFilesGiveAnErrorText) {
    const std::filesystem::path binary = FFolder / "binary.qvp";
    // The explicit length 22 keeps the NUL byte, which a plain C string would end at.
    std::ofstream(binary, std::ios::binary) << std::string("[settings]\r\nwidth=\xFF\xFE\x00\x80", 22);
    std::string error;
    EXPECT_EQ(TProjectDescriptor::openFile(binary, error), nullptr);
    EXPECT_NE(error.find("binary.qvp"), std::string::npos) << error;
    // A folder given as the file also gives nullptr and an error text.
    EXPECT_EQ(TProjectDescriptor::openFile(FFolder, error), nullptr);
    EXPECT_FALSE(error.empty());
    // A missing file reads as an empty descriptor: the loader finds no version and no layers.
    auto missing = TProjectDescriptor::openFile(FFolder / "none.qvp", error);
    ASSERT_NE(missing, nullptr);
    // Version 2.0, as for any descriptor without an ident section in versionRules.
    EXPECT_EQ(TProjectDescriptor::readVersion(*missing), 2.0);
}

} // namespace
