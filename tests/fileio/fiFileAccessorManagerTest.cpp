/*
 * Tests the file accessor registry: the order of its image, palette and animation lists, the open
 * and save dialog filter strings built from those lists, and look-ups by type id and extension.
 * They also cover the usage lists the registry caches per question and format detection from a
 * file's first bytes, its name and its size. The TFormatSniffing fixture gives each test a scratch
 * folder and one manager, and its helpers write zero-filled probe files with chosen bytes at
 * chosen offsets. The plug-in tests hand the manager a factory that adds extra formats, then check
 * where those formats sort and when detection asks them.
 */
#include "fileio/fiFileAccessorManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pixeldata/apFrame.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestFixtures.h"
#include "support/qvTestFolders.h"

using qv::TFileAccessorManager;
using qv::TImageFileUsage;
using qv::TImageFileUsageType;
using qvtest::pngFixture;

namespace {

// Fixture that owns one manager for the whole test and writes its probe files into the scratch
// folder inherited as FFolder.
class TFormatSniffing : public qvtest::TScratchFolderTest {
protected:
    // Returns the full path, so the result can go straight into the detection calls.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (FFolder / name).string();
        qvtest::writeWholeFile(path, bytes);
        return path;
    }
    // A file of size bytes (zeros) with the given bytes at offset.
    std::string writeWith(const std::string& name, size_t size, size_t offset,
                          const std::vector<uint8_t>& bytes) {
        // The buffer starts as all zeros, and the copy needs offset plus the byte count to stay
        // within size. For example, writeWith("a.tga", 64, 2, {3}) gives 64 zero bytes with byte 2
        // set to 3.
        std::vector<uint8_t> content(size);
        std::copy(bytes.begin(), bytes.end(), content.begin() + static_cast<long>(offset));
        return write(name, content);
    }

    // One manager is shared by every probe of a test, so cached usage lists and earlier detections
    // stay in it between cases.
    TFileAccessorManager FManager;
};

// Copies the characters without a terminator, so text("GIF89a") is exactly 6 bytes.
std::vector<uint8_t> text(const std::string& value) {
    return {value.begin(), value.end()};
}

} // namespace

// The image list is ordered by file box description, not by id. For example, gbcel sits between
// bmp and cut because its description starts with "CEL - Gameboy Tiles".
TEST(TFileAccessorManager, listsAreSortedByDescription) {
    TFileAccessorManager manager;
    // "2" sorts before letters: the 24/32-bit variant precedes its indexed twin.
    std::vector<std::string> images;
    // The count is an int32_t and here equals 15, the length of the expected list.
    for (int32_t i = 0; i < manager.getImageFileAccessorCount(); ++i)
        images.push_back(manager.getImageFileAccessor(i)->getFileTypeId());
    EXPECT_EQ(images,
              (std::vector<std::string>{"bmf", "bmp24", "bmp", "gbcel", "cut", "gif", "ico", "iff", "jpg", "lbm",
                                        "pcx", "png24", "png", "tga24", "tga"}));
    // Index 15 is one past the last of the 15 entries. Both it and -1 throw, so the index is
    // checked at both ends.
    EXPECT_THROW(manager.getImageFileAccessor(15), std::out_of_range);
    EXPECT_THROW(manager.getImageFileAccessor(-1), std::out_of_range);

    std::vector<std::string> palettes;
    for (int32_t i = 0; i < manager.getPaletteFileAccessorCount(); ++i)
        palettes.push_back(manager.getPaletteFileAccessor(i)->getFileTypeId());
    // The palette order follows the descriptions "GPL - ...", "PAL - JASC ...", "PAL - Microsoft
    // ...", "PAL - Plain RGB 555 ..." and "PAL - Plain RGB ...", as the filter below shows.
    EXPECT_EQ(palettes, (std::vector<std::string>{"gimppal", "jascpal", "mspal", "rgb555pal", "rgbpal"}));
    EXPECT_THROW(manager.getPaletteFileAccessor(5), std::out_of_range);
}

