#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qv {

// The common face of the ini-style stores (a plain ini file, the settings
// store's ini view): typed values read by section and key with a default,
// and written by section and key. Groups of settings that live in more than
// one kind of store are read and written against this.
class TCustomIniFile {
public:
    virtual ~TCustomIniFile() = default;

    virtual std::string readString(const std::string& section, const std::string& ident,
                                   const std::string& defaultValue) const = 0;
    // A missing value or a text that is no number gives the default.
    virtual int32_t readInteger(const std::string& section, const std::string& ident,
                                int32_t defaultValue) const = 0;
    // Read as an integer; any non-zero number is true.
    virtual bool readBool(const std::string& section, const std::string& ident, bool defaultValue) const {
        return readInteger(section, ident, defaultValue ? 1 : 0) != 0;
    }

    virtual void writeString(const std::string& section, const std::string& ident,
                             const std::string& value) = 0;
    // Integers are stored as decimal text.
    virtual void writeInteger(const std::string& section, const std::string& ident, int32_t value) = 0;
    // Booleans are stored as "1" or "0".
    virtual void writeBool(const std::string& section, const std::string& ident, bool value) {
        writeInteger(section, ident, value ? 1 : 0);
    }

    // Written in the shortest form that reads back as the same double (at
    // most 17 significant digits), always with "." as the decimal separator,
    // whatever the user's locale says.
    virtual void writeFloat(const std::string& section, const std::string& ident, double value) {
        writeString(section, ident, formatIniFloat(value));
    }
    // Accepts "." and "," as the decimal separator; a missing value or a
    // text that is no number gives the default.
    virtual double readFloat(const std::string& section, const std::string& ident,
                             double defaultValue) const {
        return parseIniFloat(readString(section, ident, {})).value_or(defaultValue);
    }

    // The text conversions of writeFloat and readFloat. Neither depends on
    // the locale; parsing refuses infinities, not-a-number and trailing text.
    static std::string formatIniFloat(double value);
    static std::optional<double> parseIniFloat(const std::string& text);

    // Writes what was changed to the store's file.
    virtual void updateFile() = 0;
};

} // namespace qv
