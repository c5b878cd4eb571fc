#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fileio/fiDecodedPicture.h"

namespace qv {

// Windows icons and cursors holding one picture ("ico"). Reading takes the
// first picture of the directory: 1, 4 and 8 bits with the AND mask turned
// into a transparent colour (or the alpha plane), 24 and 32 bits (the alpha
// channel to the alpha plane), and pictures stored as PNG. Writing makes a
// one-picture icon, or a cursor when a hot spot is set, of 4, 8 or 32 bits
// (32 with an alpha plane). Rows are stored at the padded lengths every icon
// reader uses (a multiple of four bytes of the row's bits). Every file is
// treated as hostile: cut or damaged data and sizes beyond the house limits
// end in an error text.
class TImageFileAccessorIco : public TDecodingImageFileAccessor {
public:
    // The sizes of the fixed parts of a file.
    static constexpr int64_t kDirectorySize = 6;
    static constexpr int64_t kEntrySize = 16;
    static constexpr int64_t kInfoHeaderSize = 40;
    // The largest picture the directory can name (256 is stored as 0).
    static constexpr int32_t kMaxIconSide = 256;

    TImageFileAccessorIco();

    void reset() override;
    std::string getFileInfo(const std::string& name) override;
    using TDecodingImageFileAccessor::getFileInfo;

    std::string getFileBoxDescription() const override;
    std::string getFileExtension() const override { return "ico"; }
    std::string getFileTypeId() const override { return "ico"; }
    bool isReadSupported() const override { return true; }
    bool isWriteSupported() const override { return true; }
    bool mustWritePlanesWithDifferentFiles(TPlaneTypeSet) override { return false; }
    bool mustReadPlanesWithDifferentFiles(TPlaneTypeSet) override { return alphaPlaneFileExists(); }
    TImageFileUsage getImageFileUsage() const override { return {TImageFileUsageType::ifuIcon}; }

    // Bytes of one stored colour row of a picture, and of one mask row.
    static int64_t colorRowBytes(int32_t width, int32_t bits);
    static int64_t maskRowBytes(int32_t width);

    // The same on an icon file held in memory (the frames of an animated
    // cursor): the information, frame 1 of the planes, and the file that
    // writePlanes would write, without a file of their own.
    std::string getFileInfoFromMemory(const std::vector<uint8_t>& bytes);
    std::string readFromMemory(const std::vector<uint8_t>& bytes, TFramePlanes& framePlanes,
                               TPlaneTypeSet planeTypes);
    std::string encodeToMemory(TFramePlanes& framePlanes, std::vector<uint8_t>& out);
    // The picture of the last getFileInfo carries an alpha channel.
    bool hasAlphaChannel() const { return FAlphaEnabled; }

    // The cursor hot spot; -1 writes an icon. Reading a cursor sets them, and
    // later writes of the same instance keep them until a caller sets them.
    int32_t hotX = -1;
    int32_t hotY = -1;

protected:
    std::string readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                           TPlaneTypeSet planeTypes) override;
    std::string writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                            TPlaneTypeSet planeTypes) override;

private:
    std::string takeFileInfo(const TFileByteSource& source, const std::string& name);
    std::string readPlanesFrom(const TFileByteSource& source, const std::string& fileName,
                               TFramePlanes& framePlanes, TPlaneTypeSet planeTypes);
    // The icon of frame 1 of the planes, and its bits per pixel.
    std::string encode(TFramePlanes& framePlanes, std::vector<uint8_t>& out, int32_t& bits);
};

} // namespace qv
