#include "cli/run.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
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
#include "cli/progress_line.h"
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
};

// The files the arguments name: each argument itself, or with --recursive the .til files in
// each one that is a folder. With an output folder, the tree below a folder argument is made
// again under it.
std::vector<Job> JobsOf(const Options& options, const FolderReader& readFolder) {
    std::vector<Job> jobs;
    for (const std::string& argument : options.files) {
        std::error_code error;
        if (!options.recursive || !std::filesystem::is_directory(argument, error)) {
            jobs.push_back({argument, options.outputDir, {}, {}});
            continue;
        }
        FolderTree tree = options.format == OutputFormat::Til
                              ? FindFilesMatching(argument, HasPictureExtension, readFolder)
                              : FindTilFiles(argument, readFolder);
        for (const FolderFailure& failure : tree.failures) {
            jobs.push_back(
                {failure.folder, std::nullopt, "cannot read the folder: " + failure.reason, {}});
        }
        for (FoundFile& file : tree.files) {
            std::optional<std::string> folder;
            if (options.outputDir) {
                folder = file.relative.empty() ? *options.outputDir
                                               : InFolder(*options.outputDir, file.relative);
            }
            jobs.push_back({std::move(file.path), std::move(folder), {}, file.relative});
        }
    }
    return jobs;
}

// One picture of -f til, against its original (--like, or found below --like-dir) or as a new
// file of --kind.
FileOutcome ImportJob(const Options& options, const std::string& input, const std::string& relative,
                      const std::string& output, MemoryBudget& budget, Progress& progress) {
    ImportRequest request;
    request.input = input;
    request.output = output;
    request.original = options.like;
    if (options.likeDir) {
        request.original = OriginalInFolder(*options.likeDir, relative, input);
        if (!request.original) {
            return FailedOutcome(
                "no original .til file for it in " +
                (relative.empty() ? *options.likeDir : InFolder(*options.likeDir, relative)));
        }
    }
    request.kind = options.kind.value_or("");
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
    std::vector<Job> jobs = JobsOf(options, seams.readFolder);
    const int workers = options.jobs > 0 ? options.jobs : DefaultJobs();
    // Reports are written as fast as files open, and would tear a progress line on the same
    // terminal apart: they run without one.
    const bool progressShown = terminal && !options.quiet && !options.info;
    ProgressLine line(err, progressShown, jobs.size());
    SetInterruptedRun(jobs.size(), progressShown);
    bool anyFailed = false;
    auto nameOf = [&](std::size_t i) { return jobs[i].input; };
    auto failed = [&](std::size_t i, const std::string& reason) {
        anyFailed = true;
        std::string text = reason;
        // A folder given without --recursive: say how to convert what is in it.
        if (!options.recursive && reason == kIsAFolder) {
            text += " (-r converts the .til files in it)";
        }
        line.PrintLine(FailureLine(jobs[i].input, text));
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

    // A dry run writes nothing, folders included.
    if (options.outputDir && !options.dryRun) {
        std::error_code error;
        std::filesystem::create_directories(*options.outputDir, error);
        if (error || !std::filesystem::is_directory(*options.outputDir)) {
            const std::string reason = error ? error.message() : "not a folder";
            std::fprintf(err, "%s\n",
                         PrintableText("tilconv: cannot create the output folder " +
                                       *options.outputDir + ": " + reason)
                             .c_str());
            return kExitSomeFailed;
        }
    }

    // The folders below the output folder that a recursive run makes again, each made once.
    std::map<std::string, std::string> madeFolders;  // folder -> why it could not be made
    for (Job& job : jobs) {
        if (options.dryRun || !job.failure.empty() || !job.outputDir ||
            *job.outputDir == *options.outputDir) {
            continue;
        }
        auto [made, fresh] = madeFolders.try_emplace(*job.outputDir);
        if (fresh) {
            std::error_code error;
            std::filesystem::create_directories(*job.outputDir, error);
            if (error) made->second = error.message();
        }
        if (!made->second.empty()) {
            job.failure = "cannot create the output folder " + *job.outputDir + ": " + made->second;
        }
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
    const std::string extension = options.format == OutputFormat::Png   ? "png"
                                  : options.format == OutputFormat::Til ? "til"
                                                                        : "tga";
    std::vector<PlannedOutput> plans = PlanOutputs(inputs, outputDirs, extension);
    // --like-dir: each .til file made keeps its original's name, the extension in its case
    // (Maps/LAND.TIL gives LAND.TIL, not LAND.til).
    if (options.format == OutputFormat::Til && options.likeDir) {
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
    std::vector<const PlannedOutput*> plan(jobs.size(), nullptr);
    for (std::size_t k = 0; k < planned.size(); ++k) plan[planned[k]] = &plans[k];

    MemoryBudget budget(MemoryBudget::DefaultLimit());
    std::vector<std::string> written;
    RunOnWorkers(
        jobs.size(), workers, line, nameOf,
        [&](std::size_t i, Progress& progress) {
            if (!jobs[i].failure.empty()) return FailedOutcome(jobs[i].failure);
            if (!plan[i]->clash.empty()) return FailedOutcome(plan[i]->clash);
            // -n: an output that exists already is kept as it is, and named.
            if (options.noClobber && !options.dryRun) {
                std::error_code error;
                if (std::filesystem::exists(
                        std::filesystem::symlink_status(plan[i]->path, error))) {
                    FileOutcome kept;
                    kept.ok = true;
                    kept.report = PrintableText(plan[i]->path) + ": kept (it exists; -n)\n";
                    return kept;
                }
            }
            if (options.format == OutputFormat::Til) {
                return ImportJob(options, jobs[i].input, jobs[i].relative, plan[i]->path, budget,
                                 progress);
            }
            ConvertRequest request;
            request.input = jobs[i].input;
            request.output = plan[i]->path;
            request.format = options.format;
            request.alignMode = options.alignMode;
            request.palette = options.palette;
            request.budget = &budget;
            request.png.transparent = options.transparent;
            return ConvertFile(request, progress);
        },
        [&](std::size_t i, const FileOutcome& outcome) {
            if (outcome.ok) {
                if (!outcome.report.empty()) {
                    std::fwrite(outcome.report.data(), 1, outcome.report.size(), out);
                    std::fflush(out);
                }
                if (options.sync && !options.dryRun) written.push_back(plan[i]->path);
                return;
            }
            failed(i, outcome.reason);
        });
    line.Finish();
    if (options.sync) {
        for (const std::string& failure : SyncFileSystemsOf(written, seams.syncFileSystem)) {
            anyFailed = true;
            std::fprintf(err, "%s\n", PrintableText("tilconv: " + failure).c_str());
        }
    }
    return anyFailed ? kExitSomeFailed : kExitOk;
}
