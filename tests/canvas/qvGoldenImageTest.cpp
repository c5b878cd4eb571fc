// The golden-picture helper itself: it must catch a one-pixel change, leave
// the actual picture where it says, refuse damaged references and write
// nothing it cannot read back.

#include "support/qvGoldenImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/qvPeerProgram.h"
#include "support/qvTestFolders.h"

namespace {

using qvtest::compareWithGolden;
using qvtest::TGoldenPicture;
namespace golden = qvtest::golden;
namespace fs = std::filesystem;

// Random pixels, alpha included, so that every channel must survive.
TGoldenPicture randomGoldenPicture(int32_t width, int32_t height, uint32_t seed) {
    // Seeding makes each picture repeatable, so a failing size reproduces the same pixels. mt19937
    // yields full 32-bit values, so every byte of a pixel gets random bits.
    std::mt19937 random(seed);
    TGoldenPicture picture = TGoldenPicture::sized(width, height);
    for (uint32_t& pixel : picture.pixels)
        pixel = uint32_t(random());
    return picture;
}

// Equal only when both dimensions and every pixel value match. The vector comparison also fails
// when the pixel counts differ.
bool sameGoldenPicture(const TGoldenPicture& a, const TGoldenPicture& b) {
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

// Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in functions returning
// void. A failed encode is recorded with its reason, and the caller still gets the buffer back.
std::vector<uint8_t> encodedGolden(const TGoldenPicture& picture) {
    std::vector<uint8_t> png;
    std::string error;
    EXPECT_TRUE(golden::encodePng(picture, png, error)) << error;
    return png;
}

// scratch is declared before the two paths, so it is built before they are computed from it. The
// reference lies in a references subfolder and the evidence in its own folder, both inside the
// scratch folder.
class TGoldenImageTest : public ::testing::Test {
protected:
    qvtest::TScratchFolder scratch{"qv_golden"};
    const fs::path reference = scratch.file("references") / "pic.png";
    const fs::path evidence = scratch.file("evidence");
};

} // namespace

TEST(TGoldenImagePng, picturesRoundTripWithEveryChannel) {
    // The sizes include a single pixel and an odd width. The seed differs per size; for 7 x 3 it
    // is 7 * 31 + 3 = 220.
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{64, 40}}) {
        const TGoldenPicture picture = randomGoldenPicture(w, h, uint32_t(w * 31 + h));
        TGoldenPicture back;
        std::string error;
        // ASSERT stops the loop at the first size that will not decode, so later sizes are not
        // reported on top of it.
        ASSERT_TRUE(golden::decodePng(encodedGolden(picture), back, error)) << error;
        EXPECT_TRUE(sameGoldenPicture(picture, back)) << w << " x " << h;
    }
}

// A damaged reference is refused with a reason: every truncation and every
// flipped bit (the chunk checksums cover all but the signature, which is
// checked as well).
TEST(TGoldenImagePng, damagedFilesAreRefusedWithAReason) {
    const std::vector<uint8_t> png = encodedGolden(randomGoldenPicture(5, 4, 7));
    TGoldenPicture picture;
    std::string error;
    // Every proper prefix, from zero bytes up to one byte short of the whole file, must be refused
    // with a reason. error is cleared first so that a reason left by an earlier call cannot
    // satisfy the check.
    for (size_t length = 0; length < png.size(); ++length) {
        error.clear();
        ASSERT_FALSE(golden::decodePng(std::span(png.data(), length), picture, error)) << "length " << length;
        ASSERT_FALSE(error.empty());
    }
    // Each of the size * 8 single-bit flips is made on a fresh copy, so only one bit differs from
    // the valid file at a time.
    for (size_t i = 0; i < png.size(); ++i)
        for (int bit = 0; bit < 8; ++bit) {
            std::vector<uint8_t> damaged = png;
            damaged[i] = uint8_t(damaged[i] ^ (1u << bit));
            error.clear();
            ASSERT_FALSE(golden::decodePng(damaged, picture, error)) << "byte " << i << " bit " << bit;
            ASSERT_FALSE(error.empty());
        }
}