// Each filter entry is a description, a '|', a pattern and a closing '|'. The entries appear in
// the same order as the accessor list.
TEST(TFileAccessorManager, dialogFiltersListEveryFormat) {
    TFileAccessorManager manager;
    const std::string bmf = "BMF - Bitmap Font Format|*.bmf|";
    const std::string bmp = "BMP - Windows Bitmap 24/32 bit|*.bmp|BMP - Windows Bitmap indexed|*.bmp|";
    const std::string cel = "CEL - Gameboy Tiles|*.cel|";
    const std::string cut = "CUT - Dr Halo|*.cut|";
    const std::string gif = "GIF - Compuserve|*.gif|";
    const std::string ico = "ICO - Windows Icon|*.ico|";
    const std::string iff = "IFF - Amiga Interchange File Format|*.iff|";
    const std::string jpg = "JPG - JPEG Image|*.jpg|";
    const std::string rest = "LBM - Deluxe Paint Image|*.lbm|"
                             "PCX - PC Paintbrush|*.pcx|"
                             "PNG - Portable Network 24/32 bit|*.png|"
                             "PNG - Portable Network Graphics indexed|*.png|"
                             "TGA - Targa Image 24/32 bit|*.tga|TGA - Targa Image indexed|*.tga|";
    // Concatenated in list order, these entries are exactly the image write filter.
    const std::string entries = bmf + bmp + cel + cut + gif + ico + iff + jpg + rest;
    // Patterns are joined by ';' with duplicates kept: *.bmp, *.png and *.tga each appear twice
    // because two accessors share each extension.
    const std::string patterns = "*.bmf;*.bmp;*.bmp;*.cel;*.cut;*.gif;*.ico;*.iff;*.jpg;*.lbm;*.pcx;*.png;*.png;*.tga;*.tga";
    // The read filter puts the "All Files" pair and the "All supported Files" pair before the
    // per-format entries.
    EXPECT_EQ(manager.imageReadFileFilter(),
              "All Files (*.*)|*.*|All supported Files|" + patterns + "|" + entries);
    EXPECT_EQ(manager.imageWriteFileFilter(), entries);
    // Fonts, icons, JPEG and CUT pictures serve no tile library; tile files do.
    EXPECT_EQ(manager.tileLibraryReadFileFilter(),
              "All Files (*.*)|*.*|All supported Files|"
              "*.bmp;*.bmp;*.cel;*.gif;*.iff;*.lbm;*.pcx;*.png;*.png;*.tga;*.tga|" +
                  bmp + cel + gif + iff + rest);
    EXPECT_EQ(manager.tileLibraryWriteFileFilter(), bmp + cel + gif + iff + rest);
    EXPECT_EQ(manager.paletteFileFilter(), "GPL - GIMP Palette|*.gpl|PAL - JASC Palette|*.pal|"
                                           "PAL - Microsoft Palette|*.pal|PAL - Plain RGB 555 Palette|*.pal|"
                                           "PAL - Plain RGB Palette|*.pal|");
    // With the flag set, the same two pairs come after the entries instead. The supported pattern
    // list then ends the string with no closing '|'.
    EXPECT_EQ(TFileAccessorManager::getImageFilter(manager.imageWriteFileAccessors(), true),
              manager.imageWriteFileFilter() + "All Files (*.*)|*.*|All supported Files|" + patterns);
    // A position in a list is the position of its filter entry.
    EXPECT_EQ(TFileAccessorManager::getImageFilterIndex(manager.imageWriteFileAccessors(), "png"), 12);
    EXPECT_EQ(TFileAccessorManager::getImageFilterIndex(manager.imageWriteFileAccessors(), "tga"), 14);
    EXPECT_EQ(TFileAccessorManager::getPaletteFilterIndex(manager.paletteFileAccessors(), "rgbpal"), 4);
    // An id that no palette accessor has gives -1.
    EXPECT_EQ(TFileAccessorManager::getPaletteFilterIndex(manager.paletteFileAccessors(), "act"), -1);
}

