#include "cli/run.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "cli/batch_sync.h"
#include "cli/convert.h"
#include "cli/folder_walk.h"
#include "cli/import_file.h"
#include "cli/info_json.h"
#include "cli/interruption.h"
#include "cli/memory_budget.h"
#include "cli/options.h"
#include "cli/output_paths.h"
#include "cli/palette_file.h"
#include "cli/progress_line.h"
#include "cli/standard_streams.h"
#include "cli/thumbnail.h"
#include "cli/worker_pool.h"
#include "import/picture.h"
#include "til/file_io.h"
#include "til/folder_files.h"

namespace {

int Misuse(std::FILE* err, const std::string& error) {
    std::fprintf(err, "tilconv: %s\n%s\n", PrintableText(error).c_str(), UsageLine());
    return kExitMisuse;
}

int DefaultJobs() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

// The palette file is checked before any file is touched: without it nothing could be converted
// as asked. It is opened as every palette file is (a regular file only, never waiting).
Status PaletteReadable(const std::string& path) {
    std::FILE* file = nullptr;
    Status opened = OpenRegularFile(path.c_str(), &file);
    if (file != nullptr) std::fclose(file);
    return opened;
}

std::string FailureLine(const std::string& input, const std::string& reason) {
    return "tilconv: " + input + ": " + reason;
}

// One file of the run, or a failure found before any file is touched (a folder that cannot be
// read), kept in its place so that the failures come out in the order of the arguments.
struct Job {
    std::string input;
    std::optional<std::string> outputDir;  // none: beside the input
    std::string failure;                   // not empty: nothing to convert
    std::string relative;  // the folder it lies in below the folder argument it was found in
    std::string name;      // how it is named to the user; empty: by `input`