// Headers that would make the reader allocate much or read out of bounds.
TEST(TGoldenImagePng, oversizedOrUnsupportedHeadersAreRefused) {
    // Builds a file by hand: the signature, a header chunk with the given size, depth and colour
    // type (compression, filter and interlace bytes zero), an empty data chunk and an end chunk.
    // Only the header varies between cases.
    auto withHeader = [](uint32_t width, uint32_t height, uint8_t depth, uint8_t type) {
        std::vector<uint8_t> header;
        golden::putBigEndian(header, width);
        golden::putBigEndian(header, height);
        header.insert(header.end(), {depth, type, 0, 0, 0});
        std::vector<uint8_t> png(golden::kPngSignature.begin(), golden::kPngSignature.end());
        golden::putChunk(png, "IHDR", header);
        golden::putChunk(png, "IDAT", {});
        golden::putChunk(png, "IEND", {});
        return png;
    };
    TGoldenPicture picture;
    std::string error;
    // Only this first case checks the wording. The middle cases check the refusal alone, with
    // error left holding text from earlier calls.
    EXPECT_FALSE(golden::decodePng(withHeader(0x7FFFFFFF, 0x7FFFFFFF, 8, 6), picture, error));
    EXPECT_NE(error.find("size"), std::string::npos) << error;
    EXPECT_FALSE(golden::decodePng(withHeader(4096, 4096, 8, 6), picture, error)) << "too many pixels";
    EXPECT_FALSE(golden::decodePng(withHeader(0, 5, 8, 6), picture, error));
    // Depth 8 with colour type 6 is the form the valid-looking cases use. These two cases each
    // change one of those fields.
    EXPECT_FALSE(golden::decodePng(withHeader(4, 4, 16, 6), picture, error));
    EXPECT_FALSE(golden::decodePng(withHeader(4, 4, 8, 3), picture, error)) << "palette pictures";
    // Cleared because this header is otherwise acceptable. The non-empty check then proves that
    // the empty data chunk itself produced a reason.
    error.clear();
    EXPECT_FALSE(golden::decodePng(withHeader(4, 4, 8, 6), picture, error)) << "no pixel data";
    EXPECT_FALSE(error.empty());
}

// The rows of a PNG written by another program use every filter: ImageMagick
// writes the picture with adaptive filtering, and it reads back the same.
TEST(TGoldenImagePng, readsTheFiltersAnotherWriterChooses) {
    // Skips rather than fails where the program cannot be found, so the test only runs where the
    // tool is present.
    const std::string convert = qvtest::findProgram("convert");
    if (convert.empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    qvtest::TScratchFolder scratch("qv_golden_peer");
    // Smooth ramps with noise, so that the writer picks different filters per row.
    TGoldenPicture picture = TGoldenPicture::sized(48, 32);
    std::mt19937 random(3);
    // Each term stays within one byte, so none carries into its neighbour. The largest values are
    // 47 * 5 = 235, 31 * 7 = 217 and 78 * 3 + 3 = 237.
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 48; ++x)
            picture.at(x, y) = 0xFF000000u | uint32_t(x * 5) << 16 | uint32_t(y * 7) << 8 |
                               uint32_t((x + y) * 3 + int(random() % 4));
    // Every ramp pixel has the top byte 0xFF. This one differs, so the converted file must keep
    // that byte pixel by pixel.
    picture.at(3, 3) = 0x80102030u;
    std::string error;
    ASSERT_TRUE(golden::writePngFile(scratch.file("ours.png"), picture, error)) << error;
    // Converts our file through the other writer with adaptive filtering and four-channel output.
    // A non-zero exit status fails the test before the read.
    ASSERT_EQ(qvtest::runProgram(convert, {scratch.file("ours.png").string(), "-define",
                                           "png:compression-filter=5", "-define", "png:color-type=6",
                                           "PNG32:" + scratch.file("theirs.png").string()}),
              0);
    TGoldenPicture back;
    ASSERT_TRUE(golden::readPngFile(scratch.file("theirs.png"), back, error)) << error;
    EXPECT_TRUE(sameGoldenPicture(picture, back));
}

TEST_F(TGoldenImageTest, anEqualPictureMatchesAndLeavesNothingBehind) {
    const TGoldenPicture picture = randomGoldenPicture(9, 6, 1);
    // The first call, with update set, writes the reference. The second only compares, and a match
    // leaves no actual picture in the evidence folder.
    ASSERT_TRUE(compareWithGolden("pic", picture, reference, evidence, true));
    EXPECT_TRUE(compareWithGolden("pic", picture, reference, evidence, false));
    EXPECT_FALSE(fs::exists(evidence / "pic.actual.png"));
}

