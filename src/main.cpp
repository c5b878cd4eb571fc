#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QByteArray>

#include "appframe/ui/apProgramMain.h"
#include "core/apProcessMemory.h"

namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Window positions and stay-on-top windows need X11: on a Wayland session
// with XWayland the program runs on xcb. A platform the user chose stands.
void chooseWindowSystem() {
    if (isSet("QT_QPA_PLATFORM")) return;
    const char* session = std::getenv("XDG_SESSION_TYPE");
    const bool wayland = isSet("WAYLAND_DISPLAY") || (session && std::strcmp(session, "wayland") == 0);
    if (wayland && isSet("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
}

} // namespace

int main(int argc, char** argv) {
    qv::configureProcessMemory();
    chooseWindowSystem();
    if (!isSet("QT_QPA_PLATFORM") && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
        std::fprintf(
            stderr, "Quillavine 8 needs a graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set).\n");
        return 1;
    }
    return qv::programMain(argc, argv);
}