TEST(TFileAccessorManager, lookupsByIdAndExtension) {
    TFileAccessorManager manager;
    // An exact id with both flags set returns the accessor of that id.
    EXPECT_EQ(manager.getImageFileAccessor("png", true, true)->getFileTypeId(), "png");
    // The uppercase id, asked with both flags cleared, finds nothing.
    EXPECT_EQ(manager.getImageFileAccessor("PNG", false, false), nullptr);
    // Two accessors share "png". The look-up by extension returns the first in list order, which
    // is the 24/32-bit variant because its description sorts first. bmp behaves the same way on
    // the next line.
    EXPECT_EQ(manager.getImageFileAccessorByExtension("png", true, false)->getFileTypeId(), "png24");
    EXPECT_EQ(manager.getImageFileAccessorByExtension("bmp", true, false)->getFileTypeId(), "bmp24");
    EXPECT_EQ(manager.getImageFileAccessor("tga24", true, true)->getFileTypeId(), "tga24");
    EXPECT_EQ(manager.getImageFileAccessor("pcx", true, true)->getFileExtension(), "pcx");
    // An extension passed with its leading dot finds nothing here.
    EXPECT_EQ(manager.getImageFileAccessorByExtension(".png", false, false), nullptr);
    // These write positions equal the positions in the full image list above: bmp24 at 1, png24 at
    // 11 and png at 12.
    EXPECT_EQ(manager.getImageFileWriteAccessorIndex("bmp24"), 1);
    EXPECT_EQ(manager.getImageFileWriteAccessorIndex("png24"), 11);
    EXPECT_EQ(manager.getImageFileWriteAccessorIndex("png"), 12);
    // "fli" names no image accessor, so its write index is -1.
    EXPECT_EQ(manager.getImageFileWriteAccessorIndex("fli"), -1);
    EXPECT_TRUE(manager.isImageFile("png24"));
    // A palette id is not an image file type.
    EXPECT_FALSE(manager.isImageFile("jascpal"));
    EXPECT_EQ(manager.getPaletteFileAccessor("jascpal")->getFileExtension(), "pal");
    // The palette look-up searches only palette accessors, so an image id returns nullptr.
    EXPECT_EQ(manager.getPaletteFileAccessor("png"), nullptr);
}

TEST(TFileAccessorManager, usageListsAreCachedPerQuestion) {
    TFileAccessorManager manager;
    // The worked key puts the usage names in the order Icon then Font, although the set was given
    // as Font then Icon. "read" and "Required" follow from the two flags.
    EXPECT_EQ(TFileAccessorManager::getAccessorCacheKey(
                  {TImageFileUsageType::ifuFont, TImageFileUsageType::ifuIcon}, true, false),
              "ifuIconifuFontreadRequired");
    // The result is a reference to a list the manager keeps, and the test later compares its
    // address.
    const auto& tiles = manager.getMatchingImageAccessors({TImageFileUsageType::ifuTileLibrary}, true, true);
    // BMP, CEL, GIF, IFF, LBM, PCX, PNG and TGA all serve tile libraries; BMF, ICO, JPG and CUT do not.
    EXPECT_EQ(tiles.size(), 11u);
    // The same question returns the same object, so the list is cached and reused rather than
    // rebuilt.
    EXPECT_EQ(&manager.getMatchingImageAccessors({TImageFileUsageType::ifuTileLibrary}, true, true), &tiles);
    // An empty usage set with both flags cleared matches every format: its filter equals the write
    // filter, and the next line counts all 15.
    EXPECT_EQ(manager.getMatchingImageAccessorsFilter({}, false, false), manager.imageWriteFileFilter());
    EXPECT_EQ(manager.getMatchingImageAccessors({}, false, false).size(), 15u);
}

