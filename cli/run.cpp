#include "cli/run.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "cli/convert.h"
#include "cli/info_json.h"
#include "cli/memory_budget.h"
#include "cli/options.h"
#include "cli/output_paths.h"
#include "cli/progress_line.h"
#include "cli/thumbnail.h"
#include "cli/worker_pool.h"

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
// as asked.
bool PaletteReadable(const std::string& path, std::string* reason) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        *reason = "is a folder";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *reason = std::strerror(errno);
        return false;
    }
    std::fclose(file);
    return true;
}

std::string FailureLine(const std::string& input, const std::string& reason) {
    return "tilconv: " + input + ": " + reason;
}

}  // namespace

int RunTilconv(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err,
               bool terminal) {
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
    const std::vector<std::string>& files = options.files;
    if (options.thumbnail) {
        return RunThumbnail(*options.thumbnail, files[0], files[1], options.alignMode, err);
    }
    const int jobs = options.jobs > 0 ? options.jobs : DefaultJobs();
    // Reports are written as fast as files open, and would tear a progress line on the same
    // terminal apart: they run without one.
    ProgressLine line(err, terminal && !options.quiet && !options.info, files.size());
    bool anyFailed = false;

    if (options.info && options.json) {
        MemoryBudget budget(MemoryBudget::DefaultLimit());
        RunOnWorkers(
            files.size(), jobs, line, [&](std::size_t i) { return files[i]; },
            [&](std::size_t i, win::ProgressTarget&) {
                InfoJsonRequest request;
                request.input = files[i];
                request.alignMode = options.alignMode;
                request.palette = options.palette;
                request.budget = &budget;
                const InfoJsonLine json = InfoJson(request);
                FileOutcome outcome;
                outcome.ok = json.opened;
                outcome.report = json.line;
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
            files.size(), jobs, line, [&](std::size_t i) { return files[i]; },
            [&](std::size_t i, win::ProgressTarget&) { return ReportFile(files[i]); },
            [&](std::size_t i, const FileOutcome& outcome) {
                if (outcome.ok) {
                    std::fwrite(outcome.report.data(), 1, outcome.report.size(), out);
                    std::fflush(out);
                } else {
                    anyFailed = true;
                    line.PrintLine(FailureLine(files[i], outcome.reason));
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

    if (options.palette) {
        std::string reason;
        if (!PaletteReadable(*options.palette, &reason)) {
            return Misuse(err, "cannot open the palette file " + *options.palette + ": " + reason);
        }
    }
    if (options.outputDir) {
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

    const std::string extension = options.format == OutputFormat::Png ? "png" : "tga";
    const std::vector<PlannedOutput> plan = PlanOutputs(files, options.outputDir, extension);
    MemoryBudget budget(MemoryBudget::DefaultLimit());

    RunOnWorkers(
        files.size(), jobs, line, [&](std::size_t i) { return files[i]; },
        [&](std::size_t i, win::ProgressTarget& progress) {
            if (!plan[i].clash.empty()) {
                FileOutcome refused;
                refused.reason = plan[i].clash;
                return refused;
            }
            ConvertRequest request;
            request.input = files[i];
            request.output = plan[i].path;
            request.format = options.format;
            request.alignMode = options.alignMode;
            request.palette = options.palette;
            request.budget = &budget;
            request.png.transparent = options.transparent;
            return ConvertFile(request, progress);
        },
        [&](std::size_t i, const FileOutcome& outcome) {
            if (outcome.ok) return;
            anyFailed = true;
            line.PrintLine(FailureLine(files[i], outcome.reason));
        });
    line.Finish();
    return anyFailed ? kExitSomeFailed : kExitOk;
}
