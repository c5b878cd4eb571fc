#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TProject;

// One project file of a group of tile-map projects that share one library:
// its full path and the uid of the open project (empty until known).
struct TConnectedMapProjectEntry {
    std::string projectFilename;
    std::string projectId;

    // Both ids and both file names equal (case-sensitive); false for null.
    bool equals(const TConnectedMapProjectEntry* other) const;
};

// The project files of a group, the host project's own file included. No two
// entries share an id or a file name; a list of one entry means "not
// connected". Every open member keeps the same entries.
class TConnectedMapProjects {
public:
    TConnectedMapProjects() = default;
    TConnectedMapProjects(const TConnectedMapProjects&) = delete;
    TConnectedMapProjects& operator=(const TConnectedMapProjects&) = delete;

    void setHostProject(TProject* project) { FHostProject = project; }
    TProject* getHostProject() const { return FHostProject; }

    const std::vector<std::unique_ptr<TConnectedMapProjectEntry>>& projects() const { return FProjects; }
    int32_t getCount() const { return int32_t(FProjects.size()); }
    TConnectedMapProjectEntry& getEntry(int32_t index) const { return *FProjects.at(size_t(index)); }

    void clear() { FProjects.clear(); }
    // More than one entry.
    bool isUsed() const { return FProjects.size() > 1; }
    // The first entry whose id equals a non-empty projectId or whose file
    // name equals a non-empty fileName; -1 when none.
    int32_t indexOf(const std::string& projectId, const std::string& fileName) const;
    // Appends an entry unless indexOf finds one.
    void add(const std::string& projectId, const std::string& fileName);
    // Nothing for an index outside the list.
    void remove(int32_t index);
    void move(int32_t fromIndex, int32_t toIndex);
    // Whether both lists held equal entries in the same order; this list
    // then holds copies of the other's entries either way.
    bool apply(const TConnectedMapProjects& other);
    // The open members (found by uid; the host also by its own file name
    // while its entry has no uid yet), in list order.
    std::vector<TProject*> getProjects() const;
    void setProjectId(const std::string& fileName, const std::string& projectId);
    // Every open member other than the host takes this list.
    void propagate();
    std::vector<std::string> getFileNames(bool omitPath) const;
    // The list of the host alone.
    void reset();

private:
    std::vector<std::unique_ptr<TConnectedMapProjectEntry>> FProjects;
    TProject* FHostProject = nullptr;
};

// What a group needs of the list of open projects: the project manager
// installs itself, tests install their own list.
class IConnectedProjectServices {
public:
    virtual ~IConnectedProjectServices() = default;
    virtual TProject* findByUid(const std::string& uid) const = 0;
    virtual TProject* findByFilename(const std::string& fileName) const = 0;
    // Opens a member file that the host's project file names, without the
    // member's own connected projects. Only project files open, and only
    // those within the host's folder or that the user agrees to open; the
    // file is read as hostile like any project file. Null when it was not
    // opened (refused, unreadable).
    virtual TProject* loadConnectedProject(TProject& host, const std::string& fileName) = 0;
};
// Null: no open-project list, so no member is ever found or opened.
void setConnectedProjectServices(IConnectedProjectServices* services);
IConnectedProjectServices* getConnectedProjectServices();

// Installs the project part answer "are all connected projects loaded" (it
// reports nothing: the callers show their own error).
void registerConnectedMapProjectsPart();

} // namespace qv
