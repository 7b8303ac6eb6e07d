// --sync: the outputs of a run made durable at once at its end, with one flush of each file
// system they were written to, in place of a flush of every file as it is written.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Flushes the file systems that hold `outputs` (paths of files just written), each once. Empty
// when all went well; otherwise one failure text for each file system that could not be flushed.
std::vector<std::string> SyncFileSystemsOf(const std::vector<std::string>& outputs);

// The call that flushes the file system of an open file: syncfs(2). Tests replace it to see how
// often, and for which file systems, the run asks for a flush, or to make it fail; an empty
// function puts syncfs back.
void SetFileSystemSyncForTesting(std::function<int(int fd)> sync);
