// The converter's pieces that need no process: reading the command line, output names, the text
// of the progress line and the memory budget.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <thread>

#include "cli/memory_budget.h"
#include "cli/output_paths.h"
#include "cli/progress_line.h"

namespace {

using Action = ParsedCommandLine::Action;

// Each case lists the arguments and the options they must yield. Options may come before, between
// or after the files. A later -a replaces an earlier one, so "-a 2 a -a 0" ends with 0. jobs stays
// 0 when -j is absent.
TEST(CommandLine, ShortLongBundledAndAttachedForms) {
    struct Case {
        std::vector<std::string> args;
        std::string outputDir;  // "" for none
        OutputFormat format;
        // Compared as the integer of alignMode: the cases map left to 0, offset (the default) to 1
        // and right to 2, and "-a 2" gives the number directly.
        int align;
        std::string palette;
        bool info, quiet;
        int jobs;
        std::vector<std::string> files;
    };
    const std::vector<Case> cases = {
        {{"a.til"}, "", OutputFormat::Tga, 1, "", false, false, 0, {"a.til"}},
        {{"-o", "out", "-f", "png", "-a", "left", "a", "b"},
         "out",
         OutputFormat::Png,
         0,
         "",
         false,
         false,
         0,
         {"a", "b"}},
        {{"-oout", "-fpng", "-aright", "-pp.spl", "-j3", "a"},
         "out",
         OutputFormat::Png,
         2,
         "p.spl",
         false,
         false,
         3,
         {"a"}},
        {{"--output=o", "--format", "tga", "--align=offset", "--palette", "x", "--jobs=8", "a"},
         "o",
         OutputFormat::Tga,
         1,
         "x",
         false,
         false,
         8,
         {"a"}},
        {{"-qij", "2", "a"}, "", OutputFormat::Tga, 1, "", true, true, 2, {"a"}},
        {{"-a", "2", "a", "-a", "0"}, "", OutputFormat::Tga, 0, "", false, false, 0, {"a"}},
        // A lone "-" is a file (standard input); after "--" every argument is one.
        {{"-", "-q"}, "", OutputFormat::Tga, 1, "", false, true, 0, {"-"}},
        {{"--", "-q", "--help"}, "", OutputFormat::Tga, 1, "", false, false, 0, {"-q", "--help"}},
    };
    // A case that does not parse as Run fails at once and prints the parser's error.
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = ParseCommandLine(c.args);
        ASSERT_EQ(parsed.action, Action::Run) << parsed.error;
        const Options& o = parsed.options;
        EXPECT_EQ(o.outputDir.value_or(""), c.outputDir);
        EXPECT_EQ(o.format, c.format);
        EXPECT_EQ(static_cast<int>(o.alignMode), c.align);
        EXPECT_EQ(o.palette.value_or(""), c.palette);
        EXPECT_EQ(o.info, c.info);
        EXPECT_EQ(o.quiet, c.quiet);
        EXPECT_EQ(o.jobs, c.jobs);
        EXPECT_EQ(o.files, c.files);
    }
}

// Help and version are only honoured when no fault was met earlier in the arguments, so the parse
// order decides between Help and Misuse.
TEST(CommandLine, HelpAndVersionWinOverWhatFollows) {
    EXPECT_EQ(ParseCommandLine({"-h"}).action, Action::Help);
    EXPECT_EQ(ParseCommandLine({"a", "--help", "--bogus"}).action, Action::Help);
    EXPECT_EQ(ParseCommandLine({"--version"}).action, Action::Version);
    // An error before them is still an error.
    EXPECT_EQ(ParseCommandLine({"--bogus", "--help"}).action, Action::Misuse);
    // An empty value for -o or -p is refused instead of being read as the current folder or as no
    // palette.
    EXPECT_EQ(ParseCommandLine({"-o", "", "a"}).action, Action::Misuse);
    EXPECT_EQ(ParseCommandLine({"-p", "", "a"}).action, Action::Misuse);
    // The -j bounds as these cases show them: -1 and 257 are refused, and 256 is the largest value
    // accepted.
    EXPECT_EQ(ParseCommandLine({"-j", "-1", "a"}).action, Action::Misuse);
    EXPECT_EQ(ParseCommandLine({"-j", "257", "a"}).action, Action::Misuse);
    EXPECT_EQ(ParseCommandLine({"-j", "256", "a"}).action, Action::Run);
}

