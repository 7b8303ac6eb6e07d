/*
 * Turns the program's arguments into a ParsedCommandLine. BuildCommandLine declares every option
 * on a CLI11 app, and each option's callback writes straight into Options as soon as the option is
 * parsed. A callback throws Refused for a bad value, or Stop for --help and --version.
 * ParseCommandLine turns each exception into a Misuse result, reporting an unknown option first
 * when one was met, and then checks rules that span several options. HelpText builds the help by
 * walking the options of a scratch app, so the listing and the parser come from one declaration.
 */
#include "cli/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "import/import_picture.h"
#include "til/decoders.h"

namespace {

// A value an option does not accept: the text says why.
struct Refused {
    // Becomes the Misuse error as it stands, unless an unknown option was met earlier on the
    // command line.
    std::string text;
};

// --help or --version was reached; what follows it is not read.
struct Stop {
    // Help or Version. ParseCommandLine returns it in a fresh result, so options read before it
    // are dropped.
    ParsedCommandLine::Action action;
};

// The help column where the descriptions of the options start.
constexpr std::size_t kDescriptionColumn = 27;

// An option that takes one value. `apply` reads the value when the option is met, so the options
// take effect in the order they are given and a later one wins.
CLI::Option* ValueOption(CLI::App& app, const std::string& names, const std::string& valueName,
                         const std::string& description,
                         std::function<void(const std::string&)> apply) {
    // The callback gets every value of this occurrence. Only the last one is passed on, and a
    // missing value becomes an empty string so that apply can refuse it.
    CLI::Option* option = app.add_option(
        names,
        [apply = std::move(apply)](const CLI::results_t& values) {
            // Returning true tells CLI11 the value was accepted. A refusal leaves through the
            // thrown Refused instead.
            apply(values.empty() ? std::string() : values.back());
            return true;
        },
        description);
    // A value is taken as it stands: no "[a,b]" list, no "{}" for nothing.
    option->expected(1)->allow_extra_args(false)->type_name(valueName)->trigger_on_parse();
    // trigger_on_parse runs the callback as soon as the option is met, not after the whole line is
    // parsed.
    return option;
}

// An option without a value; "--quiet=yes" is refused.
CLI::Option* FlagOption(CLI::App& app, const std::string& names, const std::string& description,
                        std::function<void()> apply) {
    // The callback takes no value, so it only records that the flag appeared.
    CLI::Option* option = app.add_flag_callback(names, std::move(apply), description);
    // With overrides disabled, "--quiet=yes" raises a parse error, which ParseCommandLine reports
    // as a flag that takes no value. trigger_on_parse lets -h throw Stop at once.
    option->disable_flag_override()->trigger_on_parse();
    return option;
}

// A whole number from `low` to `high`, or the reason it is not one.
std::int64_t WholeNumber(const std::string& value, const ImportRange& range) {
    // from_chars accepts a leading '-' but not '+' or spaces, and it reports overflow as
    // result_out_of_range. Checking stop against end refuses trailing text such as "12x".
    std::int64_t number = 0;
    const char* end = value.data() + value.size();
    auto [stop, error] = std::from_chars(value.data(), end, number);
    if (value.empty() || error != std::errc() || stop != end || !range.Holds(number)) {
        // Every failure, whether text or out of range, gets the range's own wording, so "300" for
        // a 1 to 255 range reads like "abc".
        throw Refused{range.Refusal(value)};
    }
    return number;
}

// Builds an ImportRange on the spot for bounds that have no named constant, naming the quantity
// for the refusal text.
std::int64_t WholeNumber(const std::string& value, std::int64_t low, std::int64_t high,
                         const std::string& what) {
    // The ImportRange is a temporary that lives only for this call.
    return WholeNumber(value, ImportRange{what.c_str(), low, high});
}

// The palette formats of -f, by name.
std::optional<OutputFormat> PaletteFormatNamed(const std::string& value) {
    // Only these exact lower-case names match. "pal" names the JASC format, and an unknown name
    // gives nullopt so -f can fall through to its refusal.
    if (value == "gpl") return OutputFormat::Gpl;
    if (value == "pal") return OutputFormat::Jasc;
    if (value == "act") return OutputFormat::Act;
    if (value == "swatch") return OutputFormat::Swatch;
    if (value == "spl") return OutputFormat::Spl;
    return std::nullopt;
}

// The options of -f til.
void AddImportOptions(CLI::App& app, Options& options) {
    // Only an empty value is refused here. Whether --like fits the chosen format is checked after
    // parsing by ImportMisuse.
    ValueOption(app, "--like", "ORIGINAL.til",
                "-f til: import every picture against this original file\n(its kind, palette, "
                "unread bytes and unchanged rows);\n-f spl: keep the bytes readers skip of this "
                "palette file",
                [&options](const std::string& value) {
                    if (value.empty()) throw Refused{"the file of --like is empty"};
                    options.like = value;
                });
    // The same check as --like. The rule that only one of --like, --like-dir and --kind is given
    // is applied after parsing.
    ValueOption(app, "--like-dir", "DIR",
                "-f til: each picture's original is the .til file of the\nsame name at the same "
                "place below DIR",
                [&options](const std::string& value) {
                    if (value.empty()) throw Refused{"the folder of --like-dir is empty"};
                    options.likeDir = value;
                });
    // The kind is stored before it is checked. A refused name ends the parse anyway, so the empty
    // value is never used.
    ValueOption(app, "--kind", "KIND",
                "-f til without an original: paletted, rgb565, sprite or\nsprite-spl (see below)",
                [&options](const std::string& value) {
                    options.kind = KindNamed(value);
                    if (!options.kind) {
                        throw Refused{"unknown kind '" + value +
                                      "' (paletted, rgb565, sprite or sprite-spl)"};
                    }
                });
    // Whether this goes with --kind sprite-spl is checked after parsing, since the two options may
    // come in either order.
    ValueOption(app, "--palette-number", "N",
                "--kind sprite-spl: palette number N is stored in the file;\nits palette file is "
                "named N + 1 (0 → 1.spl)",
                [&options](const std::string& value) {
                    options.paletteNumber =
                        static_cast<std::int32_t>(WholeNumber(value, kPaletteNumberRange));
                });
    // Sets a flag only. The nearest-colour search itself happens in the import code.
    FlagOption(app, "--nearest",
               "-f til: a colour that is not in the palette takes the\nnearest entry (squared "
               "RGB distance) instead of failing",
               [&options] { options.nearest = true; });
    // The bounds and their refusal wording come from kAlphaThresholdRange, shared with the import
    // code.
    ValueOption(app, "--alpha-threshold", "N",
                "-f til: alpha N (1 to 255) and above counts as covered,\nbelow N as uncovered",
                [&options](const std::string& value) {
                    options.alphaThreshold =
                        static_cast<int>(WholeNumber(value, kAlphaThresholdRange));
                });
    // A plain flag. ImportMisuse refuses it unless -f til is given.
    FlagOption(app, "--dry-run",
               "-f til: read, map and check every picture, write nothing,\nand say what would "
               "change",
               [&options] { options.dryRun = true; });
}

// Every option of tilconv, with its help text, in the order --help lists them. `parsed` receives
// what the command line asks for.
std::unique_ptr<CLI::App> BuildCommandLine(ParsedCommandLine& parsed) {
    // The app has an empty description and the name tilconv. Usage and help come from UsageLine
    // and HelpText, not from CLI11.
    auto app = std::make_unique<CLI::App>("", "tilconv");
    app->set_help_flag();  // --help is ours, below: its text is written out in full
    // Every callback captures this reference into parsed, so parsed must outlive any parse run
    // through the returned app.
    Options& options = parsed.options;

    // Whether DIR looks like a file name is checked only after parsing, once --info is known.
    ValueOption(*app, "-o,--output", "DIR",
                "write every result into DIR (made when the first result\nis written into it); "
                "default: beside each input",
                [&options](const std::string& value) {
                    if (value.empty()) throw Refused{"the output folder of -o, --output is empty"};
                    options.outputDir = value;
                });
    // Its combinations with other options and inputs are checked after parsing by StreamMisuse.
    ValueOption(*app, "-O,--output-file", "FILE",
                "write the one result to FILE (one input only; - writes it\nto standard output, "
                "and the messages go to standard error)",
                [&options](const std::string& value) {
                    if (value.empty())
                        throw Refused{"the output file of -O, --output-file is empty"};
                    options.outputFile = value;
                });
    // A later -f replaces an earlier one. tga, png and til are tried first, then the palette
    // names.
    ValueOption(*app, "-f,--format", "tga|png|til",
                "output format; default tga; til turns PNG and TGA pictures\nback into .til "
                "files; gpl, pal, act and swatch write the\npalette, spl makes a palette file "
                "(see below)",
                [&options](const std::string& value) {
                    // Names are compared exactly, so "PNG" is refused.
                    if (value == "tga") {
                        options.format = OutputFormat::Tga;
                    } else if (value == "png") {
                        options.format = OutputFormat::Png;
                    } else if (value == "til") {
                        options.format = OutputFormat::Til;
                    } else if (auto palette = PaletteFormatNamed(value)) {
                        options.format = *palette;
                    } else {
                        throw Refused{"unknown format '" + value +
                                      "' (tga, png, til, gpl, pal, act, swatch or spl)"};
                    }
                });
    // Parses the alignment name into a RowAlign.
    ValueOption(*app, "-a,--align", "left|offset|right",
                "row alignment of row-record (type 3) files, as the\nviewer's \"<\", \"x\" and "
                "\">\" buttons; default offset",
                [&options](const std::string& value) {
                    // alignGiven is set before the value is checked. A refused value throws and
                    // ends the parse, so a bad name never counts as given.
                    options.alignGiven = true;
                    const std::optional<RowAlign> align = AlignArgument(value);
                    if (!align) {
                        throw Refused{"unknown alignment '" + value + "' (left, offset or right)"};
                    }
                    options.alignMode = *align;
                });
    // Only an empty name is refused here. Opening the file is left to the run.
    ValueOption(*app, "-p,--palette", "FILE",
                "palette file used for every paletted file, as the viewer's\n\"Set pall...\" "
                "before \"Save...\": type 3 files are drawn with\nit, type 1 files with 8-bit "
                "indices are written through it;\n16-bit files ignore it",
                [&options](const std::string& value) {
                    if (value.empty()) throw Refused{"the palette file of -p, --palette is empty"};
                    options.palette = value;
                });
    // Combining it with --json, --no-clobber, -f til, -O or standard input is checked later.
    FlagOption(*app, "-i,--info",
               "print each file's report (the file half of the viewer's\n\"Info...\") instead of "
               "converting",
               [&options] { options.info = true; });
    // Bounds are 1 and kMaxJobs, so "0" or "-3" are refused with the jobs wording.
    ValueOption(
        *app, "-j,--jobs", "N", "files converted at once (1 to 256); default: the number of cores",
        [&options](const std::string& value) {
            options.jobs = static_cast<int>(WholeNumber(value, 1, kMaxJobs, "the number of jobs"));
        });
    // Combining it with -f spl or -O is refused after parsing.
    FlagOption(*app, "-r,--recursive",
               "convert every file whose name ends in .til (in any case)\nin each FILE that is a "
               "folder, at any depth; with -o the\nfolders below it are made again under DIR",
               [&options] { options.recursive = true; });
    // A plain flag.
    FlagOption(*app, "--sync",
               "make every output durable on the disk before ending\n(one flush for the whole run)",
               [&options] { options.sync = true; });
    // Refused with --info after parsing.
    FlagOption(*app, "-n,--no-clobber",
               "keep every output that exists already (say which were\nkept) instead of "
               "replacing it",
               [&options] { options.noClobber = true; });
    // A plain flag.
    FlagOption(*app, "-q,--quiet", "no progress line", [&options] { options.quiet = true; });
    // ParseCommandLine refuses it unless the format is PNG.
    FlagOption(*app, "--transparent",
               "PNG only: the cells of a type 3 picture that no row covers\nbecome transparent "
               "(see below)",
               [&options] { options.transparent = true; });
    // Refused after parsing unless --info is also given.
    FlagOption(*app, "--json",
               "with --info: one JSON object a file, on its own line, instead\nof the report",
               [&options] { options.json = true; });
    // The range starts at 1 and ends at the largest uint32, so the cast loses nothing and a given
    // size is never zero.
    ValueOption(*app, "--thumbnail", "SIZE",
                "tilconv --thumbnail SIZE INPUT OUTPUT: write a PNG preview of\nINPUT no larger "
                "than SIZE on its longer side to OUTPUT",
                [&options](const std::string& value) {
                    options.thumbnail = static_cast<std::uint32_t>(WholeNumber(
                        value, 1, std::numeric_limits<std::uint32_t>::max(), "the thumbnail size"));
                });
    // Declared here so the import options appear after --thumbnail in the help listing.
    AddImportOptions(*app, options);
    // Because it fires on parse, everything after -h on the command line is ignored, but an
    // unknown option before it is still reported.
    FlagOption(*app, "-h,--help", "this text", [] { throw Stop{ParsedCommandLine::Action::Help}; });
    FlagOption(*app, "--version", "the version",
               [] { throw Stop{ParsedCommandLine::Action::Version}; });

    // Every other argument is a file, "-" included; "--" makes the rest files too.
    // Each is taken whole: a name such as "[a,b]" is not a list.
    app->add_option("FILE", CLI::callback_t(), "")
        ->expected(CLI::detail::expected_max_vector_size, CLI::detail::expected_max_vector_size)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // The positional FILE option collects every argument no option takes, each one whole.
    return app;
}

// How an unknown option was written: "--name" without its value, or the one letter of a bundle.
std::string UnknownSpelling(const std::string& argument) {
    // "--colour=red" gives "--colour". Otherwise the first two characters are kept, so a bundle
    // "-zq" gives "-z".
    if (argument.rfind("--", 0) == 0) return argument.substr(0, argument.find('='));
    return argument.substr(0, std::min<std::size_t>(argument.size(), 2));
}

// The option that ran out of arguments: the last one, or the last letter of a bundle.
std::string LastOptionSpelling(const std::vector<std::string>& arguments) {
    // With no arguments there is no option to name, so "?" stands in.
    if (arguments.empty()) return "?";
    const std::string& last = arguments.back();
    // A long option is returned whole. A short bundle such as "-qp" gives "-p", the letter that
    // wanted the value.
    if (last.rfind("--", 0) == 0) return last;
    return "-" + last.substr(last.size() - 1);
}

// The flag that the parser stopped at because it was given a value ("--quiet=yes"), spelt as
// on the command line without the value. The parser consumes its arguments from the end of its
// reversed copy, so the one it stopped at comes right before the `left` it did not reach.
std::optional<std::string> FlagGivenAValue(const CLI::App& app,
                                           const std::vector<std::string>& arguments,
                                           std::size_t left) {
    // left is what the parser had not consumed. If it consumed nothing, there is no argument it
    // stopped at.
    if (left >= arguments.size()) return std::nullopt;
    // For "a.til --quiet=yes b.til", left is 1, so the index is 3 - 1 - 1 = 1, which is
    // "--quiet=yes".
    const std::string& stoppedAt = arguments[arguments.size() - left - 1];
    const std::size_t equals = stoppedAt.find('=');
    // Only a long option written with "=" can be a flag given a value this way.
    if (stoppedAt.rfind("--", 0) != 0 || equals == std::string::npos) return std::nullopt;
    const std::string name = stoppedAt.substr(0, equals);
    // The lookup works with the dashes kept, so "--quiet" finds the quiet flag.
    const CLI::Option* option = app.get_option_no_throw(name);
    // A maximum of zero expected items marks a flag. An option that takes a value is not this
    // fault.
    if (option == nullptr || option->get_items_expected_max() != 0) return std::nullopt;
    return name;
}

// Only action and error are filled in. Everything else keeps its default.
ParsedCommandLine Misuse(std::string error) {
    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::Misuse;
    parsed.error = std::move(error);
    return parsed;
}

// The first unknown option met so far, if any: it is the first fault of the command line.
std::optional<std::string> FirstUnknown(const CLI::App& app) {
    // remaining() lists the arguments the parser could not match, in the order met before it
    // stopped.
    const std::vector<std::string> unknown = app.remaining();
    if (unknown.empty()) return std::nullopt;
    // Only the first one is named, as a flag-like spelling without its value.
    return "unknown option '" + UnknownSpelling(unknown.front()) + "'";
}

// Whether `name` ends in `ending` (lower case), in any case, after at least one character.
bool EndsWithFolded(const std::string& name, const std::string& ending) {
    // Requiring name to be longer than ending means a bare ".png" is not taken as a picture name.
    // Only the name's characters are lowered, so ending must already be lower case: "KNIGHT.TIL"
    // matches ".til".
    return name.size() > ending.size() &&
           std::equal(ending.rbegin(), ending.rend(), name.rbegin(), [](char a, char b) {
               return a == std::tolower(static_cast<unsigned char>(b));
           });
}

// A name ending in a picture's extension that is not a folder already.
bool LooksLikeAFile(const std::string& path) {
    // A trailing separator gives an empty filename, so "out.png/" is not taken as a file name.
    const std::string name = std::filesystem::path(path).filename().string();
    std::error_code error;
    // With an error_code a missing path gives false without throwing. So "x.png" is refused if it
    // does not exist yet, and accepted if it is already a folder.
    if (std::filesystem::is_directory(path, error)) return false;
    for (const char* extension : {".png", ".tga", ".til"}) {
        if (EndsWithFolded(name, extension)) return true;
    }
    return false;
}

}  // namespace

