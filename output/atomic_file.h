// An output file that appears whole or not at all. The data goes to a new temporary file in the
// folder of the target; only when every byte is written, flushed to the disk and the file closed
// does it take the target's name. A failure at any step removes the temporary file, so a failed
// save never leaves a broken file and never destroys the file it would have replaced. (With
// Durability::Later a new output is a file without a name until it is whole, where the file
// system allows it; it then simply gets the target's name.) The temporary file is made, named and
// removed through the folder it lies in, so a target whose path is close to the longest path the
// system takes can still be replaced.
//
// A target that exists and is neither a regular file nor a folder (a device such as /dev/null, a
// pipe) cannot be replaced by a rename; such a target is opened and written directly, and only
// the write and close results decide success. Opening it never waits: a pipe that nobody reads is
// refused at once (Reason() says so) instead of blocking until a reader comes.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "til/status.h"

// When the data of a committed output reaches the disk.
enum class Durability {
    // Before the output takes its name: a crash right after Commit loses nothing (the viewer's
    // "Save...").
    OnDisk,
    // Whenever the system writes it back. The output still appears whole or not at all to every
    // reader; a caller that writes many files makes them durable at once at the end (syncfs).
    Later,
};

// What becomes of a target that exists as a regular file.
enum class ExistingTarget {
    // A new file takes the target's name; the old file is gone once the new one is whole.
    Replace,
    // The data goes into that very file, which stays the same file: whoever holds it open reads
    // the new content. A thumbnail service makes the output file itself, runs the thumbnailer and
    // reads the picture through the descriptor it kept, so a file renamed over it is never seen.
    // The data is kept in memory until Commit, which writes it in one go and only then cuts the
    // file to its length; a failure on the way puts the old bytes back, so the file holds what it
    // held before. (A file that does not exist yet is made whole or not at all, as with Replace.)
    WriteInto,
};

// The steps at which an output hands its data to the system: the writes, the sync, the close, and
// Rename, the step that puts the data under the target's name (or, for ExistingTarget::WriteInto,
// into the target).
enum class OutputStep { Write, Sync, Close, Rename };

// A refusal of the system beyond what its calls report, at a step of one output: 0 to go on, or the
// error number the step fails with. An output made without one (every output of the programs)
// goes by the calls' own results alone; one that is given one at construction asks it at each
// step, so that a step can be made to fail as a full disk or a failing device would.
class OutputRefusals {
  public:
    virtual ~OutputRefusals() = default;
    virtual int At(OutputStep step) const = 0;
};

// How a writer makes its output. Converts from a Durability, so a caller that only cares when
// the data reaches the disk says just that.
struct OutputOptions {
    OutputOptions() = default;
    // NOLINTNEXTLINE(google-explicit-constructor): a Durability is a complete set of options.
    OutputOptions(Durability d) : durability(d) {}
    Durability durability = Durability::OnDisk;
    ExistingTarget existing = ExistingTarget::Replace;
    // Handed to the output the writer makes (see OutputRefusals); none for every real output.
    const OutputRefusals* refusals = nullptr;
};

class AtomicFile {
  public:
    AtomicFile() = default;
    // An output that asks `refusals` (which outlives it) at each step; see OutputRefusals.
    explicit AtomicFile(const OutputRefusals* refusals) : refusals_(refusals) {}
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    // An output that was not committed is abandoned: its temporary file is removed.
    ~AtomicFile();

    // Creates the temporary file beside `target`. A failure (CannotCreate, with the system's
    // error number and Reason() as its reason; error() set) when it cannot be made: the folder
    // does not exist or cannot be written, the target is a folder, or the target exists and may
    // not be written.
    Status Create(const char* target, Durability durability = Durability::OnDisk,
                  ExistingTarget existing = ExistingTarget::Replace) {
        return Outcome(CreateFile(target, durability, existing), StatusCode::CannotCreate);
    }

