// Files for tests: temporary folders that clean up after themselves, and whole-file reads.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // The full path of `name` inside the folder.
    std::string Path(const std::string& name) const;
    // Writes `bytes` as `name` inside the folder and returns its full path.
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    // The names in the folder, hidden ones included, to show what was (or was not) left behind.
    std::set<std::string> Entries() const;

  private:
    std::string path_;
};

// The whole content of a file (empty when it cannot be read).
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);

// The names in the folder at `path`, hidden ones included (none when it cannot be read).
std::set<std::string> FolderEntries(const std::string& path);

// Whether anything (a dangling link too) stands at `path`.
bool PathExists(const std::string& path);