// Tga and any value outside the cases end with ".tga". Swatch adds "-palette" before ".png", so
// the swatch does not take a picture's name.
const char* OutputEnding(OutputFormat format) {
    switch (format) {
        case OutputFormat::Png:
            return ".png";
        case OutputFormat::Til:
            return ".til";
        case OutputFormat::Gpl:
            return ".gpl";
        case OutputFormat::Jasc:
            return ".pal";
        case OutputFormat::Act:
            return ".act";
        case OutputFormat::Swatch:
            return "-palette.png";
        case OutputFormat::Spl:
            return ".spl";
        case OutputFormat::Tga:
            break;
    }
    return ".tga";
}

namespace {

// The extension of the files a format writes.
const char* ExtensionOf(OutputFormat format) {
    // Only Swatch differs: skipping "-palette" leaves ".png", the true extension of the file
    // written.
    const char* ending = OutputEnding(format);
    return format == OutputFormat::Swatch ? ending + std::strlen("-palette") : ending;
}

// What is wrong with -O FILE and with standard input (-) as an input; empty when nothing is.
std::string StreamMisuse(const CLI::App& app, const Options& options) {
    // kStandardStream marks standard input among the file names.
    const bool fromStdin = std::find(options.files.begin(), options.files.end(), kStandardStream) !=
                           options.files.end();
    // The checks run in order and the first failing one is the message. Standard input rules come
    // before the -O rules.
    if (fromStdin && options.files.size() > 1) {
        return "standard input (-) is the only input of a run that reads it";
    }
    if (fromStdin && (options.info || options.thumbnail)) {
        return "standard input (-) goes with conversions; --info and --thumbnail read files "
               "by their names";
    }
    if (fromStdin && options.outputDir) {
        return "standard input (-) has no name to name an output in a folder after: give -O "
               "FILE (or nothing, for standard output)";
    }
    if (fromStdin && options.likeDir) {
        return "--like-dir finds an original by its picture's name, and standard input (-) has "
               "none: give --like ORIGINAL.til";
    }
    // Everything below concerns -O only.
    if (!options.outputFile) return {};
    if (options.files.size() != 1) {
        return "-O names the output of one input file; several go into a folder (-o DIR)";
    }
    // app.count counts occurrences by long name, so -r and --recursive both count.
    for (const char* other : {"--output", "--recursive", "--info", "--thumbnail"}) {
        if (app.count(other) != 0) return std::string("-O cannot be combined with ") + other;
    }
    // A name that promises another format than the one written would mislead every reader.
    const std::string written = ExtensionOf(options.format);
    // With -f tga and "-O pic.png", the message says pic.png names a png file while the output
    // format is tga. extension + 1 drops the dot.
    for (const char* extension : {".png", ".tga", ".til"}) {
        if (extension != written && EndsWithFolded(*options.outputFile, extension)) {
            return "-O " + *options.outputFile + " names a " + (extension + 1) +
                   " file, but the output format is " + (written.c_str() + 1) + " (-f " +
                   (extension + 1) + " writes " + (extension + 1) + ")";
        }
    }
    // An empty string means no fault. The caller tests for emptiness.
    return {};
}

// What is wrong with the -f til options of a command line; empty when nothing is.
std::string ImportMisuse(const CLI::App& app, const Options& options) {
    // The options that only make sense when pictures are imported into .til files.
    const char* importOnly[] = {"--like",    "--like-dir",        "--kind",   "--palette-number",
                                "--nearest", "--alpha-threshold", "--dry-run"};
    if (options.format != OutputFormat::Til) {
        for (const char* option : importOnly) {
            // -f spl is the one other format that takes --like, for the palette bytes that readers
            // skip.
            if (options.format == OutputFormat::Spl && std::string_view(option) == "--like") {
                continue;
            }
            if (app.count(option) != 0) return std::string(option) + " goes with -f til";
        }
        // -r gathers .til files, while -f spl reads palette files named one by one.
        if (options.format == OutputFormat::Spl && options.recursive) {
            return "-r finds .til files and pictures; -f spl takes palette files by name";
        }
        return {};
    }
    // These options read or render .til files, which an import run does not do.
    for (const char* other : {"--info", "--transparent", "--thumbnail"}) {
        if (app.count(other) != 0) return std::string(other) + " cannot be combined with -f til";
    }
    // Exactly one source of the picture's kind: none gives 0 and two give 2, and both are refused.
    const int sources = (options.like ? 1 : 0) + (options.likeDir ? 1 : 0) + (options.kind ? 1 : 0);
    if (sources != 1) {
        return "-f til needs one of --like ORIGINAL.til, --like-dir DIR or --kind KIND";
    }
    // Both directions are checked, so a palette number without sprite-spl fails too.
    if (options.kind == TilKind::RowsSplPalette && !options.paletteNumber) {
        return "--kind sprite-spl needs --palette-number N";
    }
    if (options.paletteNumber && options.kind != TilKind::RowsSplPalette) {
        return "--palette-number goes with --kind sprite-spl";
    }
    return {};
}

}  // namespace

