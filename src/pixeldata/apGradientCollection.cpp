/*
 * Keeps the gradients of one plane as owned objects in a fixed order, with a non-owning pointer to
 * the selected one, and writes them to and reads them from flat keys of one ini section. Adding,
 * removing, copying and clearing keep that pointer inside the list or null: removal steps the
 * selection on before the erase, and assign points it at the copy of the other's selected
 * gradient. save writes a count, the selected position and, per gradient, either two range ends or
 * a slot list. load reads these back within the class limits, relinks list gradients and then
 * selects the stored position; palette colours wait for updateGradients.
 */
#include "pixeldata/apGradientCollection.h"

#include <algorithm>
#include <stdexcept>

namespace qv {

TGradientCollection::TGradientCollection(TFrameContainerType planeType) : FPlaneType(planeType) {}

// The selection is dropped before the gradients are destroyed, so it never points at freed memory.
void TGradientCollection::clear() {
    FSelectedGradient = nullptr;
    FGradients.clear();
}

TGradient* TGradientCollection::addGradient() {
    FGradients.push_back(std::make_unique<TGradient>(FPlaneType));
    return FGradients.back().get();
}

void TGradientCollection::removeGradient(TGradient* gradient) {
    auto it = std::find_if(FGradients.begin(), FGradients.end(),
                           [gradient](const auto& owned) { return owned.get() == gradient; });
    // A pointer this collection does not own changes nothing.
    if (it == FGradients.end()) return;
    // Steps on with wrap-around, e.g. with A, B, C and C selected, removing C selects A; for a
    // lone gradient the step lands on the same gradient, so the next check drops the selection
    // before the erase frees it.
    if (gradient == FSelectedGradient) selectNextGradient(true);
    if (gradient == FSelectedGradient) FSelectedGradient = nullptr;
    FGradients.erase(it);
}

void TGradientCollection::moveGradient(int32_t from, int32_t to) {
    const int32_t count = getCount();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to) return;
    // Position to counts in the shortened list: from 0 to 2 over A, B, C erases A (B, C), then
    // inserts at 2, giving B, C, A.
    auto moved = std::move(FGradients[size_t(from)]);
    FGradients.erase(FGradients.begin() + from);
    FGradients.insert(FGradients.begin() + to, std::move(moved));
}

TGradient* TGradientCollection::getGradient(int32_t idx) const {
    // Throws std::out_of_range rather than returning null.
    if (idx < 0 || idx >= getCount()) throw std::out_of_range("gradient position out of range");
    return FGradients[idx].get();
}

TGradient* TGradientCollection::getGradientById(const std::string& id) const {
    for (const auto& gradient : FGradients)
        if (gradient->getId() == id) return gradient.get();
    return nullptr;
}

// Matches by id, not by pointer, so a gradient of another collection with an equal id also gets a
// position; null gives -1, which save stores for no selection.
int32_t TGradientCollection::getGradientPosition(const TGradient* gradient) const {
    if (!gradient) return -1;
    for (size_t i = 0; i < FGradients.size(); ++i)
        if (FGradients[i]->getId() == gradient->getId()) return static_cast<int32_t>(i);
    return -1;
}

// A pointer not found here leaves the selection as it was.
void TGradientCollection::setSelectedGradient(TGradient* gradient) {
    for (const auto& owned : FGradients)
        if (owned.get() == gradient) {
            FSelectedGradient = gradient;
            return;
        }
}

void TGradientCollection::setGradientIndex(int32_t index) {
    if (index >= 0 && index < getCount()) FSelectedGradient = FGradients[index].get();
}

void TGradientCollection::selectNextGradient(bool increase) {
    const int32_t count = getCount();
    if (count == 0) return;
    int32_t position = -1;
    for (int32_t i = 0; i < count; ++i)
        if (FGradients[i].get() == FSelectedGradient) position = i;
    // With nothing selected the first or last is taken; adding count before subtracting keeps the
    // operand non-negative, so from position 0 with count 3 a step back gives (0 + 3 - 1) % 3 = 2.
    if (position < 0)
        position = increase ? 0 : count - 1;
    else
        position = increase ? (position + 1) % count : (position + count - 1) % count;
    FSelectedGradient = FGradients[position].get();
}