    const std::string& Name() const { return name.empty() ? input : name; }
};

// The files the arguments name: each argument itself, or with --recursive the .til files in
// each one that is a folder. With an output folder, the tree below a folder argument is made
// again under it.
std::vector<Job> JobsOf(const Options& options, const FolderReader& readFolder) {
    std::vector<Job> jobs;
    for (const std::string& argument : options.files) {
        std::error_code error;
        if (!options.recursive || !std::filesystem::is_directory(argument, error)) {
            jobs.push_back({argument, options.outputDir, {}, {}, {}});
            continue;
        }
        FolderTree tree = options.format == OutputFormat::Til
                              ? FindFilesMatching(argument, HasPictureExtension, readFolder)
                              : FindTilFiles(argument, readFolder);
        for (const FolderFailure& failure : tree.failures) {
            jobs.push_back({failure.folder,
                            std::nullopt,
                            "cannot read the folder: " + failure.reason,
                            {},
                            {}});
        }
        for (FoundFile& file : tree.files) {
            std::optional<std::string> folder;
            if (options.outputDir) {
                folder = file.relative.empty() ? *options.outputDir
                                               : InFolder(*options.outputDir, file.relative);
            }
            jobs.push_back({std::move(file.path), std::move(folder), {}, file.relative, {}});
        }
    }
    return jobs;
}

// One picture of -f til, against its original (--like, or found below --like-dir) or as a new
// file of --kind.
FileOutcome ImportJob(const Options& options, const Job& job, ImportRequest request,
                      MemoryBudget& budget, Progress& progress) {
    const std::string& input = job.input;
    const std::string& relative = job.relative;
    request.input = input;
    request.inputName = job.name;
    request.original = options.like;
    if (options.likeDir) {
        request.original = OriginalInFolder(*options.likeDir, relative, input);
        if (!request.original) {
            return FailedOutcome(
                "no original .til file for it in " +
                (relative.empty() ? *options.likeDir : InFolder(*options.likeDir, relative)));
        }
    }
    request.kind = options.kind.value_or(TilKind::Paletted8);
    request.palette = options.palette;
    request.paletteNumber = options.paletteNumber.value_or(0);
    request.alignMode = options.alignMode;
    request.alignGiven = options.alignGiven;
    request.settings.nearest = options.nearest;
    request.settings.alphaThreshold = options.alphaThreshold;
    request.dryRun = options.dryRun;
    request.budget = &budget;
    return ImportFile(request, progress);
}

// Why the output folder could never be made, found without making anything: it, or a folder
// above it, exists as something that is not a folder. Empty when nothing speaks against it; the
// folder itself is made only when the first output is written into it.
std::string OutputFolderRefusal(const std::string& folder) {
    std::filesystem::path at(folder);
    for (bool itself = true; !at.empty(); itself = false) {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(at, error);
        if (std::filesystem::exists(status)) {
            if (std::filesystem::is_directory(status)) return {};
            return itself ? "not a folder" : std::strerror(ENOTDIR);
        }
        if (at == at.parent_path()) break;
        at = at.parent_path();
    }
    return {};
}

// The same file under two names.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace

int RunTilconv(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err,
               bool terminal, const RunSeams& seams) {
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    switch (parsed.action) {
        case ParsedCommandLine::Action::Help:
            std::fputs(HelpText().c_str(), out);
            return kExitOk;
        case ParsedCommandLine::Action::Version:
            std::fputs(VersionText().c_str(), out);
            return kExitOk;
        case ParsedCommandLine::Action::Misuse:
            return Misuse(err, parsed.error);
        case ParsedCommandLine::Action::Run:
            break;
    }
    const Options& options = parsed.options;
    if (options.thumbnail) {
        SetInterruptedThumbnail();
        return RunThumbnail(*options.thumbnail, options.files[0], options.files[1],
                            options.alignMode, err);
    }
    const bool fromStdin = options.files.size() == 1 && options.files[0] == kStandardStream;
    const bool toStdout = options.outputFile ? *options.outputFile == kStandardStream : fromStdin;
    if (fromStdin && isatty(STDIN_FILENO) == 1) {
        return Misuse(err, "standard input is a terminal: pipe a file into it (tilconv - < FILE)");
    }
    if (toStdout && !options.dryRun && isatty(fileno(out)) == 1) {
        return Misuse(err,
                      "standard output is a terminal, and a picture's bytes are not written there: "
                      "redirect it, or give -O FILE");
    }
    // The picture's bytes alone go to standard output; what the user is told goes to standard
    // error then. A reader that goes away makes the copy fail instead of ending the run unseen.
    std::FILE* const reports = toStdout ? err : out;
    if (toStdout) std::signal(SIGPIPE, SIG_IGN);
    std::vector<Job> jobs = JobsOf(options, seams.readFolder);
    const int workers = options.jobs > 0 ? options.jobs : DefaultJobs();
    // Reports are written as fast as files open, and would tear a progress line on the same
    // terminal apart: they run without one.
    const bool progressShown = terminal && !options.quiet && !options.info;
    ProgressLine line(err, progressShown, jobs.size());
    SetInterruptedRun(jobs.size(), progressShown);
    bool anyFailed = false;
    auto nameOf = [&](std::size_t i) { return jobs[i].Name(); };
    auto failed = [&](std::size_t i, const std::string& reason) {
        anyFailed = true;
        std::string text = reason;
        // A folder given without --recursive: say how to convert what is in it.
        if (!options.recursive && reason == kIsAFolder) {
            text += " (-r converts the .til files in it)";
        }
        line.PrintLine(FailureLine(jobs[i].Name(), text));
    };

    // The report without JSON uses no palette.
    if (options.palette && !(options.info && !options.json)) {
        if (Status readable = PaletteReadable(*options.palette); !readable) {
            return Misuse(
                err, "cannot open the palette file " + *options.palette + ": " + readable.reason());
        }
    }
    if (options.info && options.json) {
        MemoryBudget budget(MemoryBudget::DefaultLimit());
        RunOnWorkers(
            jobs.size(), workers, line, nameOf,
            [&](std::size_t i, Progress&) {
                FileOutcome outcome;
                if (!jobs[i].failure.empty()) {
                    outcome.report = InfoJsonFailure(jobs[i].input, jobs[i].failure);
                    return outcome;
                }
                InfoJsonRequest request;
                request.input = jobs[i].input;
                request.alignMode = options.alignMode;
                request.palette = options.palette;
                request.budget = &budget;
                InfoJsonLine json = InfoJson(request);
                outcome.ok = json.opened;
                outcome.report = std::move(json.line);
                return outcome;
            },
            // A file that cannot be read is an object with an "error" field, in its place.
            [&](std::size_t, const FileOutcome& outcome) {
                if (!outcome.ok) anyFailed = true;
                std::fwrite(outcome.report.data(), 1, outcome.report.size(), out);
                std::fflush(out);
            });
        line.Finish();
        if (std::fflush(out) != 0 || std::ferror(out) != 0) {
            std::fprintf(err, "tilconv: cannot write the reports: %s\n", std::strerror(errno));
            return kExitSomeFailed;
        }
        return anyFailed ? kExitSomeFailed : kExitOk;
    }
    if (options.info) {
        RunOnWorkers(
            jobs.size(), workers, line, nameOf,
            [&](std::size_t i, Progress&) {
                if (!jobs[i].failure.empty()) return FailedOutcome(jobs[i].failure);
                return ReportFile(jobs[i].input);
            },
            [&](std::size_t i, const FileOutcome& outcome) {
                if (outcome.ok) {
                    std::fwrite(outcome.report.data(), 1, outcome.report.size(), out);
                    std::fflush(out);
                } else {
                    failed(i, outcome.reason);
                }
            });
        line.Finish();
        // Reports that did not reach their reader (a full disk, a closed pipe) are a failure too.
        if (std::fflush(out) != 0 || std::ferror(out) != 0) {
            std::fprintf(err, "tilconv: cannot write the reports: %s\n", std::strerror(errno));
            return kExitSomeFailed;
        }
        return anyFailed ? kExitSomeFailed : kExitOk;
    }

    // A dry run writes nothing, folders included. An output folder that can never be made stops
    // the run before any file is read; one that can is made when the first output goes into it,
    // so a run whose every file fails leaves none behind.
    if (options.outputDir && !options.dryRun) {
        if (std::string reason = OutputFolderRefusal(*options.outputDir); !reason.empty()) {
            std::fprintf(err, "%s\n",
                         PrintableText("tilconv: cannot create the output folder " +
                                       *options.outputDir + ": " + reason)
                             .c_str());
            return kExitSomeFailed;
        }
    }
    // The output folder and those below it that a recursive run makes again, each made once.
    std::mutex foldersLock;
    std::map<std::string, std::string> madeFolders;  // folder -> why it could not be made
    auto makeFolder = [&](const std::string& folder) {
        const std::lock_guard<std::mutex> hold(foldersLock);
        auto [made, fresh] = madeFolders.try_emplace(folder);
        if (fresh) {
            std::error_code error;
            std::filesystem::create_directories(folder, error);
            if (error) {
                made->second = error.message();
            } else if (!std::filesystem::is_directory(folder, error)) {
                made->second = "not a folder";
            }
        }
        return made->second.empty()
                   ? std::string()
                   : "cannot create the output folder " + folder + ": " + made->second;
    };

    // Standard input is kept in a scratch folder, where an output for standard output is made too.
    ScratchFolder scratch;
    if (fromStdin || toStdout) {
        std::string error;
        if (!scratch.Make(&error)) {
            std::fprintf(err, "%s\n", PrintableText("tilconv: " + error).c_str());
            return kExitSomeFailed;
        }
    }
    if (fromStdin) {
        // Pictures are PNG files by their signature, anything else is read as a TGA file.
        // A palette file to make is told by its content.
        const std::string copy = scratch.Path(options.format == OutputFormat::Til   ? "input.tga"
                                              : options.format == OutputFormat::Spl ? "input"
                                                                                    : "input.til");
        if (std::string error = SpoolStream(STDIN_FILENO, copy, kMaxStandardInputBytes);
            !error.empty()) {
            std::fprintf(err, "tilconv: %s: %s\n", kStandardInputName, error.c_str());
            return kExitSomeFailed;
        }
        jobs[0].input = copy;
        jobs[0].name = kStandardInputName;
    }

    // Every file that is to be converted claims its output; the failures claim nothing.
    std::vector<std::size_t> planned;
    std::vector<std::string> inputs;
    std::vector<std::optional<std::string>> outputDirs;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (!jobs[i].failure.empty()) continue;
        planned.push_back(i);
        inputs.push_back(jobs[i].input);
        outputDirs.push_back(jobs[i].outputDir);
    }
    const std::string ending = OutputEnding(options.format);
    const std::string extension = ending.front() == '.' ? ending.substr(1) : ending;
    std::vector<PlannedOutput> plans = PlanOutputs(inputs, outputDirs, extension);
    // --like-dir: each .til file made keeps its original's name, the extension in its case
    // (Maps/LAND.TIL gives LAND.TIL, not LAND.til).
    if (options.format == OutputFormat::Til && options.likeDir && !options.outputFile) {
        for (std::size_t k = 0; k < planned.size(); ++k) {
            const Job& job = jobs[planned[k]];
            const std::optional<std::string> original =
                OriginalInFolder(*options.likeDir, job.relative, job.input);
            if (!original || !plans[k].clash.empty()) continue;
            std::filesystem::path path(plans[k].path);
            path.replace_extension(std::filesystem::path(*original).extension());
            plans[k].path = path.string();
        }
    }
    // -O: the one output is named; - is standard output, made whole in the scratch folder first.
    if (options.outputFile && !plans.empty() && plans[0].clash.empty()) {
        plans[0].path = toStdout ? scratch.Path("output." + extension) : *options.outputFile;
        if (!toStdout && SameFile(jobs[planned[0]].input, plans[0].path)) {
            plans[0].clash = "its output " + plans[0].path + " is the input file " +
                             jobs[planned[0]].input + " and would overwrite it";
        }
    } else if (toStdout && !plans.empty()) {
        plans[0].path = scratch.Path("output." + extension);
    }
    std::vector<const PlannedOutput*> plan(jobs.size(), nullptr);
    for (std::size_t k = 0; k < planned.size(); ++k) plan[planned[k]] = &plans[k];