// Each case writes a zero-filled file of the given size with the bytes at the offset. It then
// expects detectFileType with both flags cleared to return the id, where "" means unrecognised,
// and to leave the error empty.
TEST_F(TFormatSniffing, firstBytesNameTheType) {
    struct TCase {
        const char* name;
        size_t size;
        size_t offset;
        std::vector<uint8_t> bytes;
        const char* expected;
    };
    // The file name takes part in detection. The same bytes as "a.jpg" give jpg but as "a.jpeg"
    // give "", and a ".dib" starting "BM" gives "". A ".cel" of 0, 64 or 128 bytes is gbcel, while
    // 65 bytes is not.
    const std::vector<TCase> cases{
        {"a.bin", 64, 0, {0xE1, 0xE6, 0xD5, 0x1A}, "bmf"},
        {"a.ani", 64, 0, text("RIFF....ACON"), "ani"},
        {"a.bin", 64, 0, text("GIF89a"), "gif"},
        {"a.bin", 64, 0, {0x0A, 0x05}, "pcx"},
        {"a.bin", 64, 6, text("JFIF"), "jpg"},
        {"a.jpg", 64, 0, {0xFF, 0xD8}, "jpg"},
        {"a.jpeg", 64, 0, {0xFF, 0xD8, 0xFF}, ""},
        // A ".bmp" is claimed by name by the first sprite-sheet type while
        // pictures may become animations; its content decides below.
        {"a.bmp", 64, 0, text("BM"), "sbmp"},
        {"a.dib", 64, 0, text("BM"), ""},
        {"a.bin", 64, 8, text("ILBM"), "iff"},
        {"a.bin", 64, 8, text("PBM "), "lbm"},
        {"a.bin", 64, 8, text("ANIM"), "iffani"},
        {"a.bin", 64, 0, text("SPR"), "spr"},
        {"a.bin", 64, 4, {0x12, 0xAF}, "flc"},
        {"a.bin", 64, 4, {0x11, 0xAF}, "fli"},
        {"a.bin", 64, 0, text("RIFF....AVI "), "avi"},
        {"a.pal", 64, 0, text("RIFF....PAL data"), "avi"},
        {"a.tga", 64, 2, {3}, "tga"},
        {"a.dat", 64, 2, {2}, "ico"},
        {"a.tga", 64, 2, {4}, ""},
        {"a.cut", 10, 0, {}, "cut"},
        {"a.cel", 0, 0, {}, "gbcel"},
        {"a.cel", 65, 0, {}, ""},
        // Tiles whose first pixels look like an icon's or a PCX's first bytes.
        {"a.cel", 128, 2, {1}, "gbcel"},
        {"a.cel", 64, 0, {0x0A, 0x05, 2}, "gbcel"},
        {"a.txt", 64, 0, text("plain words"), ""},
    };
    for (const TCase& c : cases) {
        // A fresh error string per case, so a message left by one case cannot fail the next.
        std::string error;
        const std::string file = writeWith(c.name, c.size, c.offset, c.bytes);
        // Several cases share a file name, so the failure message also prints the expected id.
        EXPECT_EQ(FManager.detectFileType(file, false, false, error), c.expected)
            << c.name << " " << c.expected;
        EXPECT_EQ(error, "") << c.name;
    }
    // Bit count 24 at offset 28 of a Windows bitmap.
    std::string error;
    // A 64-byte file starting "BM". With the first flag set, the name-based sprite-sheet claim
    // seen in the cases above does not happen.
    std::vector<uint8_t> bmp(64);
    bmp[0] = 'B';
    bmp[1] = 'M';
    // Byte 28 is still zero here, which gives the indexed "bmp".
    EXPECT_EQ(FManager.detectFileType(write("b8.bmp", bmp), true, false, error), "bmp");
    bmp[28] = 24;
    EXPECT_EQ(FManager.detectFileType(write("b.bmp", bmp), true, false, error), "bmp24");
}

TEST_F(TFormatSniffing, pngDepthDecidesBetweenIndexedAndTrueColour) {
    std::string error;
    // Both fixtures are real PNG files: the palette one gives the indexed id and the RGB one gives
    // png24.
    EXPECT_EQ(FManager.detectFileType(pngFixture("palette8_4x2.png"), true, false, error), "png");
    EXPECT_EQ(FManager.detectFileType(pngFixture("rgb8_2x2.png"), true, false, error), "png24");
    // A header the probe cannot read is still a PNG.
    std::vector<uint8_t> broken = qvtest::readWholeFile(pngFixture("rgb8_2x2.png"));
    // Flips every bit of byte 20 of a valid true-colour file.
    broken[20] ^= 0xFF;
    // Detection falls back to the indexed id rather than png24 and sets no error.
    EXPECT_EQ(FManager.detectFileType(write("broken.png", broken), true, false, error), "png");
    EXPECT_EQ(error, "");
    // Returns the accessor itself rather than its id, and sets the error only when none matches.
    qv::TImageFileAccessor* accessor =
        FManager.getMatchingImageFileAccessor(pngFixture("rgb8_2x2.png"), error);
    ASSERT_NE(accessor, nullptr);
    EXPECT_EQ(accessor->getFileTypeId(), "png24");
    // "GIF" at the start names the GIF reader; a ".cel" of whole tiles the
    // tile reader.
    accessor = FManager.getMatchingImageFileAccessor(writeWith("a.dat", 16, 0, text("GIF89a")), error);
    ASSERT_NE(accessor, nullptr);
    EXPECT_EQ(accessor->getFileTypeId(), "gif");
    accessor = FManager.getMatchingImageFileAccessor(writeWith("a.cel", 64, 8, text("????")), error);
    ASSERT_NE(accessor, nullptr);
    EXPECT_EQ(accessor->getFileTypeId(), "gbcel");
    // "ILBM" and "PBM " forms name the two picture readers, "ANIM" the animation reader.
    accessor = FManager.getMatchingImageFileAccessor(writeWith("a.lbm", 16, 8, text("ILBM")), error);
    ASSERT_NE(accessor, nullptr);
    EXPECT_EQ(accessor->getFileTypeId(), "iff");
    accessor = FManager.getMatchingImageFileAccessor(writeWith("b.iff", 16, 8, text("PBM ")), error);
    ASSERT_NE(accessor, nullptr);
    EXPECT_EQ(accessor->getFileTypeId(), "lbm");
    // With the flag set, the animation matcher picks the IFF animation reader for an "ANIM" form.
    qv::TAnimationFileAccessor* animation =
        FManager.getMatchingAnimationFileAccessor(writeWith("c.iff", 16, 8, text("ANIM")), true, error);
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->getFileTypeId(), "iffani");
    EXPECT_EQ(error, "");
}

