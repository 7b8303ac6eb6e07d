#include "cli/output_paths.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// One spelling for every way of naming the same file: the folders resolved as far as they exist,
// the rest normalised lexically.
std::string Identity(const std::string& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(path), error);
    if (error) absolute = fs::path(path);
    fs::path resolved = fs::weakly_canonical(absolute, error);
    if (error) resolved = absolute.lexically_normal();
    return resolved.string();
}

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
    output += "." + extension;
    const fs::path folder = outputDir ? fs::path(*outputDir) : source.parent_path();
    return folder.empty() ? output.string() : (folder / output).string();
}

std::vector<PlannedOutput> PlanOutputs(const std::vector<std::string>& inputs,
                                       const std::optional<std::string>& outputDir,
                                       const std::string& extension) {
    std::map<std::string, std::size_t> inputIdentities;  // identity -> first index
    for (std::size_t i = 0; i < inputs.size(); ++i) inputIdentities.emplace(Identity(inputs[i]), i);

    std::vector<PlannedOutput> planned(inputs.size());
    std::map<std::string, std::size_t> claimed;  // output identity -> input index
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        PlannedOutput& out = planned[i];
        out.path = OutputPathFor(inputs[i], outputDir, extension);
        const std::string self = Identity(inputs[i]);
        if (auto first = inputIdentities.find(self); first->second != i) {
            out.clash = "given twice (converted as " + inputs[first->second] + ")";
            continue;
        }
        const std::string identity = Identity(out.path);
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
