/*
 * Keeps a process-wide log switch and appends timestamped lines to a log file in the base folder,
 * stored as UTF-16 little-endian bytes. log checks the switch or the force flag, builds the stamp
 * from the local time, converts stamp, text and a CRLF ending from UTF-8 through utf8ToUtf16Le,
 * and appends the result. The two leading bytes are written only into a new or empty file, so
 * later appends never repeat them.
 */
#include "core/apLogging.h"

#include "core/apFileUtils.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace qv {

namespace {
// Atomic so that the switch can be set and read from different threads without a data race.
std::atomic<bool> gLogSwitch{false};

// Writes one 16-bit unit as two bytes, low byte first; bits above 16 are dropped.
void putUnit(std::string& out, uint32_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>((unit >> 8) & 0xFF);
}
} // namespace

void setLogSwitch(bool on) {
    gLogSwitch = on;
}

bool getLogSwitch() {
    return gLogSwitch;
}

std::filesystem::path getLogFileName() {
    return getBaseFolder() / "quilvan.log";
}

std::string utf8ToUtf16Le(const std::string& text) {
    std::string out;
    out.reserve(text.size() * 2);
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0xFFFD;
        size_t length = 1;
        if (c < 0x80) {
            cp = c;
        } else {
            // Sequence length from the lead byte: 110xxxxx gives 2, 1110xxxx gives 3, 11110xxx
            // gives 4; a stray continuation byte or a byte from 0xF8 up gives 0 and becomes one
            // U+FFFD.
            size_t need = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
            if (need && i + need <= text.size()) {
                // Keeps only the payload bits of the lead byte; for need 3 the mask is 0x7F >> 3 =
                // 0x0F.
                uint32_t value = c & (0x7F >> need);
                bool valid = true;
                for (size_t k = 1; k < need; ++k) {
                    const unsigned char cc = static_cast<unsigned char>(text[i + k]);
                    if ((cc & 0xC0) != 0x80) {
                        valid = false;
                        break;
                    }
                    value = (value << 6) | (cc & 0x3F);
                }
                static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
                // Rejects overlong forms (values below the minimum for their length), values past
                // U+10FFFF and surrogate code points; on rejection only the lead byte is consumed,
                // so the following bytes are decoded again on their own.
                if (valid && value >= kMin[need] && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
                    cp = value;
                    length = need;
                }
            }
        }
        // Example: U+1F600 minus 0x10000 is 0xF600, which gives 0xD83D and then 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            putUnit(out, 0xD800 + (cp >> 10));
            putUnit(out, 0xDC00 + (cp & 0x3FF));
        } else {
            putUnit(out, cp);
        }
        i += length;
    }
    return out;
}

void log(const std::string& text, bool force) {
    if (!gLogSwitch && !force) return;
    try {
        const auto now = std::chrono::system_clock::now();
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        const int ms = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
        std::tm local{};
        localtime_r(&seconds, &local);
        char stamp[96];
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d-%02d-%02d,%03d ", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms);

        const std::filesystem::path file = getLogFileName();
        std::error_code ec;
        // The error_code overloads keep a missing file from throwing; a missing or empty file
        // counts as new.
        const bool isNew = !std::filesystem::exists(file, ec) || std::filesystem::file_size(file, ec) == 0;
        std::ofstream out(file, std::ios::binary | std::ios::app);
        if (!out) return;
        if (isNew) out.write("\xFF\xFE", 2);
        const std::string line = utf8ToUtf16Le(stamp + text + "\r\n");
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
    } catch (...) {
        // Logging never disturbs the program.
    }
}

} // namespace qv
