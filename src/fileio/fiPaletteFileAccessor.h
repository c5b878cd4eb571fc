#pragma once

#include <string>

#include "core/apGlobalDefinitions.h"

namespace qv {

// Base of the palette readers and writers: a 256-entry colour table as a
// file. Every file is treated as hostile: a damaged, truncated or oversized
// file fails with a text in lastError, never by reading or writing outside
// the table.
class TPaletteFileAccessor {
public:
    virtual ~TPaletteFileAccessor() = default;

    virtual std::string getFileExtension() const = 0;
    virtual std::string getFileBoxDescription() const = 0;
    virtual std::string getFileTypeId() const = 0;
    // Fills the table; false with lastError set when the file cannot be read.
    virtual bool loadFromFile(const std::string& fileName, TRGBTable8& palette) = 0;
    // Replaces the file with the table; false with lastError set on failure.
    virtual bool saveToFile(const std::string& fileName, const TRGBTable8& palette) = 0;

    // The error text of the last load or save, empty after success.
    const std::string& lastError() const { return FLastError; }

protected:
    // The key's text, a line break and the file name.
    void setError(const std::string& key, const std::string& fileName);

    std::string FLastError;
};

// 768 bytes: red, green, blue of each entry.
class TRGBPaletteFileAccessor : public TPaletteFileAccessor {
public:
    std::string getFileExtension() const override { return "pal"; }
    std::string getFileBoxDescription() const override;
    std::string getFileTypeId() const override { return "rgbpal"; }
    bool loadFromFile(const std::string& fileName, TRGBTable8& palette) override;
    bool saveToFile(const std::string& fileName, const TRGBTable8& palette) override;
};

// 512 bytes: one little-endian word per entry, red in bits 0-4, green in
// 5-9, blue in 10-14.
class TRGB555PaletteFileAccessor : public TPaletteFileAccessor {
public:
    std::string getFileExtension() const override { return "pal"; }
    std::string getFileBoxDescription() const override;
    std::string getFileTypeId() const override { return "rgb555pal"; }
    bool loadFromFile(const std::string& fileName, TRGBTable8& palette) override;
    bool saveToFile(const std::string& fileName, const TRGBTable8& palette) override;
};

// The RIFF "PAL " palette: a 24-byte header and four bytes (red, green, blue,
// flags) per entry.
class TMSPaletteFileAccessor : public TPaletteFileAccessor {
public:
    std::string getFileExtension() const override { return "pal"; }
    std::string getFileBoxDescription() const override;
    std::string getFileTypeId() const override { return "mspal"; }
    // Reads at most 256 entries, whatever count the file claims.
    bool loadFromFile(const std::string& fileName, TRGBTable8& palette) override;
    bool saveToFile(const std::string& fileName, const TRGBTable8& palette) override;
};

// The text palette that begins "GIMP Palette".
class TGimpPaletteFileAccessor : public TPaletteFileAccessor {
public:
    std::string getFileExtension() const override { return "gpl"; }
    std::string getFileBoxDescription() const override;
    std::string getFileTypeId() const override { return "gimppal"; }
    bool loadFromFile(const std::string& fileName, TRGBTable8& palette) override;
    bool saveToFile(const std::string& fileName, const TRGBTable8& palette) override;
};

// The text palette that begins "JASC-PAL".
class TJascPaletteFileAccessor : public TPaletteFileAccessor {
public:
    std::string getFileExtension() const override { return "pal"; }
    std::string getFileBoxDescription() const override;
    std::string getFileTypeId() const override { return "jascpal"; }
    bool loadFromFile(const std::string& fileName, TRGBTable8& palette) override;
    bool saveToFile(const std::string& fileName, const TRGBTable8& palette) override;
};

// The number of leading entries the text writers write: a trailing run of
// black entries (two or more; black is what readers fill in) is left out.
int32_t getPaletteEntriesToWrite(const TRGBTable8& palette);

} // namespace qv
