// --sync: the outputs of a run made durable at once at its end, with one flush of each file
// system they were written to, in place of a flush of every file as it is written.
#pragma once

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

// The call that flushes the file system of an open file; returns 0, or -1 with errno set.
using FileSystemSync = std::function<int(int fd)>;

// Flushes the file systems that hold `outputs` (paths of files just written), each once, with
// `sync` (syncfs(2) unless the caller gives another). Empty when all went well; otherwise one
// failure text for each file system that could not be flushed.
std::vector<std::string> SyncFileSystemsOf(const std::vector<std::string>& outputs,
                                           const FileSystemSync& sync = syncfs);