// Only the first fault in argument order is reported, even when later arguments hold more faults
// or --help.
TEST(CommandLine, FileNamesAreTakenWholeAndTheFirstFaultIsReported) {
    // Names a parser could read as a list, an empty list or a negative number are files.
    const ParsedCommandLine names = ParseCommandLine({"[a,b]", "{}", "-5", "--", "--x=1"});
    ASSERT_EQ(names.action, Action::Run) << names.error;
    EXPECT_EQ(names.options.files, (std::vector<std::string>{"[a,b]", "{}", "-5", "--x=1"}));

    // The message names the option without its attached value: "--bogus=3" is reported as
    // '--bogus'. In "-qz" the bundled letters are read in turn, so z fails before --help is
    // reached. In "a -qj" the j at the end of the bundle has no argument left to take.
    const std::vector<std::pair<std::vector<std::string>, std::string>> faults = {
        {{"--bogus=3", "-o", "", "a"}, "unknown option '--bogus'"},
        {{"-qz", "--help"}, "unknown option '-z'"},
        {{"-o", "", "--bogus", "a"}, "the output folder of -o, --output is empty"},
        {{"a", "-qj"}, "option -j needs a value"},
        {{"--info=no", "a"}, "option --info takes no value"},
        {{"-o", "out", "--format=png", "--recursive=1", "a"}, "option --recursive takes no value"},
        {{"a", "-q", "--quiet=yes", "--bogus"}, "option --quiet takes no value"},
        {{"a", "--jobs"}, "option --jobs needs a value"},
    };
    for (const auto& [args, error] : faults) {
        const ParsedCommandLine parsed = ParseCommandLine(args);
        EXPECT_EQ(parsed.action, Action::Misuse) << error;
        EXPECT_EQ(parsed.error, error);
    }
}

// Only the text after the last dot of the file name is replaced, and a folder's dots are left
// alone. A name that starts with a dot and has no other dot keeps it and gains the extension. A
// trailing dot is dropped. A chosen folder replaces the input's own folder, with or without a
// trailing slash.
TEST(OutputPaths, LastExtensionReplacedInTheChosenFolder) {
    const std::vector<std::tuple<std::string, std::optional<std::string>, std::string>> cases = {
        {"knight.til", std::nullopt, "knight.tga"},
        {"abcd", std::nullopt, "abcd.tga"},
        {"a.b.c", std::nullopt, "a.b.tga"},
        {"dir.d/abcd", std::nullopt, "dir.d/abcd.tga"},
        {"/abs/x.til", std::nullopt, "/abs/x.tga"},
        {".hidden", std::nullopt, ".hidden.tga"},
        {"knight.", std::nullopt, "knight.tga"},
        {"deep/knight.til", std::string("out"), "out/knight.tga"},
        {"knight.til", std::string("out/"), "out/knight.tga"},
    };
    for (const auto& [input, folder, expected] : cases) {
        EXPECT_EQ(OutputPathFor(input, folder, "tga"), expected) << input;
    }
    // The extension comes from the third argument, so the output format alone decides it.
    EXPECT_EQ(OutputPathFor("x.til", std::nullopt, "png"), "x.png");
}

// Control bytes and DEL become \x followed by two upper-case hex digits, and a backslash is
// doubled, so an escaped sequence cannot be mistaken for a literal one. Bytes from 0x80 up pass
// unchanged, so UTF-8 names stay readable.
TEST(OutputPaths, PrintableTextEscapesControlCharacters) {
    EXPECT_EQ(PrintableText("plain name.til"), "plain name.til");
    EXPECT_EQ(PrintableText("a\nb\tc\x1b\x7f\\"), "a\\x0Ab\\x09c\\x1B\\x7F\\\\");
    EXPECT_EQ(PrintableText("caf\xc3\xa9"), "caf\xc3\xa9");  // other bytes pass unchanged
}

// The arguments are files done, total, current name, percent and terminal width. A percent of -1
// leaves out the percentage, and once done equals total the name is dropped.
TEST(ProgressLineText, CountsTheCurrentFileAndFitsTheTerminal) {
    EXPECT_EQ(ProgressLine::Text(3, 10, "knight.til", 45, 80),
              "tilconv: 3/10 files, knight.til 45%");
    EXPECT_EQ(ProgressLine::Text(0, 2, "a.til", -1, 80), "tilconv: 0/2 files, a.til");
    EXPECT_EQ(ProgressLine::Text(2, 2, "a.til", 100, 80), "tilconv: 2/2 files");
    EXPECT_EQ(ProgressLine::Text(1, 2, "bad\nname", 5, 80), "tilconv: 1/2 files, bad\\x0Aname 5%");
    // A 200-byte name at width 30 is cut so the whole line is exactly 30 characters.
    EXPECT_EQ(ProgressLine::Text(1, 2, std::string(200, 'x'), 5, 30).size(), 30u);
}

// A request larger than the whole budget is granted when nothing else is held, so an oversized
// file can still run. The waiter's 10 is not granted while the 1000 is held.
TEST(MemoryBudget, AFileLargerThanTheBudgetRunsAloneAndOthersWaitForIt) {
    MemoryBudget budget(100);
    budget.Acquire(1000);  // nothing else is held: no wait
    bool second = false;
    std::thread waiter([&] {
        budget.Acquire(10);
        second = true;
        budget.Release(10);
    });
    budget.Release(1000);
    waiter.join();  // would never end if the release did not wake it
    EXPECT_TRUE(second);
    // 60 plus 40 equals the budget of 100, so both are granted without waiting, and one
    // Release(100) returns them together.
    budget.Acquire(60);
    budget.Acquire(40);  // fits exactly
    budget.Release(100);
}

}  // namespace
