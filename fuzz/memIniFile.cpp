// Reads arbitrary bytes as an ini file through TMemIniFile in each encoding
// and walks every section and key: every outcome must be a content or a
// runtime_error with a text, never a crash, a hang or a write outside a
// buffer. What was read must also write out and read back as the same lines.
#include "projectfile/apExtendedMemIniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/qv_fuzz_memini_" + std::to_string(::getpid()) + ".ini";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    for (const qv::TIniTextEncoding encoding :
         {qv::TIniTextEncoding::iteDetect, qv::TIniTextEncoding::iteUtf8, qv::TIniTextEncoding::iteUtf16BE}) {
        try {
            qv::TMemIniFile ini(path, encoding);
            for (const std::string& section : ini.readSections()) {
                for (const std::string& key : ini.readSection(section)) {
                    const std::string value = ini.readString(section, key, {});
                    (void)ini.readInteger(section, key, 0);
                    (void)ini.readFloat(section, key, 0.0);
                    if (qv::TMemIniFile::decodeValue(qv::TMemIniFile::encodeValue(value)) != value)
                        __builtin_trap();
                }
            }
            const auto lines = ini.getStrings();
            qv::TMemIniFile copy({});
            copy.setStrings(lines);
            if (copy.getStrings() != lines) __builtin_trap();
        } catch (const std::runtime_error& e) {
            if (std::string(e.what()).empty()) __builtin_trap();
        }
    }
    return 0;
}