bool TGradientCollection::hasGradientWithColorCycling() const {
    return std::any_of(FGradients.begin(), FGradients.end(), [](const auto& gradient) {
        // Cycling needs all three: nonzero speed, cycling enabled and the range shape.
        return gradient->speed != 0 && gradient->cycleEnabled && gradient->isRangeGradient();
    });
}

bool TGradientCollection::hasGradientWithMultiShade() const {
    return std::any_of(FGradients.begin(), FGradients.end(),
                       [](const auto& gradient) { return gradient->multiShadeEnabled; });
}

TGradient* TGradientCollection::findFirstMultiShadeGradientWithColor(int32_t color) const {
    for (const auto& gradient : FGradients)
        if (gradient->multiShadeEnabled && gradient->containsColorIndex(color)) return gradient.get();
    return nullptr;
}

void TGradientCollection::updateGradients(const TRGBTable8& rgbTable) {
    for (auto& gradient : FGradients)
        gradient->update(rgbTable);
}

void TGradientCollection::assign(const TGradientCollection& other) {
    // Without this guard clear would destroy the source gradients before they are copied.
    if (&other == this) return;
    clear();
    for (const auto& source : other.FGradients) {
        // Each copy keeps the plane type of its source gradient.
        auto copy = std::make_unique<TGradient>(source->getPlaneType());
        copy->assign(*source);
        if (source.get() == other.FSelectedGradient) FSelectedGradient = copy.get();
        FGradients.push_back(std::move(copy));
    }
}

bool TGradientCollection::equals(const TGradientCollection& other) const {
    // Gradients are compared in order, position by position; the selection is not compared.
    if (FGradients.size() != other.FGradients.size()) return false;
    for (size_t i = 0; i < FGradients.size(); ++i)
        if (!FGradients[i]->equals(*other.FGradients[i])) return false;
    return true;
}

std::string TGradientCollection::keyPrefix() const {
    // Alpha sets use their own keys, so colour and alpha sets can share one section.
    return FPlaneType == TFrameContainerType::fctAlpha ? "alpha-" : "";
}

namespace {

// Writes a title so that it reads back as it is: a store that trims values
// and takes off a pair of quotes (an ini file) gets it in quotes, a store
// that keeps values as they are gets it plain.
void writeTitle(TCustomIniFile& iniFile, const std::string& section, const std::string& ident,
                const std::string& title) {
    // The plain value is tried first; only when it does not read back unchanged, e.g. " red "
    // trimmed to "red" by an ini file, is it written in quotes.
    iniFile.writeString(section, ident, title);
    if (iniFile.readString(section, ident, {}) == title) return;
    iniFile.writeString(section, ident, "\"" + title + "\"");
    if (iniFile.readString(section, ident, {}) == title) return;
    // Reached when neither form reads back; the quoted form stays written.
    throw std::invalid_argument("the gradient title \"" + title + "\" cannot be stored");
}

} // namespace