// parsed is filled by the callbacks during the parse. The returns in the catch blocks hand back
// fresh results instead.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine parsed;
    std::unique_ptr<CLI::App> app = BuildCommandLine(parsed);
    // The parser takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        // CLI11 pops arguments from the back of the vector it is given. Reversing first makes it
        // read them in command-line order, and it shrinks reversed as it goes.
        app->parse(reversed);
    } catch (const Stop& stop) {
        // An unknown option met before -h or --version is still an error, so "--bogus -h" is
        // refused.
        if (auto unknown = FirstUnknown(*app)) return Misuse(*unknown);
        // A fresh result, so the options read before --help do not travel with it.
        ParsedCommandLine result;
        result.action = stop.action;
        return result;
    } catch (const Refused& refused) {
        if (auto unknown = FirstUnknown(*app)) return Misuse(*unknown);
        return Misuse(refused.text);
    } catch (const CLI::ExtrasError&) {
        return Misuse(FirstUnknown(*app).value_or("unexpected arguments"));
    } catch (const CLI::ArgumentMismatch&) {
        if (auto unknown = FirstUnknown(*app)) return Misuse(*unknown);
        // A flag given a value ("--quiet=yes"), or an option at the end without its value.
        if (auto flag = FlagGivenAValue(*app, arguments, reversed.size())) {
            return Misuse("option " + *flag + " takes no value");
        }
        // Otherwise the last option ran out of arguments, as in "tilconv a.til -o".
        return Misuse("option " + LastOptionSpelling(arguments) + " needs a value");
    } catch (const CLI::ParseError& error) {
        if (auto unknown = FirstUnknown(*app)) return Misuse(*unknown);
        // The parser's own text is used only when no better message applies.
        return Misuse(error.what());
    }
    // The positional results keep every file name in command-line order.
    parsed.options.files = app->get_option("FILE")->results();
    const Options& options = parsed.options;
    // --thumbnail takes its output as a second file, so it is checked before the general rules
    // below.
    if (options.thumbnail) {
        if (options.files.size() != 2) {
            return Misuse("--thumbnail takes one input file and one output file");
        }
        for (const char* other :
             {"--output", "--output-file", "--format", "--palette", "--info", "--transparent",
              "--json", "--recursive", "--sync", "--no-clobber"}) {
            if (app->count(other) != 0) {
                return Misuse(std::string("--thumbnail cannot be combined with ") + other);
            }
        }
    }
    // Thumbnail with no files was already refused above with its own message.
    if (options.files.empty()) return Misuse("no input files");
    // Import rules come before the stream rules, so their message wins when both fail.
    if (std::string error = ImportMisuse(*app, options); !error.empty()) return Misuse(error);
    if (std::string error = StreamMisuse(*app, options); !error.empty()) return Misuse(error);
    if (options.json && !options.info) return Misuse("--json goes with --info");
    if (options.noClobber && options.info) return Misuse("--no-clobber goes with conversions");
    // A name such as out.png names a file: the outputs take their inputs' names in a folder.
    if (options.outputDir && !options.info && LooksLikeAFile(*options.outputDir)) {
        return Misuse("-o takes a folder, and " + *options.outputDir +
                      " looks like a file name (the outputs are named after their inputs)");
    }
    // A TGA file has no transparency to carry the uncovered cells.
    if (options.transparent && options.format != OutputFormat::Png) {
        // PNG is the only output format accepted here.
        return Misuse("--transparent needs PNG output (-f png)");
    }
    // Only a command line that passed every check reaches this return.
    return parsed;
}

