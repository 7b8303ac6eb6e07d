/*
 * Collects the distinct folders of the outputs, opens each, and flushes its file system through
 * `sync` only the first time that device is met. A folder that cannot be opened or examined, or a
 * flush that fails, adds a text with the system's reason; the other folders still run.
 */
#include "cli/batch_sync.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "til/folder_files.h"

std::vector<std::string> SyncFileSystemsOf(const std::vector<std::string>& outputs,
                                           const FileSystemSync& sync) {
    std::vector<std::string> failures;
    std::set<std::string> folders;
    for (const std::string& output : outputs) folders.insert(OpenableFolderOf(output));
    std::set<dev_t> flushed;
    for (const std::string& folder : folders) {
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || fstat(fd, &info) != 0) {
            failures.push_back("cannot flush the outputs in " + folder +
                               " to the disk: " + std::strerror(errno));
            if (fd >= 0) close(fd);
            continue;
        }
        // st_dev names the file system: a second folder on the same device fails the insert, and
        // the short-circuit skips its sync.
        if (flushed.insert(info.st_dev).second && sync(fd) != 0) {
            failures.push_back("cannot flush the outputs in " + folder +
                               " to the disk: " + std::strerror(errno));
        }
        close(fd);
    }
    return failures;
}