    MemoryBudget budget(MemoryBudget::DefaultLimit());
    std::vector<std::string> written;
    bool outputReady = false;  // the output for standard output is whole
    RunOnWorkers(
        jobs.size(), workers, line, nameOf,
        [&](std::size_t i, Progress& progress) {
            if (!jobs[i].failure.empty()) return FailedOutcome(jobs[i].failure);
            if (!plan[i]->clash.empty()) return FailedOutcome(plan[i]->clash);
            // -n: an output that exists already is kept as it is, and named.
            if (options.noClobber && !options.dryRun && !toStdout) {
                std::error_code error;
                if (std::filesystem::exists(
                        std::filesystem::symlink_status(plan[i]->path, error))) {
                    FileOutcome kept;
                    kept.ok = true;
                    kept.report = PrintableText(plan[i]->path) + ": kept (it exists; -n)\n";
                    return kept;
                }
            }
            // The output folder is made once the first picture is ready to be written into it.
            std::function<std::string()> beforeWriting;
            if (jobs[i].outputDir && !options.outputFile) {
                beforeWriting = [&makeFolder, folder = *jobs[i].outputDir] {
                    return makeFolder(folder);
                };
            }
            if (IsPaletteFormat(options.format)) {
                PaletteRequest request;
                request.input = jobs[i].input;
                request.name = fromStdin ? std::string("palette") : NameOf(jobs[i].input);
                request.output = plan[i]->path;
                request.format = options.format;
                request.folder = fromStdin ? "" : FolderOf(jobs[i].input);
                request.palette = options.palette;
                request.like = options.like;
                request.beforeWriting = std::move(beforeWriting);
                return ConvertPalette(request);
            }
            if (options.format == OutputFormat::Til) {
                ImportRequest request;
                request.output = plan[i]->path;
                if (toStdout) request.outputName = kStandardOutputName;
                request.outputIsStream = toStdout;
                request.beforeWriting = std::move(beforeWriting);
                return ImportJob(options, jobs[i], std::move(request), budget, progress);
            }
            ConvertRequest request;
            request.input = jobs[i].input;
            request.output = plan[i]->path;
            request.format = options.format;
            request.alignMode = options.alignMode;
            request.palette = options.palette;
            request.budget = &budget;
            request.png.transparent = options.transparent;
            request.standardInput = fromStdin;
            request.beforeWriting = std::move(beforeWriting);
            return ConvertFile(request, progress);
        },
        [&](std::size_t i, const FileOutcome& outcome) {
            if (outcome.ok) {
                if (!outcome.report.empty()) {
                    std::fwrite(outcome.report.data(), 1, outcome.report.size(), reports);
                    std::fflush(reports);
                }
                if (toStdout) {
                    outputReady = !options.dryRun;
                } else if (options.sync && !options.dryRun) {
                    written.push_back(plan[i]->path);
                }
                return;
            }
            failed(i, outcome.reason);
        });
    line.Finish();
    if (outputReady) {
        if (std::string error = CopyFileTo(plan[planned[0]]->path, out); !error.empty()) {
            anyFailed = true;
            std::fprintf(err, "tilconv: cannot write to %s: %s\n", kStandardOutputName,
                         error.c_str());
        }
    }
    if (options.sync) {
        for (const std::string& failure : SyncFileSystemsOf(written, seams.syncFileSystem)) {
            anyFailed = true;
            std::fprintf(err, "%s\n", PrintableText("tilconv: " + failure).c_str());
        }
    }
    return anyFailed ? kExitSomeFailed : kExitOk;
}
