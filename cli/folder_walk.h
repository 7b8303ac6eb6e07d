// The .til files in a tree of folders, for --recursive: every file whose name ends in ".til" in
// any case (IsTilFileName), at any depth, with the folder it lies in below the top one (so that an output folder
// can make the same tree again). Links to folders are followed, but a folder reached a second
// time (a link back up the tree, or two links to one folder) is not searched again, so a loop of
// links ends. A folder that cannot be read is a failure of its own; the rest is still searched.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One entry of a folder, as the walk needs it.
struct FolderEntry {
    enum class Kind { Folder, Other };
    std::string name;
    Kind kind = Kind::Other;  // links are followed: a link to a folder is a folder
};

// What reading one folder gives: which folder it is (device and inode, to know it again), and its
// entries; or, when it cannot be read, the errno.
struct FolderContents {
    int error = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::vector<FolderEntry> entries;
};

using FolderReader = std::function<FolderContents(const std::string& folder)>;

// Reads a folder from the file system.
FolderContents ReadFolder(const std::string& folder);

struct FoundFile {
    std::string path;      // the top folder as given, joined with the file's place below it
    std::string relative;  // the folder the file lies in, relative to the top one ("" at the top)
};

struct FolderFailure {
    std::string folder;
    std::string reason;
};

struct FolderTree {
    std::vector<FoundFile> files;  // in the order of their names, folder by folder, depth first
    std::vector<FolderFailure> failures;
};

// The .til files below `top`, each folder's in the viewer's natural, case-blind order (the order
// its folder keys step in). `read` reads one folder; when empty, ReadFolder.
FolderTree FindTilFiles(const std::string& top, const FolderReader& read = {});
