#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fileio/fiDecodedPicture.h"

namespace qv {

class TFrame;

// JPEG pictures ("jpg") through libjpeg: read as 24-bit pictures and reduced
// to an indexed frame (to "<name>.pal" without dithering when that palette
// lies beside the file), written from the frame's colours with the quality
// and progressive setting of the preferences. Every file is treated as
// hostile: libjpeg's errors, a cut stream and sizes beyond the house limits
// end in an error text.
class TImageFileAccessorJpg : public TDecodingImageFileAccessor {
public:
    // No JPEG file larger than this is read.
    static constexpr int64_t kMaxFileSize = int64_t(1) << 29;

    TImageFileAccessorJpg();

    std::string getFileInfo(const std::string& name) override;
    using TDecodingImageFileAccessor::getFileInfo;

    std::string getFileBoxDescription() const override;
    std::string getFileExtension() const override { return "jpg"; }
    std::string getFileTypeId() const override { return "jpg"; }
    bool isReadSupported() const override { return true; }
    bool isWriteSupported() const override { return true; }
    bool mustWritePlanesWithDifferentFiles(TPlaneTypeSet) override { return false; }
    bool mustReadPlanesWithDifferentFiles(TPlaneTypeSet) override { return true; }
    TImageFileUsage getImageFileUsage() const override {
        return {TImageFileUsageType::ifuIcon, TImageFileUsageType::ifuAnimationFrame};
    }

    // The picture size from the start-of-frame marker (baseline, extended or
    // progressive); false when the bytes are no JPEG stream or name no size.
    static bool scanPictureSize(const TFileByteSource& source, int32_t& width, int32_t& height);
    // A JPEG stream decoded to a 24-bit picture; the error text, empty on success.
    static std::string decode(const uint8_t* data, size_t size, TDecodedPicture& picture);
    // A frame's colours encoded as a JPEG stream.
    static std::string encode(const TFrame& frame, int32_t quality, bool progressive, std::vector<uint8_t>& out);

    // The quality (1..100) and progressive encoding of written files; a
    // quality of 0 takes both from the preferences at each write.
    int32_t writeQuality = 0;
    bool writeProgressive = false;

protected:
    std::string readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                           TPlaneTypeSet planeTypes) override;
    std::string writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                            TPlaneTypeSet planeTypes) override;
};

} // namespace qv
