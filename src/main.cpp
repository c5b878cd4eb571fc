#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QApplication>

#include "appframe/apSystemUtils.h"
#include "appframe/ui/suExtendedMessageDlg.h"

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

// Program entry. The editor's windows are not built yet: the entry starts the
// window system and the services the windows stand on, then ends.
int main(int argc, char** argv) {
    chooseWindowSystem();
    if (!isSet("QT_QPA_PLATFORM") && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
        std::fprintf(
            stderr, "Quillavine 8 needs a graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set).\n");
        return 1;
    }
    QApplication app(argc, argv);
    qv::installTextErrorMessageBox();
    qv::setProcessPendingEventsHook([] { QCoreApplication::processEvents(); });
    std::printf(
        "Quillavine 8: the model libraries and the window bases are built; the editor window does not "
        "exist yet.\n");
    return 0;
}
