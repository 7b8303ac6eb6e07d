// Standard input and standard output as the one input and the one output of a conversion. The
// converters read and write files by their names (a decoder seeks, an output takes its name only
// once it is whole), so standard input is first copied into a file of a private scratch folder,
// and an output for standard output is made there whole before its bytes are copied out: a
// failed conversion writes nothing to standard output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "til/caps.h"

// How standard input and output are named in messages.
inline constexpr char kStandardInputName[] = "standard input";
inline constexpr char kStandardOutputName[] = "standard output";

// A folder of its own below $TMPDIR (or /tmp), removed with what it holds when this goes (and, on
// Ctrl-C, by the signal thread).
class ScratchFolder {
  public:
    ScratchFolder() = default;
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    // Makes the folder; false, with `error` set, when it cannot be made.
    bool Make(std::string* error);
    std::string Path(const std::string& name) const;

  private:
    std::string path_;
};

// Copies what `fd` holds, to its end, into a new file at `path`. Empty on success, else why not
// (the stream holds more than `cap` bytes, a read or write failed).
std::string SpoolStream(int fd, const std::string& path, std::uint64_t cap);

// Writes the bytes of the file at `path` to `out`. Empty on success, else why not.
std::string CopyFileTo(const std::string& path, std::FILE* out);
