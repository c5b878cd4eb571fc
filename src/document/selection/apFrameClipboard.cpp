#include "document/selection/apFrameClipboard.h"

#include "document/selection/apFloatingPixelDefinition.h"

namespace qv {

TFrameClipboard::TFrameClipboard() = default;
TFrameClipboard::~TFrameClipboard() = default;

bool TFrameClipboard::setContent(const TFloatingPixelDefinition& content) {
    FContent.reset();
    if (!content.isActive()) return false;
    auto copy = std::make_unique<TFloatingPixelDefinition>(content.getProjectUid());
    if (!copy->assign(content)) return false;
    FContent = std::move(copy);
    return true;
}

void TFrameClipboard::clear() {
    FContent.reset();
}

bool TFrameClipboard::hasContent() const {
    return FContent != nullptr && FContent->isActive();
}

bool TFrameClipboard::getDetails(int32_t& width, int32_t& height) const {
    if (!hasContent()) return false;
    width = FContent->getSize().x;
    height = FContent->getSize().y;
    return true;
}

TFrameClipboard::TDetails TFrameClipboard::getDetails() const {
    TDetails details;
    if (!hasContent()) return details;
    details.width = FContent->getSize().x;
    details.height = FContent->getSize().y;
    if (TFloatingPixelData* data = FContent->getPixelData()) {
        details.frameCount = data->getFrameCount();
        details.planes = data->getEnabledFramePlanes();
        details.layerCount = static_cast<int32_t>(data->getLayers().size());
    }
    return details;
}

bool TFrameClipboard::pasteTo(TFloatingPixelDefinition& target) const {
    if (!hasContent()) return false;
    return target.assign(*FContent);
}

} // namespace qv