    // Writes `size` bytes; false (and the output is spoilt: Commit will fail) when not all of them
    // were written.
    bool Write(const void* data, std::size_t size);

    // Flushes, syncs (for Durability::OnDisk) and closes the temporary file, then renames it over
    // the target. A failure (WriteFailed, with the system's error number and Reason() as its
    // reason), with the temporary file removed and the target as it was, when any of that fails
    // or an earlier write failed. (With ExistingTarget::WriteInto and an existing target: writes
    // the data into the target instead; see there.)
    Status Commit() { return Outcome(CommitFile(), StatusCode::WriteFailed); }

    // Closes and removes the temporary file; the target is untouched. Safe to call at any time.
    void Abandon();

    bool IsOpen() const { return stream_ != nullptr || into_ >= 0; }
    // The errno of the first failure (0 when there was none).
    int error() const { return error_; }
    // The first failure in words: the system's text for error(), or what it means here ("a pipe
    // that nobody reads" for the ENXIO of such a target).
    std::string Reason() const;
    // The path of the file being written (the temporary file, or the target when written
    // directly). Empty before Create, and for an output that has no name until Commit.
    const std::string& workingPath() const { return workingPath_; }

  private:
    bool CreateFile(const char* target, Durability durability, ExistingTarget existing);
    bool CommitFile();
    // Ok, or the first failure as a status of `code`.
    Status Outcome(bool done, StatusCode code) const {
        if (done) return Status::Ok();
        return Status::SystemFailure(Reason(), error_ != 0 ? error_ : EIO, code);
    }
    void Fail(int error);
    // The error number the step fails with beyond the calls' own results; 0 to go on.
    int Refused(OutputStep step) const { return refusals_ != nullptr ? refusals_->At(step) : 0; }
    // Whether the data may take the target's place now (asked under the registry's lock): not
    // once the process is ending, nor when the step is refused. Sets the error when not.
    bool MayTakeItsPlace(bool processEnding);
    // Gives the temporary file the target's name; false, with errno set, when it cannot.
    bool Replace();
    // Commit of an output made without a name: it gets the target's name.
    bool CommitUnnamed();
    // Gives the unnamed file `self` (its /proc/self/fd path) the target's name; false, with the
    // error set, when it cannot.
    bool LinkUnnamed(const std::string& self);
    // Commit of ExistingTarget::WriteInto over an existing file.
    bool CommitInto();
    // Puts the data into the target; false, with errno set and the old bytes put back, when it
    // cannot.
    bool WriteIntoTarget();
    void CloseFolder();

    static constexpr std::size_t kBufferBytes = 64 * 1024;
    std::unique_ptr<char[]> buffer_;  // the stream's buffer; outlives the stream
    std::FILE* stream_ = nullptr;
    const OutputRefusals* refusals_ = nullptr;
    std::string target_;
    std::string workingPath_;
    // The target's folder, through which the temporary file is reached: an open descriptor, or
    // AT_FDCWD with every name below a path from the working folder (folderPrefix_ + name).
    int folder_ = -1;
    std::string folderPrefix_;
    std::string baseName_;                // the target's own name, without its folder
    std::string workingName_;             // the temporary file's name through folder_
    std::string targetName_;              // the target's name through folder_
    int into_ = -1;                       // ExistingTarget::WriteInto: the target, open for writing
    std::vector<unsigned char> pending_;  // ExistingTarget::WriteInto: the data, until Commit
    bool direct_ = false;
    Durability durability_ = Durability::OnDisk;
    bool replacing_ = false;  // the target existed when the output was created
    bool unnamed_ = false;    // made without a name (O_TMPFILE); named by Commit
    bool spoilt_ = false;
    bool pipeWithoutReader_ = false;
    int error_ = 0;
};

// Ends every output of the process that is not committed yet, for a process that is about to end
// on a signal: their temporary files are removed, and from now on no output is created or
// committed. Returns how many outputs were committed before. Safe to call from any thread while
// others write; meant to be called once.
std::size_t AbandonAllOutputs();
