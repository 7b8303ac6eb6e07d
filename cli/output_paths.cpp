#include "cli/output_paths.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// One spelling for every way of naming the same file: the folders resolved as far as they exist,
// the rest normalised lexically. A batch names the same few folders again and again, so each
// folder is resolved once; only the last component is looked at for each file (a link there is
// followed too).
class Identities {
  public:
    std::string Of(const std::string& path) {
        fs::path absolute(path);
        if (absolute.is_relative()) {
            if (!cwd_) {
                std::error_code error;
                cwd_ = fs::current_path(error);
                if (error) cwd_ = fs::path();
            }
            if (!cwd_->empty()) absolute = *cwd_ / absolute;
        }
        const fs::path name = absolute.filename();
        if (name.empty() || name == "." || name == "..") return Resolved(absolute);
        struct stat info {};
        if (lstat(absolute.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
            return Resolved(absolute);
        }
        return (Folder(absolute.parent_path()) / name).string();
    }

  private:
    static std::string Resolved(const fs::path& absolute) {
        std::error_code error;
        fs::path resolved = fs::weakly_canonical(absolute, error);
        if (error) resolved = absolute.lexically_normal();
        return resolved.string();
    }
    const fs::path& Folder(const fs::path& folder) {
        auto [at, fresh] = folders_.try_emplace(folder.string());
        if (fresh) at->second = Resolved(folder);
        return at->second;
    }

    std::map<std::string, fs::path> folders_;
    std::optional<fs::path> cwd_;  // read once
};

}  // namespace

std::string OutputPathFor(const std::string& input, const std::optional<std::string>& outputDir,
                          const std::string& extension) {
    const fs::path source(input);
    // A name that ends in a slash names a folder; its last component is what gets converted.
    fs::path name = source.filename();
    if (name.empty()) name = source.parent_path().filename();
    fs::path stem = name.stem();
    if (stem.empty()) stem = name;
    fs::path output = stem;
    // An ending that starts with '-' is put after the stem as it stands (knight-palette.png).
    output += extension.rfind('-', 0) == 0 ? extension : "." + extension;
    const fs::path folder = outputDir ? fs::path(*outputDir) : source.parent_path();
    return folder.empty() ? output.string() : (folder / output).string();
}

std::vector<PlannedOutput> PlanOutputs(const std::vector<std::string>& inputs,
                                       const std::optional<std::string>& outputDir,
                                       const std::string& extension) {
    return PlanOutputs(inputs, std::vector<std::optional<std::string>>(inputs.size(), outputDir),
                       extension);
}

std::vector<PlannedOutput> PlanOutputs(const std::vector<std::string>& inputs,
                                       const std::vector<std::optional<std::string>>& outputDirs,
                                       const std::string& extension) {
    Identities identities;
    std::vector<std::string> selves(inputs.size());
    std::map<std::string, std::size_t> inputIdentities;  // identity -> first index
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        selves[i] = identities.Of(inputs[i]);
        inputIdentities.emplace(selves[i], i);
    }

    std::vector<PlannedOutput> planned(inputs.size());
    std::map<std::string, std::size_t> claimed;  // output identity -> input index
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        PlannedOutput& out = planned[i];
        out.path = OutputPathFor(inputs[i], outputDirs[i], extension);
        if (auto first = inputIdentities.find(selves[i]); first->second != i) {
            out.clash = "given twice (converted as " + inputs[first->second] + ")";
            continue;
        }
        const std::string identity = identities.Of(out.path);
        if (auto input = inputIdentities.find(identity); input != inputIdentities.end()) {
            out.clash = "its output " + out.path + " is the input file " + inputs[input->second] +
                        " and would overwrite it";
            continue;
        }
        auto [owner, fresh] = claimed.emplace(identity, i);
        if (!fresh) {
            out.clash =
                "its output " + out.path + " is already the output of " + inputs[owner->second];
        }
    }
    return planned;
}

std::string PrintableText(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return out;
}
