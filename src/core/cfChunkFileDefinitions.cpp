/*
 * Turns a chunk-file error into a translated message for display.
 */
#include "core/cfChunkFileDefinitions.h"

#include "appframe/laLanguageManagement.h"

namespace qv {

std::string getErrorText(const TChunkFileError& error) {
    std::string text;
    switch (error.code) {
    case TChunkFileErrorCode::ECF_NONE:
        // No error yields no text, whatever additionalInfo holds.
        return "";
    case TChunkFileErrorCode::ECF_FILE_NOT_OPENED:
        text = getText("STRING_CONST.0283");
        break;
    case TChunkFileErrorCode::ECF_COULD_NOT_OPEN_FILE:
        text = getText("STRING_CONST.0284");
        break;
    case TChunkFileErrorCode::ECF_COULD_NOT_READ_FILE:
        text = getText("STRING_CONST.0285");
        break;
    case TChunkFileErrorCode::ECF_COULD_NOT_WRITE_FILE:
        text = getText("STRING_CONST.0286");
        break;
    case TChunkFileErrorCode::ECF_WRONG_CHUNK_NAME:
        text = getText("STRING_CONST.0287");
        break;
    case TChunkFileErrorCode::ECF_FAILED:
        text = getText("STRING_CONST.0288");
        break;
    }
    // The file or chunk name is appended only when both a text and info are present, as in "<text>
    // (a.dat)".
    if (!text.empty() && !error.additionalInfo.empty()) text += " (" + error.additionalInfo + ")";
    return text;
}

} // namespace qv
