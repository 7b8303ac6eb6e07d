// The .til files in a tree of folders, for --recursive: every file whose name ends in ".til" in
// any case, at any depth, with the folder it lies in below the top one (so that an output folder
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

// The .til files below `top`. `read` reads one folder; when empty, ReadFolder or the stand-in
// that tests set.
FolderTree FindTilFiles(const std::string& top, const FolderReader& read = {});

// The same walk for the files whose names `wanted` accepts (the pictures of an import).
FolderTree FindFilesMatching(const std::string& top,
                             const std::function<bool(const std::string& name)>& wanted,
                             const FolderReader& read = {});

// Replaces ReadFolder for the walks of a whole run, so a test can have a folder that cannot be
// read even by a user who may read everything; an empty function puts ReadFolder back.
void SetFolderReaderForTesting(FolderReader read);

// Whether `name` ends in ".til" in any case.
bool HasTilExtension(const std::string& name);