// A short reminder that lists only the most common options.
const char* UsageLine() {
    return "usage: tilconv [-o DIR] [-f tga|png|til] [-a left|offset|right] [-p PALETTE] [-i] [-j "
           "N] "
           "[-r] [--sync] [-q] FILE...  (tilconv --help for more)";
}

// Written out in full by hand, since the default CLI11 help flag was removed.
std::string HelpText() {
    std::string text = R"(usage: tilconv [options] FILE...

Converts .til pictures into TGA or PNG files, with exactly the pixels the viewer shows and
saves: a TGA file is byte for byte what the viewer's "Save..." writes.

)";
    // The options as declared: each one's names and value, then its description in a column.
    ParsedCommandLine scratch;
    // The scratch result only satisfies the callbacks' captures. Nothing is parsed, so it stays
    // empty.
    const std::unique_ptr<CLI::App> app = BuildCommandLine(scratch);
    for (const CLI::Option* option : app->get_options()) {
        // FILE is the positional option. Its usage is in the first line instead.
        if (option->get_positional()) continue;
        std::string names = "  ";
        // A long-only option gets four spaces in place of "-x, " so that all long names line up.
        names += option->get_snames().empty() ? "    " : "-" + option->get_snames().front() + ", ";
        // Every option declared above has a long name, so front() has something to return.
        names += "--" + option->get_lnames().front();
        // Flags have a maximum type size of zero, so only value options show a name such as "DIR".
        if (option->get_type_size_max() > 0) names += " " + option->get_type_name();
        const std::string indent(kDescriptionColumn, ' ');
        // The +1 keeps at least one space before the description. "  -a, --align
        // left|offset|right" is 31 characters, so its description starts on the next line.
        if (names.size() + 1 > kDescriptionColumn) {
            text.append(names).append("\n").append(indent);
        } else {
            text += names + std::string(kDescriptionColumn - names.size(), ' ');
        }
        // Each newline in a description is followed by the indent, so continuation lines stay in
        // the column.
        for (char c : option->get_description()) {
            text += c;
            if (c == '\n') text += indent;
        }
        text += "\n";
    }
    text += R"(