// Palette detection: a recognised header wins first, and otherwise the file size together with the
// name decides.
TEST_F(TFormatSniffing, paletteFilesByContentAndSize) {
    struct TCase {
        const char* name;
        size_t size;
        std::vector<uint8_t> start;
        const char* expected;
    };
    // Header cases: a RIFF "PAL data" file is mspal, and a JASC header is jascpal even in a
    // ".txt". Size-only cases: 768 bytes is rgbpal for ".rgb" and for upper-case ".PAL" but "" for
    // ".act", and 512 bytes is rgb555pal.
    const std::vector<TCase> cases{
        {"a.pal", 1048, text("RIFF....PAL data"), "mspal"},
        {"a.gpl", 40, text("GIMP Palette\n"), "gimppal"},
        {"a.txt", 40, text("JASC-PAL\r\n"), "jascpal"},
        {"a.rgb", 768, {}, "rgbpal"},
        {"a.PAL", 768, {}, "rgbpal"},
        {"a.act", 768, {}, ""},
        {"a.pal", 512, {}, "rgb555pal"},
        // Only the exact size goes to the 512-byte reader.
        {"a.pal", 1024, {}, ""},
        {"a.pal", 0, {}, ""},
    };
    for (const TCase& c : cases) {
        std::string error;
        const std::string file = writeWith(c.name, c.size, 0, c.start);
        EXPECT_EQ(FManager.detectPaletteFileType(file, error), c.expected) << c.name << " " << c.size;
        EXPECT_EQ(error, "");
    }
    std::string error;
    // A GIMP header followed by a line of values still matches the GIMP reader.
    qv::TPaletteFileAccessor* accessor = FManager.getMatchingPaletteFileAccessor(
        writeWith("b.gpl", 40, 0, text("GIMP Palette\n1 2 3\n")), error);
    ASSERT_NE(accessor, nullptr);
    EXPECT_EQ(accessor->getFileTypeId(), "gimppal");
    // A file that does not exist gives nullptr and an error whose text contains the path followed
    // by ']'.
    EXPECT_EQ(FManager.getMatchingPaletteFileAccessor((FFolder / "none.pal").string(), error), nullptr);
    EXPECT_NE(error.find("none.pal]"), std::string::npos);
}

TEST_F(TFormatSniffing, missingFilesGiveTheOpenError) {
    std::string error;
    const std::string missing = (FFolder / "missing.png").string();
    // An image-only probe of a missing file returns "" and puts the bracketed path into the error.
    EXPECT_EQ(FManager.detectFileType(missing, true, false, error), "");
    EXPECT_NE(error.find("[" + missing + "]"), std::string::npos);
    // The sprite-sheet type claims the name; reading it gives the error.
    EXPECT_EQ(FManager.detectFileType(missing, false, false, error), "spng");
    // With the second flag set, no name-based claim is made, so the missing file gives "".
    EXPECT_EQ(FManager.detectFileType(missing, false, true, error), "");
    EXPECT_EQ(FManager.detectPaletteFileType(missing, error), "");
    EXPECT_NE(error, "");
}

// loadImageFile is static and works through the global manager, so that manager is created first
// and freed at the end. It returns "" on success and a message otherwise.
TEST_F(TFormatSniffing, loadImageFileMakesTheFrames) {
    qv::createFileAccessorManager();
    std::unique_ptr<qv::TFrame> color;
    std::unique_ptr<qv::TFrame> alpha;
    ASSERT_EQ(TFileAccessorManager::loadImageFile(pngFixture("rgb8_2x2.png"), color, alpha), "");
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->getWidth(), 2);
    // The pixel at (1,1) is an index into the frame's RGB table, and the fixture's colour there
    // has blue 9.
    EXPECT_EQ(color->getRgbTableEntry(color->getPixel(1, 1)).blue, 9);
    // This file gives no alpha frame, so the alpha pointer stays null.
    EXPECT_EQ(alpha, nullptr);
    // The same pointers are loaded again, and the colour frame now has the second file's width of
    // 4.
    ASSERT_EQ(TFileAccessorManager::loadImageFile(pngFixture("palette8_4x2.png"), color, alpha), "");
    EXPECT_EQ(color->getWidth(), 4);
    // Ten zero bytes in a ".txt" match no reader, which gives this fixed message.
    EXPECT_EQ(TFileAccessorManager::loadImageFile(writeWith("x.txt", 10, 0, {}), color, alpha),
              "This file cannot be loaded as an image.");
    EXPECT_NE(TFileAccessorManager::loadImageFile((FFolder / "none.png").string(), color, alpha), "");
    qv::freeFileAccessorManager();
}

