/*
 * Makes and removes a temporary folder for each test, and reads files and folder listings for
 * assertions. Creating the folder and writing a file throw on failure; the read helpers report
 * failure with an empty result.
 */
#include "support/temp_dir.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "support/til_file_builder.h"

TempDir::TempDir() {
    // mkdtemp fills in the trailing XXXXXX of the buffer in place, so the pattern string itself
    // becomes the folder's path.
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvex-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload is used so that a failed removal never throws out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Path(const std::string& name) const {
    return (std::filesystem::path(path_) / name).string();
}

std::string TempDir::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::string full = Path(name);
    if (!WriteFileBytes(full, bytes)) throw std::runtime_error("cannot write " + full);
    return full;
}

std::set<std::string> TempDir::Entries() const { return FolderEntries(path_); }

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened reads the same as an empty one.
    if (file == nullptr) return bytes;
    unsigned char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    std::fclose(file);
    return bytes;
}

std::set<std::string> FolderEntries(const std::string& path) {
    std::set<std::string> names;
    std::error_code error;
    // With the error_code overload, an unreadable folder gives an end iterator, so the loop is
    // skipped and the set is empty.
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

bool PathExists(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a dangling link still counts as existing.
    return lstat(path.c_str(), &info) == 0;
}