Output names: the input's name with its last extension replaced (knight.til gives
knight.tga, abcd gives abcd.tga). An existing output is replaced only when the new one is
complete; a failed file leaves nothing behind. Two inputs that would write the same output
file: the first one on the command line is converted, the later ones fail. An input is
never overwritten by an output. With -r the files of a folder are taken in the order of
their names, and a folder reached twice through links is searched once.

Type 3 files whose palette lies outside them look for their numbered palette file
("N.spl") beside the .til file; with --palette they need none.

-O FILE: the one input's output is FILE (replaced only once the new one is whole; -n
keeps it when it exists). A name ending in another format's extension is refused.
-O - writes the picture's bytes to standard output; every message then goes to
standard error. A FILE of "-" reads standard input: it is the only input, its output
goes to standard output unless -O names a file, a type 3 file whose palette lies
outside finds its numbered palette file in the current folder (or takes --palette),
and more than 2^28 bytes (256 MiB) of it are refused. Picture bytes are never written
to a terminal.

--transparent: cells of a type 3 picture that no row covers hold palette index 0. When no
covered cell uses index 0, the PNG stays indexed and entry 0 is marked transparent;
otherwise it is written as RGBA, uncovered cells with alpha 0. A picture whose rows cover
every cell, and every other kind, is written as without the option.

