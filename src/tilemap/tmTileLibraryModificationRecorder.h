#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "tilemap/tmTile.h"

namespace qv {

class ITileLibrary;
class TProject;

// The tile indexes whose pixels a step may have changed: the maps are
// re-rendered for them after the step is undone or redone.
using TTouchedTileIndexes = std::set<int32_t>;

// One change of the tile library of a project's tile-map engine, kept so that
// it can be taken back (reverse) and made again any number of times. A record
// keeps copies of the tiles it needs and never hands them to the library.
// A record whose project is no longer open does nothing.
class TTileLibraryModification {
public:
    explicit TTileLibraryModification(TProject* project);
    virtual ~TTileLibraryModification() = default;
    TTileLibraryModification(const TTileLibraryModification&) = delete;
    TTileLibraryModification& operator=(const TTileLibraryModification&) = delete;

    TProject* getProject() const { return FProject; }
    virtual bool isEmpty() const { return false; }
    // Undo with reverse set, redo otherwise.
    void applyModifications(bool reverse);
    virtual void collectTouchedTileIndexes(TTouchedTileIndexes& /*indexes*/) const {}
    // Whether the project is still open.
    bool projectExists() const;

protected:
    // The library the record acts on; null without an engine.
    ITileLibrary* library() const;
    virtual void apply(ITileLibrary& library, bool reverse) = 0;
    // A fresh copy of a kept tile for the library.
    static std::unique_ptr<TTile> freshCopy(const TTile& tile) { return std::make_unique<TTile>(tile); }

private:
    TProject* FProject;
    uint64_t FProjectInstance;
};

// A tile appended at the end of the library.
class TTileAddition : public TTileLibraryModification {
public:
    TTileAddition(TProject* project, const TTile& tile);
    const TTile& getTile() const { return *FTile; }

protected:
    void apply(ITileLibrary& library, bool reverse) override;

private:
    std::unique_ptr<TTile> FTile;
};

// A tile inserted at a position.
class TTileInsertion : public TTileLibraryModification {
public:
    TTileInsertion(TProject* project, const TTile& tile, int32_t position);
    const TTile& getTile() const { return *FTile; }
    int32_t getPosition() const { return FPosition; }

protected:
    void apply(ITileLibrary& library, bool reverse) override;

private:
    std::unique_ptr<TTile> FTile;
    int32_t FPosition;
};

// The tile that stood at a position, removed.
class TTileDeletion : public TTileLibraryModification {
public:
    TTileDeletion(TProject* project, const TTile& tile, int32_t position);
    const TTile& getTile() const { return *FTile; }
    int32_t getPosition() const { return FPosition; }

protected:
    void apply(ITileLibrary& library, bool reverse) override;

private:
    std::unique_ptr<TTile> FTile;
    int32_t FPosition;
};

// A tile moved from one position to another.
class TTileMovement : public TTileLibraryModification {
public:
    TTileMovement(TProject* project, int32_t positionFrom, int32_t positionTo);
    int32_t getPositionFrom() const { return FPositionFrom; }
    int32_t getPositionTo() const { return FPositionTo; }

protected:
    void apply(ITileLibrary& library, bool reverse) override;

private:
    int32_t FPositionFrom;
    int32_t FPositionTo;
};

// The pixels (and code) of the tile at an index, before and after. An index
// that is no longer in the library, or a tile of another size, is left alone.
class TTileModification : public TTileLibraryModification {
public:
    TTileModification(TProject* project, int32_t tileIndex, const TTile& initialTile, const TTile& newTile);
    int32_t getTileIndex() const { return FTileIndex; }
    void collectTouchedTileIndexes(TTouchedTileIndexes& indexes) const override;

protected:
    void apply(ITileLibrary& library, bool reverse) override;

private:
    int32_t FTileIndex;
    std::unique_ptr<TTile> FInitialTile;
    std::unique_ptr<TTile> FNewTile;
};

// The whole library before and after (optimisation, import): full copies.
// Raises std::bad_alloc when the copies cannot be had.
class TOverallModification : public TTileLibraryModification {
public:
    TOverallModification(TProject* project, ITileLibrary& initialLibrary, ITileLibrary& newLibrary);
    ~TOverallModification() override;
    // Every index below the larger of the two tile counts.
    void collectTouchedTileIndexes(TTouchedTileIndexes& indexes) const override;

protected:
    void apply(ITileLibrary& library, bool reverse) override;

private:
    std::unique_ptr<ITileLibrary> FInitialLibrary;
    std::unique_ptr<ITileLibrary> FNewLibrary;
};

// The library changes of one step in the order they were made; whoever makes
// a change appends its record.
class TTileLibraryModificationRecorder {
public:
    std::vector<std::unique_ptr<TTileLibraryModification>>& getModificationEntries() {
        return FModificationEntries;
    }
    const std::vector<std::unique_ptr<TTileLibraryModification>>& getModificationEntries() const {
        return FModificationEntries;
    }
    bool isEmpty() const { return FModificationEntries.empty(); }
    // Every record, the last first when reverse (undo), else the first first.
    void applyModifications(bool reverse);
    void collectTouchedTileIndexes(TTouchedTileIndexes& indexes) const;

private:
    std::vector<std::unique_ptr<TTileLibraryModification>> FModificationEntries;
};

} // namespace qv