// ---------------------------------------------------------------------------
// Animation lists, look-ups and plug-in formats

TEST(TFileAccessorManager, animationListsAndFiltersFollowTheFormatsCapabilities) {
    // The animation list, like the image list, is sorted by description.
    TFileAccessorManager manager;
    // The sprite-sheet types sort by their BMP and PNG descriptions.
    ASSERT_EQ(manager.getAnimationFileAccessorCount(), 11);
    // "BMP - Sprite Sheet Bitmap" is a prefix of the 24/32 description, so sbmp sorts before
    // sbmp24. spng and spng24 follow the same rule.
    const std::vector<std::string> all{"ani",    "avi",    "sbmp", "sbmp24", "flc", "fli",
                                       "gif",    "iffani", "spng", "spng24", "spr"};
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(manager.getAnimationFileAccessor(int32_t(i))->getFileTypeId(), all[i]);
    // Turns an accessor list into its ids, so whole lists compare with EXPECT_EQ.
    auto ids = [](const std::vector<qv::TAnimationFileAccessor*>& list) {
        std::vector<std::string> result;
        for (const auto* accessor : list)
            result.push_back(accessor->getFileTypeId());
        return result;
    };
    EXPECT_EQ(ids(manager.animationReadFileAccessors()), all);
    // Every reader also supports appending, so the append list equals the read list.
    EXPECT_EQ(ids(manager.animationAppendFileAccessors()), all);
    // FLI and IFF animations are read only: the save dialog offers every writer, and only them.
    EXPECT_EQ(ids(manager.animationWriteFileAccessors()),
              (std::vector<std::string>{"ani", "avi", "sbmp", "sbmp24", "flc", "gif", "spng", "spng24", "spr"}));
    EXPECT_EQ(manager.animationReadFileFilter(),
              "All Files (*.*)|*.*|All supported Files|*.ani;*.avi;*.bmp;*.bmp;*.flc;*.fli;*.gif;*.iff;*.png;*.png;*.spr|"
              "ANI - Windows Cursor|*.ani|AVI - Microsoft Video|*.avi|"
              "BMP - Sprite Sheet Bitmap|*.bmp|BMP - Sprite Sheet Bitmap 24/32 Bit|*.bmp|"
              "FLC - Autodesk FLC|*.flc|FLI - Autodesk FLI|*.fli|GIF - Compuserve|*.gif|"
              "IFF - Amiga IFF Animation|*.iff|"
              "PNG - Sprite Sheet PNG|*.png|PNG - Sprite Sheet PNG 24/32 bit|*.png|"
              "SPR - Quillavine Simple Sprite|*.spr|");
    // Because the two lists are equal, the append filter is the read filter, header pairs
    // included.
    EXPECT_EQ(manager.animationAppendFileFilter(), manager.animationReadFileFilter());
    EXPECT_EQ(manager.animationWriteFileFilter(),
              "ANI - Windows Cursor|*.ani|AVI - Microsoft Video|*.avi|"
              "BMP - Sprite Sheet Bitmap|*.bmp|BMP - Sprite Sheet Bitmap 24/32 Bit|*.bmp|"
              "FLC - Autodesk FLC|*.flc|GIF - Compuserve|*.gif|"
              "PNG - Sprite Sheet PNG|*.png|PNG - Sprite Sheet PNG 24/32 bit|*.png|"
              "SPR - Quillavine Simple Sprite|*.spr|");

    // Look-ups: the FLC reader by extension, writer positions as the save
    // dialog lists them.
    qv::TAnimationFileAccessor* flc = manager.getAnimationFileAccessorByExtension("flc", true, false);
    ASSERT_NE(flc, nullptr);
    EXPECT_EQ(flc->getFileTypeId(), "flc");
    // With the read flag set, fli is found by its extension.
    EXPECT_EQ(manager.getAnimationFileAccessorByExtension("fli", true, false)->getFileTypeId(), "fli");
    // With the flags the other way round, fli gives nullptr, matching its absence from the writer
    // list.
    EXPECT_EQ(manager.getAnimationFileAccessorByExtension("fli", false, true), nullptr);
    // With the same flags as the flc look-up, upper-case "FLC" finds nothing, so extension
    // matching is case-sensitive.
    EXPECT_EQ(manager.getAnimationFileAccessorByExtension("FLC", true, false), nullptr);
    // Writer order is ani, avi, sbmp, sbmp24, flc, so flc sits at 4.
    EXPECT_EQ(manager.getAnimationFileWriteAccessorIndex("flc"), 4);
    EXPECT_EQ(manager.getAnimationFileWriteAccessorIndex("fli"), -1);
    EXPECT_EQ(manager.getImageFileWriteAccessorIndex("fli"), -1);
    // In the read list fli sits at 5, after flc. In the write list it is absent, which gives -1.
    EXPECT_EQ(TFileAccessorManager::getAnimationFilterIndex(manager.animationReadFileAccessors(), "fli"), 5);
    EXPECT_EQ(TFileAccessorManager::getAnimationFilterIndex(manager.animationWriteFileAccessors(), "fli"),
              -1);
    // Only the sprite sheets claim a file before its content is read (by
    // its extension, "bmp" or "png").
    std::string error;
    // No file is opened here: a ".flc" name gives nullptr, while a ".png" name is taken by spng,
    // and neither sets an error.
    EXPECT_EQ(manager.getAnimationFileReadAccessor("x.flc", true, error), nullptr);
    EXPECT_EQ(manager.getAnimationFileReadAccessor("x.png", true, error)->getFileTypeId(), "spng");
    EXPECT_EQ(error, "");
}