--thumbnail: the PNG is an area-averaged downscale of the picture the TGA would hold
(never enlarged); a picture of more than 2^26 pixels, a type 3 file whose palette file
is missing and any file that does not decode give no thumbnail and exit status 1.

A picture of width or height 0 gives a TGA file holding the 18-byte header alone; as PNG
it fails ("empty picture"), since PNG has no empty picture. A picture of more than 2^28
pixels fails, as in the viewer.

-f gpl, pal, act or swatch: the palette of each FILE for a paint program, all 256 entries
in index order: a GIMP palette (NAME.gpl, each entry named by its index), a JASC-PAL file
(NAME.pal), an Adobe colour table (NAME.act, 768 bytes) or a PNG swatch (NAME-palette.png,
16 x 16 cells of 8 x 8 pixels, indexed, whose palette is the palette). A .til file gives
its own palette, or the numbered palette file it takes its colours from (or -p's); any
other FILE is read as a palette file (.spl, pal.*).
-f spl: each FILE (a .gpl, .pal or .act file, or an indexed PNG) becomes a palette file
NAME.spl; it must hold exactly 256 entries, and the line or byte that is wrong is named.
The bytes that readers skip are those of --like PALETTE.spl, else 0.

-f til: PNG and TGA pictures become .til files again. With --like or --like-dir the
original gives the kind, the palette and every row whose visible cells did not change, byte
for byte; use the -a and -p of the export. Colours must be palette entries exactly (unless
--nearest); a picture of another size, partly transparent pixels (unless --alpha-threshold)
or transparency in a type 1 picture fail the file. An output never replaces its input or
its original.

An output takes its name only once it is whole, so no reader ever sees half a file; the
system writes the outputs to the disk in its own time unless --sync is given.
Ctrl-C (SIGINT), SIGTERM or SIGHUP stop the run: the files being written are removed,
the finished ones stay, and one line says how many were converted.

Exit status: 0 when every file converted, 1 when at least one failed (each failure is
one line on standard error; the other files are still converted), 2 for a bad command
line or a palette file that cannot be opened, 128 + the signal's number when stopped
by a signal.
)";
    // The text ends with the exit status rules and a trailing newline.
    return text;
}

// The version macro must expand to a string literal, since it is joined to its neighbours by
// literal concatenation.
std::string VersionText() { return "tilconv (Quorvex til viewer) " QUORVEX_VERSION "\n"; }
