// Feeds arbitrary bytes to the frame undo record reader as the plain content
// of a block stream, over a small layer of two frames whose id every record
// may name; the reader must stop with a text or at a clean end, writing only
// inside the frames.
#include "pixeldata/apLayerDataSerializer.h"
#include "core/suCompressedFileReader.h"
#include "core/suCompressedFileWriter.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apStreams.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::TMemoryStream stream;
    {
        qv::TCompressedFileWriter writer(4096);
        writer.attachStream(&stream);
        if (!writer.write(data, static_cast<int64_t>(size)) || !writer.flush()) return 0;
    }
    qv::TFramePlanes planes(false);
    if (!planes.setDimensions({qv::TFrameContainerType::fctIndexedColor, qv::TFrameContainerType::fctAlpha},
                              7, 5, 2))
        return 0;
    qv::TCompressedFileReader reader(4096);
    reader.attachStream(&stream, true);
    qv::TLayerDataDeserializer deserializer(reader);
    const std::string result =
        deserializer.read([&](const std::string& id) { return id == "L" ? &planes : nullptr; });
    (void)result;
    return 0;
}
