#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/selection/apSystemClipboard.h"

namespace qv {

// The desktop's clipboard through Qt's: formats by MIME type, the marker as
// plain text. Every call asks Qt's clipboard anew.
class TQtSystemClipboard : public ISystemClipboard {
public:
    bool hasFormat(const std::string& format) override;
    bool getData(const std::string& format, std::vector<uint8_t>& data, size_t maxBytes) override;
    bool getText(std::string& text) override;
    bool setContent(std::vector<std::pair<std::string, std::vector<uint8_t>>> formats,
                    const std::string& text) override;
    void clear() override;
};

// The start-up makes the process-wide frame clipboard with Qt's clipboard
// behind it; the end frees both.
void createFrameClipboardWithSystemClipboard();
void freeFrameClipboardWithSystemClipboard();

} // namespace qv