// The teeth of every golden test: one pixel changed in the reference fails
// the comparison, names that pixel and the count, and leaves the actual
// picture (and the expected one and a map) where the message says.
TEST_F(TGoldenImageTest, aReferenceChangedByOnePixelFailsAndWritesTheActualPicture) {
    const TGoldenPicture picture = randomGoldenPicture(9, 6, 2);
    ASSERT_TRUE(compareWithGolden("pic", picture, reference, evidence, true));
    TGoldenPicture tampered = picture;
    // Flips one bit of one pixel in the copy written over the reference, so exactly one of the 9 *
    // 6 = 54 pixels differs.
    tampered.at(4, 2) ^= 0x00000100u;
    std::string error;
    ASSERT_TRUE(golden::writePngFile(reference, tampered, error)) << error;

    const ::testing::AssertionResult result = compareWithGolden("pic", picture, reference, evidence, false);
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("1 of 54 pixels differ"), std::string::npos) << message;
    EXPECT_NE(message.find("the first at (4, 2)"), std::string::npos) << message;
    // The message quotes the reference's value at the differing pixel, in the helper's own hex
    // form.
    EXPECT_NE(message.find("expected " + golden::hex(tampered.at(4, 2))), std::string::npos) << message;
    EXPECT_NE(message.find((evidence / "pic.actual.png").string()), std::string::npos) << message;

    TGoldenPicture written;
    ASSERT_TRUE(golden::readPngFile(evidence / "pic.actual.png", written, error)) << error;
    EXPECT_TRUE(sameGoldenPicture(written, picture));
    ASSERT_TRUE(golden::readPngFile(evidence / "pic.expected.png", written, error)) << error;
    EXPECT_TRUE(sameGoldenPicture(written, tampered));
    // In the diff map only the differing pixel carries the marker value 0xFFFF0000; every other
    // pixel must hold something else.
    ASSERT_TRUE(golden::readPngFile(evidence / "pic.diff.png", written, error)) << error;
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 9; ++x)
            ASSERT_EQ(written.at(x, y) == 0xFFFF0000u, x == 4 && y == 2) << x << "," << y;

    // The reference is left as it was; rewriting it makes the picture match
    // again, and the evidence of the failure goes.
    ASSERT_TRUE(golden::readPngFile(reference, written, error)) << error;
    EXPECT_TRUE(sameGoldenPicture(written, tampered));
    // Rewriting with update set removes the evidence left by the failure, which the existence
    // checks below confirm.
    ASSERT_TRUE(compareWithGolden("pic", picture, reference, evidence, true));
    EXPECT_TRUE(compareWithGolden("pic", picture, reference, evidence, false));
    EXPECT_FALSE(fs::exists(evidence / "pic.actual.png"));
    EXPECT_FALSE(fs::exists(evidence / "pic.diff.png"));
}

TEST_F(TGoldenImageTest, aDifferentSizeFailsAndNamesBothSizes) {
    // Both pictures hold 54 pixels, so only the dimensions tell them apart. The message must give
    // the reference size first.
    ASSERT_TRUE(compareWithGolden("pic", randomGoldenPicture(9, 6, 3), reference, evidence, true));
    const ::testing::AssertionResult result =
        compareWithGolden("pic", randomGoldenPicture(6, 9, 3), reference, evidence, false);
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("expected 9 x 6, actual 6 x 9"), std::string::npos)
        << result.message();
    // A size mismatch also leaves the actual picture for inspection.
    EXPECT_TRUE(fs::exists(evidence / "pic.actual.png"));
}

TEST_F(TGoldenImageTest, aMissingOrDamagedReferenceFailsAndWritesTheActualPicture) {
    const TGoldenPicture picture = randomGoldenPicture(4, 4, 4);
    ::testing::AssertionResult result = compareWithGolden("pic", picture, reference, evidence, false);
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("QV_UPDATE_GOLDEN=1"), std::string::npos)
        << result.message();
    TGoldenPicture written;
    std::string error;
    ASSERT_TRUE(golden::readPngFile(evidence / "pic.actual.png", written, error)) << error;
    EXPECT_TRUE(sameGoldenPicture(written, picture));

    fs::create_directories(reference.parent_path());
    // Nine bytes that are not PNG data take the reference's place. The folder is created just
    // before so that the write has a place to go.
    qvtest::writeWholeFile(reference, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
    result = compareWithGolden("pic", picture, reference, evidence, false);
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("not a PNG file"), std::string::npos) << result.message();
}

// Failing to leave the evidence is said, never passed over; failing to
// rewrite a reference fails the test.
TEST_F(TGoldenImageTest, writesThatFailAreReported) {
    const TGoldenPicture picture = randomGoldenPicture(4, 4, 5);
    ASSERT_TRUE(compareWithGolden("pic", picture, reference, evidence, true));
    TGoldenPicture other = picture;
    // Changing the lowest bit of pixel (0, 0) makes the comparison fail, so the helper tries to
    // leave evidence.
    other.at(0, 0) ^= 1u;
    // A plain file stands where a folder is needed. Neither evidence below it nor a reference
    // inside it can be created.
    qvtest::writeWholeFile(scratch.file("plain-file"), {'x'});
    const ::testing::AssertionResult result =
        compareWithGolden("pic", other, reference, scratch.file("plain-file") / "below", false);
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("could not be written"), std::string::npos)
        << result.message();

    const ::testing::AssertionResult update =
        compareWithGolden("pic", other, scratch.file("plain-file") / "pic.png", evidence, true);
    EXPECT_FALSE(update);
}

TEST_F(TGoldenImageTest, namesThatAreNoPlainFileNamesAreRefused) {
    const TGoldenPicture picture = randomGoldenPicture(2, 2, 6);
    // The names tried are empty, a parent-folder step, a slash, a name with an extension and a
    // 101-character name. Each is refused even with update set.
    for (const std::string& name :
         std::vector<std::string>{"", "../pic", "a/b", "pic.png", std::string(101, 'a')})
        EXPECT_FALSE(compareWithGolden(name, picture, reference, evidence, true)) << name;
    // No refused name may cause a reference to be written.
    EXPECT_FALSE(fs::exists(reference));
}
