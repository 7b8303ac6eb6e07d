// An output file that appears whole or not at all. The data goes to a new temporary file in the
// folder of the target; only when every byte is written, flushed to the disk and the file closed
// does it take the target's name. A failure at any step removes the temporary file, so a failed
// save never leaves a broken file and never destroys the file it would have replaced. (With
// Durability::Later a new output is a file without a name until it is whole, where the file
// system allows it; it then simply gets the target's name.)
//
// A target that exists and is neither a regular file nor a folder (a device such as /dev/null, a
// pipe) cannot be replaced by a rename; such a target is opened and written directly, and only
// the write and close results decide success.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

// When the data of a committed output reaches the disk.
enum class Durability {
    // Before the output takes its name: a crash right after Commit loses nothing (the viewer's
    // "Save...").
    OnDisk,
    // Whenever the system writes it back. The output still appears whole or not at all to every
    // reader; a caller that writes many files makes them durable at once at the end (syncfs).
    Later,
};

class AtomicFile {
  public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    // An output that was not committed is abandoned: its temporary file is removed.
    ~AtomicFile();

    // Creates the temporary file beside `target`. False, with error() set, when it cannot be made:
    // the folder does not exist or cannot be written, the target is a folder, or the target exists
    // and may not be written.
    bool Create(const char* target, Durability durability = Durability::OnDisk);

    // Writes `size` bytes; false (and the output is spoilt: Commit will fail) when not all of them
    // were written.
    bool Write(const void* data, std::size_t size);

    // Flushes, syncs (for Durability::OnDisk) and closes the temporary file, then renames it over
    // the target. False, with
    // the temporary file removed and the target as it was, when any of that fails or an earlier
    // write failed.
    bool Commit();

    // Closes and removes the temporary file; the target is untouched. Safe to call at any time.
    void Abandon();

    bool IsOpen() const { return stream_ != nullptr; }
    // The errno of the first failure (0 when there was none).
    int error() const { return error_; }
    // The path of the file being written (the temporary file, or the target when written
    // directly). Empty before Create, and for an output that has no name until Commit.
    const std::string& workingPath() const { return workingPath_; }

  private:
    void Fail(int error);
    // Gives the temporary file the target's name; false, with errno set, when it cannot.
    bool Replace();
    // Commit of an output made without a name: it gets the target's name.
    bool CommitUnnamed();

    static constexpr std::size_t kBufferBytes = 64 * 1024;
    std::unique_ptr<char[]> buffer_;  // the stream's buffer; outlives the stream
    std::FILE* stream_ = nullptr;
    std::string target_;
    std::string workingPath_;
    bool direct_ = false;
    Durability durability_ = Durability::OnDisk;
    bool replacing_ = false;  // the target existed when the output was created
    bool unnamed_ = false;    // made without a name (O_TMPFILE); named by Commit
    bool spoilt_ = false;
    int error_ = 0;
};

// Ends every output of the process that is not committed yet, for a process that is about to end
// on a signal: their temporary files are removed, and from now on no output is created or
// committed. Returns how many outputs were committed before. Safe to call from any thread while
// others write; meant to be called once.
std::size_t AbandonAllOutputs();

// Faults that tests can make the next outputs suffer, at the step named. The setting is
// process-wide and stays until it is set back to None.
enum class AtomicFileFault { None, Write, Sync, Close, Rename };
void SetAtomicFileFaultForTesting(AtomicFileFault fault);