void TGradientCollection::save(TCustomIniFile& iniFile, const std::string& section) const {
    // Refused before anything is written: a title must fit on one line.
    for (const auto& gradient : FGradients)
        if (gradient->title.find_first_of("\r\n") != std::string::npos)
            throw std::invalid_argument("a gradient title holds a line break");
    const std::string prefix = keyPrefix();
    // The selected position is -1 when nothing is selected.
    iniFile.writeInteger(section, prefix + "gradient.count", getCount());
    iniFile.writeInteger(section, prefix + "gradient.selected", getGradientPosition(FSelectedGradient));
    for (int32_t i = 0; i < getCount(); ++i) {
        const TGradient& gradient = *FGradients[i];
        const std::string key = prefix + "gradient_" + std::to_string(i);
        // A gradient of no slot or of one counts as a range, but only a list of
        // its slots brings it back as it was (a range always has key slots).
        const bool storedAsRange = gradient.isRangeGradient() && gradient.getLength() >= 2;
        iniFile.writeBool(section, key + ".isRange", storedAsRange);
        iniFile.writeInteger(section, key + ".speed", gradient.speed);
        iniFile.writeBool(section, key + ".multiShadeEnabled", gradient.multiShadeEnabled);
        iniFile.writeBool(section, key + ".cycleEnabled", gradient.cycleEnabled);
        writeTitle(iniFile, section, key + ".title", gradient.title);
        if (storedAsRange) {
            // Only the palette indexes of the first and last slots are stored; setRange rebuilds
            // the key slots between them on load.
            iniFile.writeInteger(section, key + ".rangeStart", gradient.getFirstSlot()->paletteIndex);
            iniFile.writeInteger(section, key + ".rangeEnd", gradient.getLastSlot()->paletteIndex);
        } else {
            iniFile.writeInteger(section, key + ".size", gradient.getLength());
            for (int32_t j = 0; j < gradient.getLength(); ++j) {
                const TGradientSlot& slot = *gradient.getSlot(j);
                const std::string slotKey = key + ".slot_" + std::to_string(j);
                iniFile.writeInteger(section, slotKey + ".paletteIndex", slot.paletteIndex);
                iniFile.writeBool(section, slotKey + ".keyIndex", slot.isKeyIndex);
            }
        }
    }
}

void TGradientCollection::load(const TCustomIniFile& iniFile, const std::string& section) {
    // Starts empty, so a missing or non-positive stored count leaves no gradients.
    clear();
    const std::string prefix = keyPrefix();
    const int32_t storedCount = iniFile.readInteger(section, prefix + "gradient.count", 0);
    if (storedCount <= 0) return;
    // Stored gradients past the limit are not read.
    const int32_t count = std::min(storedCount, kMaxStoredGradients);
    for (int32_t i = 0; i < count; ++i) {
        const std::string key = prefix + "gradient_" + std::to_string(i);
        const int32_t storedSize = iniFile.readInteger(section, key + ".size", 0);
        TGradient* gradient = addGradient();
        // The defaults match the member defaults of a new gradient.
        gradient->speed = iniFile.readInteger(section, key + ".speed", 25);
        gradient->multiShadeEnabled = iniFile.readBool(section, key + ".multiShadeEnabled", false);
        gradient->cycleEnabled = iniFile.readBool(section, key + ".cycleEnabled", false);
        gradient->title = iniFile.readString(section, key + ".title", "");
        if (iniFile.readBool(section, key + ".isRange", false)) {
            // Each end is taken as a byte.
            const int32_t rangeStart = iniFile.readInteger(section, key + ".rangeStart", 0) & 0xFF;
            const int32_t rangeEnd = iniFile.readInteger(section, key + ".rangeEnd", 0) & 0xFF;
            gradient->setRange(rangeStart, rangeEnd);
        } else {
            // A negative size gives no slots, one above 256 gives 256.
            const int32_t size = std::clamp(storedSize, 0, kMaxStoredSlots);
            for (int32_t j = 0; j < size; ++j) {
                const std::string slotKey = key + ".slot_" + std::to_string(j);
                TGradientSlot* slot = gradient->addSlot();
                const int32_t paletteIndex = iniFile.readInteger(section, slotKey + ".paletteIndex", -1);
                // A slot names a palette entry or nothing (-1).
                slot->paletteIndex = paletteIndex >= -1 && paletteIndex <= 255 ? paletteIndex : -1;
                slot->isKeyIndex = iniFile.readBool(section, slotKey + ".keyIndex", false);
            }
            // The key flags and indexes read above decide the links and the range flag.
            gradient->relink();
        }
    }
    // An invalid stored position, including the -1 saved for no selection, leaves nothing selected
    // since clear dropped it.
    setGradientIndex(iniFile.readInteger(section, prefix + "gradient.selected", 0));
}

} // namespace qv
