// Reads arbitrary bytes as a project descriptor and applies it to a new
// project: every outcome must be a usable project (or an error text), never a
// crash, a hang or a write outside a buffer. The project must then write a
// descriptor that reads back into the same descriptor.
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "mainwindow/apModelServices.h"
#include "projectfile/apExtendedMemIniFile.h"
#include "projectfile/prProjectDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> descriptorOf(qv::TProject& project) {
    qv::TMemIniFile ini({});
    qv::TProjectDescriptor::write(project, ini, "/fuzz/project.qvp");
    return ini.getStrings();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The services the editor installs at start-up (effect renderers, overlays).
    static const bool servicesInstalled = (qv::installModelServices(), true);
    (void)servicesInstalled;
    static const std::string path = "/tmp/qv_fuzz_descriptor_" + std::to_string(::getpid()) + ".qvp";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    try {
        qv::TMemIniFile ini(path, qv::TIniTextEncoding::iteUtf8);
        // Sizes the memory check lets through can still be far too large
        // for a fuzzing run: those inputs are left out.
        const int64_t pixels = int64_t(ini.readInteger("settings", "width", 16)) *
                               ini.readInteger("settings", "height", 16) *
                               ini.readInteger("settings", "frameCount", 1);
        if (pixels > (int64_t(1) << 22)) return 0;
        if (!qv::TProjectDescriptor::checkVersion(ini, path).empty()) return 0;
        qv::TProject project(true);
        if (qv::TProjectDescriptor::readEnableAlpha(ini) && !project.enableAlpha(true, 8)) return 0;
        qv::TDescriptorContent content;
        qv::TProjectDescriptor::read(project, ini, path, content);
        const qv::TProjectLayerStack& stack = project.getLayerStack();
        if (!stack.isGroupStructureValid() || stack.getNumberOfAnimationLayers() < 1) __builtin_trap();
        if (project.getActiveFrameIndex() < 1 || project.getActiveFrameIndex() > project.getFrameCount())
            __builtin_trap();
        for (const auto& layer : stack.getLayers())
            if (!qv::TProjectDescriptor::isWellFormedLayerId(layer->getId())) __builtin_trap();

        const std::vector<std::string> first = descriptorOf(project);
        qv::TMemIniFile again({});
        again.setStrings(first);
        qv::TProject copy(true);
        if (qv::TProjectDescriptor::readEnableAlpha(again) && !copy.enableAlpha(true, 8)) return 0;
        qv::TDescriptorContent copyContent;
        qv::TProjectDescriptor::read(copy, again, path, copyContent);
        if (descriptorOf(copy) != first) __builtin_trap();
    } catch (const std::runtime_error& e) {
        if (std::string(e.what()).empty()) __builtin_trap();
    }
    return 0;
}