namespace {

// A format of a "plug-in" that knows its files by a magic word.
template <class TBase> class TMagicPlugin : public TBase {
public:
    TMagicPlugin(std::string id, std::string description, std::string magic)
        : FId(std::move(id)), FDescription(std::move(description)), FMagic(std::move(magic)) {}
    bool isFileIoPlugin() const override { return true; }
    bool canHandlePluginFile() override {
        // Reads the entire file named by the base's FFilename on every call.
        const std::vector<uint8_t> bytes = qvtest::readWholeFile(this->FFilename);
        // The size check comes before std::equal so the comparison never reads past the content.
        // An empty magic matches every file, even an empty one.
        return bytes.size() >= FMagic.size() && std::equal(FMagic.begin(), FMagic.end(), bytes.begin());
    }
    std::string getFileBoxDescription() const override { return FDescription; }
    // Every test plug-in reports the extension "plg".
    std::string getFileExtension() const override { return "plg"; }
    std::string getFileTypeId() const override { return FId; }
    bool isReadSupported() const override { return true; }

protected:
    std::string FId, FDescription, FMagic;
};

// Image plug-in whose reads and writes do nothing and succeed, because only listing and detection
// are tested.
class TImagePlugin : public TMagicPlugin<qv::TImageFileAccessor> {
public:
    using TMagicPlugin::TMagicPlugin;
    std::string getFileInfo(const std::string&) override { return {}; }
    bool mustWritePlanesWithDifferentFiles(qv::TPlaneTypeSet) override { return false; }
    bool mustReadPlanesWithDifferentFiles(qv::TPlaneTypeSet) override { return false; }

protected:
    std::string readPlanes(const std::string&, qv::TFramePlanes&, qv::TPlaneTypeSet) override { return {}; }
    std::string writePlanes(const std::string&, qv::TFramePlanes&, qv::TPlaneTypeSet) override { return {}; }
};

// Animation counterpart. Its plane queries are const, unlike the image base's.
class TAnimationPlugin : public TMagicPlugin<qv::TAnimationFileAccessor> {
public:
    using TMagicPlugin::TMagicPlugin;
    std::string getFileInfo(const std::string&) override { return {}; }
    bool mustWritePlanesWithDifferentFiles(qv::TPlaneTypeSet) const override { return false; }
    bool mustReadPlanesWithDifferentFiles(qv::TPlaneTypeSet) const override { return false; }

protected:
    std::string readPlanes(const std::string&, qv::TFramePlanes&, qv::TPlaneTypeSet) override { return {}; }
    std::string writePlanes(const std::string&, qv::TFramePlanes&, qv::TPlaneTypeSet) override { return {}; }
    std::string writePlanesTrueColor(const std::string&, qv::TFramePlanes&, qv::TPlaneTypeSet) override {
        return {};
    }
};

} // namespace

