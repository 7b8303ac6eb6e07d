#include "cli/options.h"

#include <charconv>
#include <string_view>

#include "til/decoders.h"

namespace {

enum class Option { Output, Format, Align, Palette, Info, Jobs, Quiet, Help, Version };

struct OptionName {
    Option option;
    char shortName;  // '\0': long form only
    const char* longName;
    bool takesValue;
};

constexpr OptionName kOptions[] = {
    {Option::Output, 'o', "output", true},     {Option::Format, 'f', "format", true},
    {Option::Align, 'a', "align", true},       {Option::Palette, 'p', "palette", true},
    {Option::Info, 'i', "info", false},        {Option::Jobs, 'j', "jobs", true},
    {Option::Quiet, 'q', "quiet", false},      {Option::Help, 'h', "help", false},
    {Option::Version, '\0', "version", false},
};

const OptionName* FindShort(char name) {
    for (const OptionName& o : kOptions) {
        if (o.shortName != '\0' && o.shortName == name) return &o;
    }
    return nullptr;
}

const OptionName* FindLong(std::string_view name) {
    for (const OptionName& o : kOptions) {
        if (name == o.longName) return &o;
    }
    return nullptr;
}

std::string Spelled(const OptionName& o) {
    std::string text = std::string("--") + o.longName;
    if (o.shortName != '\0') text = std::string("-") + o.shortName + ", " + text;
    return text;
}

// Applies one option. Returns an error text, empty when the option is fine.
std::string Apply(const OptionName& o, const std::string& value, ParsedCommandLine& parsed) {
    Options& options = parsed.options;
    switch (o.option) {
        case Option::Output:
            if (value.empty()) return "the output folder of " + Spelled(o) + " is empty";
            options.outputDir = value;
            return {};
        case Option::Format:
            if (value == "tga") {
                options.format = OutputFormat::Tga;
            } else if (value == "png") {
                options.format = OutputFormat::Png;
            } else {
                return "unknown format '" + value + "' (tga or png)";
            }
            return {};
        case Option::Align:
            if (value == "left" || value == "0") {
                options.alignMode = kAlignLeft;
            } else if (value == "offset" || value == "1") {
                options.alignMode = kAlignOffset;
            } else if (value == "right" || value == "2") {
                options.alignMode = kAlignRight;
            } else {
                return "unknown alignment '" + value + "' (left, offset or right)";
            }
            return {};
        case Option::Palette:
            if (value.empty()) return "the palette file of " + Spelled(o) + " is empty";
            options.palette = value;
            return {};
        case Option::Jobs: {
            int jobs = 0;
            const char* end = value.data() + value.size();
            auto [stop, error] = std::from_chars(value.data(), end, jobs);
            if (value.empty() || error != std::errc() || stop != end || jobs < 1 ||
                jobs > kMaxJobs) {
                return "the number of jobs must be a whole number from 1 to " +
                       std::to_string(kMaxJobs) + ", not '" + value + "'";
            }
            options.jobs = jobs;
            return {};
        }
        case Option::Info:
            options.info = true;
            return {};
        case Option::Quiet:
            options.quiet = true;
            return {};
        case Option::Help:
            parsed.action = ParsedCommandLine::Action::Help;
            return {};
        case Option::Version:
            parsed.action = ParsedCommandLine::Action::Version;
            return {};
    }
    return {};
}

ParsedCommandLine Misuse(std::string error) {
    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::Misuse;
    parsed.error = std::move(error);
    return parsed;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            parsed.options.files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }

        if (argument[1] == '-') {
            const std::string_view body = std::string_view(argument).substr(2);
            const std::size_t equals = body.find('=');
            const std::string_view name = body.substr(0, equals);
            const OptionName* o = FindLong(name);
            if (o == nullptr) return Misuse("unknown option '--" + std::string(name) + "'");
            std::string value;
            if (equals != std::string_view::npos) {
                if (!o->takesValue)
                    return Misuse("option --" + std::string(name) + " takes no value");
                value = std::string(body.substr(equals + 1));
            } else if (o->takesValue) {
                if (i + 1 == arguments.size()) {
                    return Misuse("option --" + std::string(name) + " needs a value");
                }
                value = arguments[++i];
            }
            if (std::string error = Apply(*o, value, parsed); !error.empty()) {
                return Misuse(error);
            }
        } else {
            // A bundle of short options; one that takes a value ends the bundle.
            for (std::size_t k = 1; k < argument.size(); ++k) {
                const OptionName* o = FindShort(argument[k]);
                if (o == nullptr) {
                    return Misuse("unknown option '-" + std::string(1, argument[k]) + "'");
                }
                std::string value;
                if (o->takesValue) {
                    if (k + 1 < argument.size()) {
                        value = argument.substr(k + 1);
                    } else if (i + 1 < arguments.size()) {
                        value = arguments[++i];
                    } else {
                        return Misuse("option -" + std::string(1, o->shortName) + " needs a value");
                    }
                    k = argument.size();
                }
                if (std::string error = Apply(*o, value, parsed); !error.empty()) {
                    return Misuse(error);
                }
            }
        }
        if (parsed.action != ParsedCommandLine::Action::Run) return parsed;
    }
    if (parsed.options.files.empty()) return Misuse("no input files");
    return parsed;
}

const char* UsageLine() {
    return "usage: tilconv [-o DIR] [-f tga|png] [-a left|offset|right] [-p PALETTE] [-i] [-j N] "
           "[-q] FILE...  (tilconv --help for more)";
}

std::string HelpText() {
    return R"(usage: tilconv [options] FILE...

Converts .til pictures into TGA or PNG files, with exactly the pixels the viewer shows and
saves: a TGA file is byte for byte what the viewer's "Save..." writes.

  -o, --output DIR         write every result into DIR (created when missing);
                           default: beside each input
  -f, --format tga|png     output format; default tga
  -a, --align left|offset|right
                           row alignment of row-record (type 3) files, as the
                           viewer's "<", "x" and ">" buttons; default offset
  -p, --palette FILE       palette file used for every paletted file, as the viewer's
                           "Set pall..." before "Save...": type 3 files are drawn with
                           it, type 1 files with 8-bit indices are written through it;
                           16-bit files ignore it
  -i, --info               print each file's report (the file half of the viewer's
                           "Info...") instead of converting
  -j, --jobs N             files converted at once (1 to 256); default: the number of cores
  -q, --quiet              no progress line
  -h, --help               this text
      --version            the version

Output names: the input's name with its last extension replaced (knight.til gives
knight.tga, abcd gives abcd.tga). An existing output is replaced only when the new one is
complete; a failed file leaves nothing behind. Two inputs that would write the same output
file: the first one on the command line is converted, the later ones fail. An input is
never overwritten by an output.

Type 3 files whose palette lies outside them look for their numbered palette file
("N.spl") beside the .til file; with --palette they need none.

A picture of width or height 0 gives a TGA file holding the 18-byte header alone; as PNG
it fails ("empty picture"), since PNG has no empty picture. A picture of more than 2^28
pixels fails, as in the viewer.

Exit status: 0 when every file converted, 1 when at least one failed (each failure is
one line on standard error; the other files are still converted), 2 for a bad command
line or a palette file that cannot be opened.
)";
}

std::string VersionText() { return "tilconv (Quorvex til viewer) 1.0.0\n"; }
