#include "core/apTileMapDataSerializer.h"

#include <gtest/gtest.h>

#include "core/suCompressedFileWriter.h"
#include "platform/apStreams.h"

using namespace qv;

namespace {

// Until tile maps exist a record cannot be written: the writer says so and
// leaves the stream as it was, so that no step counts a missing record as kept.
TEST(TTileMapDataSerializer, writeRefusesWithAnErrorAndWritesNothing) {
    TMemoryStream stream;
    TCompressedFileWriter writer(700);
    writer.attachStream(&stream);
    TTileMapDataSerializer serializer(writer);
    EXPECT_FALSE(serializer.write("layer", nullptr, TRectangle::fromValues(4, 3), 1).empty());
    EXPECT_FALSE(serializer.write("", nullptr, TRectangle{}, 0).empty());
    EXPECT_EQ(writer.getPosition(), 0);
}

} // namespace