// Plug-in formats are sorted in among the built-in ones and are asked about
// a file only when no built-in signature matched: animations first, images
// unless an animation is demanded.
TEST_F(TFormatSniffing, pluginFormatsJudgeFilesNoBuiltInFormatKnows) {
    // The factory receives both accessor lists to append to, and the text it returns becomes the
    // manager's plug-in load errors.
    TFileAccessorManager manager([](auto& images, auto& animations) {
        images.push_back(std::make_unique<TImagePlugin>("plgimage", "AAA - plug-in image", "IMGP"));
        animations.push_back(
            std::make_unique<TAnimationPlugin>("plganim", "AAA - plug-in animation", "ANMP"));
        // Claims everything: asked last among animations, never for images only.
        animations.push_back(std::make_unique<TAnimationPlugin>("plgall", "ZZZ - plug-in", ""));
        return std::string("one library could not be loaded");
    });
    EXPECT_EQ(manager.getPluginLoadErrors(), "one library could not be loaded");
    // The "AAA" descriptions sort the plug-ins first in their lists, and "ZZZ" sorts plgall last.
    EXPECT_EQ(manager.getImageFileAccessor(0)->getFileTypeId(), "plgimage");
    EXPECT_EQ(manager.getAnimationFileAccessor(0)->getFileTypeId(), "plganim");
    EXPECT_EQ(manager.getAnimationFileAccessor(manager.getAnimationFileAccessorCount() - 1)->getFileTypeId(),
              "plgall");
    EXPECT_EQ(manager.imageReadFileAccessors().front()->getFileTypeId(), "plgimage");

    std::string error;
    const std::string image = write("a.bin", text("IMGP and more"));
    const std::string animation = write("b.bin", text("ANMP and more"));
    const std::string other = write("c.bin", text("something else"));
    // The first animation plug-in, plganim, matches the "ANMP" file.
    EXPECT_EQ(manager.detectFileType(animation, false, false, error), "plganim");
    // Animations are asked before images, and plgall's empty magic matches, so the image file is
    // taken as plgall.
    EXPECT_EQ(manager.detectFileType(image, false, false, error), "plgall");
    // With the image-only flag, only plgimage is asked.
    EXPECT_EQ(manager.detectFileType(image, true, false, error), "plgimage");
    // No image plug-in matches "something else", so the result is "".
    EXPECT_EQ(manager.detectFileType(other, true, false, error), "");
    // With the second flag set, plgall's empty magic claims the file.
    EXPECT_EQ(manager.detectFileType(other, false, true, error), "plgall");
    ASSERT_NE(manager.getMatchingImageFileAccessor(image, error), nullptr);
    EXPECT_EQ(manager.getMatchingImageFileAccessor(image, error)->getFileTypeId(), "plgimage");
    // A built-in signature wins over every plug-in.
    EXPECT_EQ(manager.detectFileType(writeWith("d.bin", 64, 4, {0x12, 0xAF}), false, false, error), "flc");
    EXPECT_EQ(error, "");
}

// The TGA header's pixel depth tells a true-colour TGA from an indexed one.
TEST_F(TFormatSniffing, tgaDepthDecidesBetweenIndexedAndTrueColour) {
    struct TCase {
        const char* name;
        uint8_t type;
        uint8_t depth;
        const char* expected;
    };
    // The depth the TGA reader reports decides: above 8 bits is true colour.
    for (const TCase& c :
         {TCase{"a.tga", 2, 24, "tga24"}, TCase{"b.tga", 10, 32, "tga24"}, TCase{"c.tga", 2, 16, "tga24"},
          TCase{"d.tga", 1, 8, "tga"}, TCase{"e.tga", 9, 8, "tga"}, TCase{"f.tga", 3, 8, "tga"},
          TCase{"g.tga", 11, 16, "tga24"}, TCase{"a.dat", 2, 24, "ico"}}) {
        // A 64-byte header with bytes 12 and 14 set to 1 in every case. Each case's type goes in
        // byte 2 and its depth in byte 16.
        std::vector<uint8_t> header(64);
        header[12] = 1;
        header[14] = 1;
        header[2] = c.type;
        header[16] = c.depth;
        std::string error;
        // With the "a.dat" name the same type-2, depth-24 header gives ico, so outside a ".tga"
        // name the header is not taken as a TGA.
        EXPECT_EQ(FManager.detectFileType(write(c.name, header), false, false, error), c.expected) << c.name;
        EXPECT_EQ(error, "");
    }
}
