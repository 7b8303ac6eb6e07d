/*
 * Lists the .til files below a folder, depth first. ReadFolder turns one folder into its device,
 * inode and entries, counting a link to a folder as a folder. FindTilFiles keeps a stack of
 * folders still to search and reads each through the given reader, or ReadFolder when none is
 * given. It skips any folder whose device and inode it has already searched, and takes each
 * folder's matching files in natural name order before going into its subfolders.
 */
#include "cli/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "til/folder_files.h"

FolderContents ReadFolder(const std::string& folder) {
    FolderContents contents;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        contents.error = errno;
        return contents;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        contents.error = errno;
        close(fd);
        return contents;
    }
    contents.device = info.st_dev;
    contents.inode = info.st_ino;
    // On success the descriptor belongs to the DIR stream and closedir closes it; only the two
    // failure paths close it themselves.
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        contents.error = errno;
        close(fd);
        return contents;
    }
    for (;;) {
        // readdir returns null both at the end and on an error, and clearing errno first is how
        // the two are told apart. On an error the entries read so far are kept along with the
        // error.
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) contents.error = errno;
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        FolderEntry found{name, FolderEntry::Kind::Other};
        if (entry->d_type == DT_DIR) {
            found.kind = FolderEntry::Kind::Folder;
        } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // Only a link (or a file system that does not say) needs a look at what it names.
            struct stat target {};
            // Flags 0 follow the link, so a link to a folder counts as one; a dangling link or a
            // failed stat leaves the entry Other.
            if (fstatat(dirfd(dir), name.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode)) {
                found.kind = FolderEntry::Kind::Folder;
            }
        }
        contents.entries.push_back(std::move(found));
    }
    closedir(dir);
    return contents;
}

FolderTree FindTilFiles(const std::string& top, const FolderReader& given) {
    const FolderReader read = given ? given : FolderReader(ReadFolder);
    FolderTree tree;
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    // Folders still to search, the next one last; each with its place below the top folder.
    std::vector<std::pair<std::string, std::string>> pending{{top, ""}};
    while (!pending.empty()) {
        auto [folder, relative] = std::move(pending.back());
        pending.pop_back();
        FolderContents contents = read(folder);
        if (contents.error != 0) {
            tree.failures.push_back({folder, std::strerror(contents.error)});
            continue;
        }
        // The check comes after the read, so a folder reached a second time is read again but adds
        // nothing, which ends a loop of links.
        if (!seen.emplace(contents.device, contents.inode).second) continue;
        std::sort(contents.entries.begin(), contents.entries.end(),
                  [](const FolderEntry& a, const FolderEntry& b) {
                      return NaturalLess(a.name, b.name);
                  });
        std::vector<std::pair<std::string, std::string>> below;
        for (const FolderEntry& entry : contents.entries) {
            if (entry.kind == FolderEntry::Kind::Folder) {
                below.emplace_back(InFolder(folder, entry.name), InFolder(relative, entry.name));
            } else if (IsTilFileName(entry.name)) {
                tree.files.push_back({InFolder(folder, entry.name), relative});
            }
        }
        // The files of a folder come before those of the folders in it.
        pending.insert(pending.end(), below.rbegin(), below.rend());
    }
    return tree;
}
