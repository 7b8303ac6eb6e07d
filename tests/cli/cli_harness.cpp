/*
 * Runs the tilconv program in child processes under several setups and gathers each run's exit
 * status, captured output and peak memory into a RunResult. In every setup an argv is built with
 * TILCONV_PATH first, the process forks, and the child sets up its streams, folder, alarm or
 * TMPDIR before exec. The parent then reaps the child with wait4. The setups are: standard streams
 * redirected to temporary files, standard input and output on pipes fed by a writer thread, or a
 * pseudo-terminal. SaveWithViewer drives the viewer harness through posted commands in a fixed
 * order. The rest builds test data: the letter palettes, .til fixtures of each kind, a 24-bit TGA
 * reader and a hex dumper.
 */
#include "cli_harness.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "support/viewer_fixture.h"

namespace cli_test {

namespace {

// A file that cannot be opened leaves the stream failed, so the result is an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The pointers point into the strings of `arguments`, so that vector must stay alive and unchanged
// until execv; callers therefore copy their const arguments into a local first. The trailing
// nullptr ends the list for execv.
std::vector<char*> Argv(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(TILCONV_PATH));
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// wait4 is retried when a signal interrupts it. The result is -1 when waiting fails or the child
// was killed by a signal, for example SIGALRM from RunTilconvAtMost. ru_maxrss is reported in KiB
// on Linux.
int StatusOf(pid_t child, long* peakKb = nullptr) {
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) return -1;
    }
    if (peakKb != nullptr) *peakKb = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Standard input empty, standard output and error to the files named; false when one cannot be
// opened. Runs in the child, between fork and exec.
bool RedirectStreams(const char* outPath, const char* errPath) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) return false;
    return dup2(in, 0) >= 0 && dup2(out, 1) >= 0 && dup2(err, 2) >= 0;
}

// Runs tilconv with `arguments` in a child process; `prepare` runs in the child first (false ends
// it with status 126). Returns the exit status.
int RunChild(const std::vector<std::string>& arguments, const std::function<bool()>& prepare,
             long* peakKb = nullptr) {
    std::vector<std::string> copy = arguments;
    std::vector<char*> argv = Argv(copy);
    const pid_t child = fork();
    if (child < 0) return -1;
    // In the child, _exit avoids running the parent's atexit handlers and flushing stdio buffers
    // copied by fork; status 126 means setup failed and 127 means exec failed.
    if (child == 0) {
        if (!prepare()) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return StatusOf(child, peakKb);
}

}  // namespace

RunResult RunTilconv(const std::vector<std::string>& arguments) {
    return RunTilconvIn("", arguments);
}

namespace {

// Runs tilconv with its output and errors captured, after `prepare` (in the child, once the
// streams are redirected) has set up what else the run needs.
RunResult RunCaptured(const std::vector<std::string>& arguments,
                      const std::function<bool()>& prepare) {
    // Both capture files live in this TempDir and are read before it goes out of scope.
    TempDir capture;
    const std::string out = capture.Path("out");
    const std::string err = capture.Path("err");
    RunResult run;
    // Because && short-circuits, `prepare` runs only after the redirection has succeeded, so any
    // chdir or alarm it sets happens with the streams already in place.
    run.status = RunChild(
        arguments, [&] { return RedirectStreams(out.c_str(), err.c_str()) && prepare(); },
        &run.peakKb);
    // The files are read only after StatusOf has reaped the child, so they hold everything tilconv
    // wrote.
    run.out = ReadText(out);
    run.err = ReadText(err);
    return run;
}

}  // namespace

RunResult RunTilconvIn(const std::string& folder, const std::vector<std::string>& arguments) {
    // The chdir happens only in the child, so the test process keeps its own folder while relative
    // paths in `arguments` resolve against `folder`.
    return RunCaptured(arguments, [&] { return folder.empty() || chdir(folder.c_str()) == 0; });
}

RunResult RunTilconvAtMost(unsigned seconds, const std::vector<std::string>& arguments) {
    return RunCaptured(arguments, [&] {
        // SIGALRM's default action kills tilconv, so StatusOf reports -1 for a run that ran too
        // long.
        alarm(seconds);  // kept across exec
        return true;
    });
}

// No peakKb pointer is passed, so `peakKb` stays 0; `out` is never read, because the bytes went to
// `stdoutPath`.
RunResult RunTilconvWithStdout(const std::string& stdoutPath,
                               const std::vector<std::string>& arguments) {
    TempDir capture;
    const std::string err = capture.Path("err");
    RunResult run;
    run.status =
        RunChild(arguments, [&] { return RedirectStreams(stdoutPath.c_str(), err.c_str()); });
    run.err = ReadText(err);
    return run;
}

RunResult RunTilconvPiped(const std::vector<std::string>& arguments, const PipedRun& how) {
    TempDir capture;
    const std::string err = capture.Path("err");
    RunResult run;
    int in[2];
    int out[2];
    // With O_CLOEXEC the original pipe descriptors close at exec, and only the dup2 copies on 0
    // and 1 survive. tilconv therefore holds no stray write end of its own input pipe, which would
    // keep it from ever seeing end of file.
    if (pipe2(in, O_CLOEXEC) != 0) return run;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return run;
    }
    // A write into a pipe that tilconv has stopped reading fails instead of ending the tests.
    struct sigaction ignore {};
    struct sigaction old {};
    ignore.sa_handler = SIG_IGN;
    // The previous disposition is saved in `old` and put back once the child is reaped and the
    // feeder has ended.
    sigaction(SIGPIPE, &ignore, &old);
    std::vector<std::string> copy = arguments;
    std::vector<char*> argv = Argv(copy);
    const pid_t child = fork();
    if (child == 0) {
        // An ignored signal stays ignored across exec, so the default is restored for tilconv to
        // meet SIGPIPE normally.
        signal(SIGPIPE, SIG_DFL);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (e < 0 || dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0 || dup2(e, 2) < 0) _exit(126);
        if (!how.folder.empty() && chdir(how.folder.c_str()) != 0) _exit(126);
        if (!how.tmpdir.empty()) setenv("TMPDIR", how.tmpdir.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent must drop the child's ends. While it holds out[1], the read loop below would
    // never see end of file.
    close(in[0]);
    close(out[1]);
    // Input is written on its own thread while this thread drains output. Otherwise tilconv could
    // block on a full output pipe while the parent blocks on a full input pipe.
    std::thread feeder([&] {
        const Bytes zeros(64 * 1024, 0);
        std::size_t at = 0;
        for (;;) {
            // `first` stays true while caller input remains, and partial writes advance `at`.
            // Afterwards, with `endless`, 64 KiB blocks of zeros are written until a write fails.
            const bool first = at < how.input.size();
            if (!first && !how.endless) break;
            const std::uint8_t* from = first ? how.input.data() + at : zeros.data();
            const std::size_t count = first ? how.input.size() - at : zeros.size();
            const ssize_t wrote = write(in[1], from, count);
            if (wrote < 0 && errno == EINTR) continue;
            // With SIGPIPE ignored, writing after tilconv has closed its input returns -1 with
            // EPIPE instead of killing the tests.
            if (wrote <= 0) break;  // tilconv stopped reading
            if (first) at += static_cast<std::size_t>(wrote);
        }
        // Closing the write end is what gives tilconv end of file on its standard input.
        close(in[1]);
    });
    char buffer[64 * 1024];
    // The loop ends at end of file, when every copy of the write end is closed, normally when
    // tilconv exits.
    for (;;) {
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        run.out.append(buffer, static_cast<std::size_t>(got));
    }
    close(out[0]);
    // If fork failed, the closes above leave both pipes without a peer. The read loop ends at
    // once, the feeder's first write fails, and the status is -1.
    run.status = child < 0 ? -1 : StatusOf(child, &run.peakKb);
    // Joining after reaping is enough: once tilconv has exited, the read end is closed and the
    // feeder's next write fails.
    feeder.join();
    sigaction(SIGPIPE, &old, nullptr);
    run.err = ReadText(err);
    return run;
}

// forkpty puts the pseudo-terminal on the child's standard input, output and error, sized 200
// columns by 24 rows. Everything it prints, output included, lands in `err`.
RunResult RunTilconvOnTerminal(const std::vector<std::string>& arguments) {
    std::vector<std::string> copy = arguments;
    std::vector<char*> argv = Argv(copy);
    winsize size{};
    size.ws_col = 200;
    size.ws_row = 24;
    int master = -1;
    RunResult run;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) return run;
    if (child == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0) {
            run.err.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the child has closed the terminal
        }
    }
    close(master);
    // The child is reaped only after the terminal has been read to its end.
    run.status = StatusOf(child);
    return run;
}

ViewerOutcome SaveWithViewer(const std::string& til, int alignMode,
                             const std::optional<std::string>& palette, const std::string& output) {
    ViewerHarness v;
    ViewerOutcome outcome;
    // `alignMode` indexes this table, so it must be 0 (left), 1 (offset) or 2 (right).
    const int buttons[] = {ids::kAlignLeftButton, ids::kAlignOffsetButton, ids::kAlignRightButton};
    // The mode is chosen before Open, with no picture loaded, so Open decodes in it.
    v.platform.PostCommand(buttons[alignMode]);
    // Answers are queued right before their command, so a palette dialog that Open opens for a
    // missing palette file finds none and is cancelled.
    v.platform.Post([&] { v.platform.QueueFileDialogAnswer(til); });
    v.platform.PostCommand(ids::kFileOpen);
    // The report is copied in a posted step queued after the Open command, so it reflects the
    // state after Open instead of the empty state before the queue runs.
    v.platform.Post([&] { outcome.report = v.dialog.commands.fileReport.str(); });
    if (palette) {
        v.platform.Post([&] { v.platform.QueueFileDialogAnswer(*palette); });
        v.platform.PostCommand(ids::kSetPall);
    }
    v.platform.Post([&] { v.platform.QueueFileDialogAnswer(output); });
    v.platform.PostCommand(ids::kFileSave);
    // Run processes everything posted above, in the order it was posted.
    v.Run();
    for (const auto& box : v.platform.messageBoxes) outcome.messages.push_back(box.text);
    // Success is judged only by the output file existing, so callers should pass a path that does
    // not exist yet.
    outcome.saved = std::filesystem::exists(output);
    if (outcome.saved) outcome.tga = ReadFileBytes(output);
    return outcome;
}

// Only a bare 18-byte header followed by 3 bytes per pixel is accepted; any other size leaves `ok`
// false. Width and height are little-endian at bytes 12 to 15. For 7 x 5 the file must be 18 + 105
// = 123 bytes, and each stored blue, green, red triple is swapped into red, green, blue.
TgaPicture ReadTga(const Bytes& file) {
    TgaPicture picture;
    if (file.size() < 18) return picture;
    picture.width = file[12] | (file[13] << 8);
    picture.height = file[14] | (file[15] << 8);
    // The product is taken in size_t, so a 65535 x 65535 header cannot overflow the
    // multiplication.
    const std::size_t pixels = std::size_t{picture.width} * picture.height;
    if (file.size() != 18 + 3 * pixels) return picture;
    picture.rgb.resize(3 * pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        picture.rgb[3 * i] = file[18 + 3 * i + 2];
        picture.rgb[3 * i + 1] = file[18 + 3 * i + 1];
        picture.rgb[3 * i + 2] = file[18 + 3 * i];
    }
    picture.ok = true;
    return picture;
}

Palette LetterPalette() {
    // Entries 0 to 3 are overwritten, and every other entry keeps DistinctPalette's colour.
    Palette p = DistinctPalette();
    SetEntry(p, 0, {0x80, 0x40, 0x10}, 0x11);
    SetEntry(p, 1, {0xFF, 0x00, 0x00}, 0x22);
    SetEntry(p, 2, {0x00, 0x00, 0xFF}, 0x33);
    SetEntry(p, 3, {0x00, 0xFF, 0x00}, 0x44);
    return p;
}

Bytes LettersTil() {
    return TilBuilder()
        .type(1)
        .size(7, 5)
        .indices(LetterIndices())
        .paletteInside(LetterPalette())
        .Bytes();
}

// Each of the 256 colours (r, g, b) becomes (g, b, r). Red FF 00 00 becomes 00 00 FF, and brown 80
// 40 10 becomes 40 10 80.
Palette OtherPalette() {
    Palette p = LetterPalette();
    for (int i = 0; i < 256; ++i) {
        const Rgb c = PaletteColour(p, static_cast<std::uint8_t>(i));
        SetEntry(p, i, {c.g, c.b, c.r}, 0x99);
    }
    return p;
}

namespace {

// Red, blue and green in RGB565, and the stored value 0 (which widens to 7, 3, 7).
std::vector<std::uint16_t> LetterPixels16() {
    // Every letter index must be 0 to 3, since it selects from this four-entry table.
    std::vector<std::uint16_t> out;
    for (std::uint8_t i : LetterIndices()) {
        const std::uint16_t colours[] = {0x0000, 0xF800, 0x001F, 0x07E0};
        out.push_back(colours[i]);
    }
    return out;
}

// Rows that show every placement: an offset row, an anchored row, a row that starts left of
// column 0 in mode 1, a row longer than the picture, and an empty row.
TilBuilder SpriteRows(TilBuilder b) {
    return b.size(7, 5)
        .row(4, {1, 2, 3})
        .anchorRow(2, {3, 3})
        .row(9, {1, 2, 3, 1})
        .row(3, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1})
        .row(0, {});
}

}  // namespace

// The last three fixtures are marked as failing without --palette. No palette file is written for
// number 40, and only 7.spl is written by WriteFixtures.
std::vector<Fixture> EveryKind() {
    const Palette palette = LetterPalette();
    std::vector<Fixture> f;
    f.push_back({"flat8.til",
                 TilBuilder().type(1).size(7, 5).indices(LetterIndices()).paletteInside(palette)});
    f.push_back({"flag80.til", TilBuilder()
                                   .type(1)
                                   .size(7, 5)
                                   .indices(LetterIndices())
                                   .paletteInside(palette)
                                   .flag8(0x80)});
    f.push_back({"flat16.til", TilBuilder().type(1).size(7, 5).pixels16(LetterPixels16())});
    f.push_back({"rows_own.til", SpriteRows(TilBuilder().type(3).paletteInside(palette))});
    f.push_back({"rows_spl.til", SpriteRows(TilBuilder().type(3).paletteNumber(6))});
    f.push_back({"rows_flag2.til", SpriteRows(TilBuilder().type(3).paletteNumber(6).flag16(2))});
    // Only the first 20 indices are kept, fewer than the 35 pixels of a 7 x 5 picture.
    std::vector<std::uint8_t> cut = LetterIndices();
    cut.resize(20);
    f.push_back({"short.til", TilBuilder().type(1).size(7, 5).indices(cut).flag8(1)});
    f.push_back({"rows_past_end.til", TilBuilder()
                                          .type(3)
                                          .size(7, 3)
                                          .paletteInside(palette)
                                          .row(4, {1, 2, 3})
                                          .rowOffset(0x7FFFFFF0)
                                          .row(1, {3})});
    // A width of 0 with a height of 5 makes a picture with no pixels.
    f.push_back({"empty.til", TilBuilder().type(1).size(0, 5).paletteInside(palette)});
    f.push_back({"type2.til", TilBuilder().type(2).size(7, 5), false});
    f.push_back({"huge.til", TilBuilder().type(1).size(65535, 65535).flag8(1), false});
    f.push_back({"nopal.til", SpriteRows(TilBuilder().type(3).paletteNumber(40)), false});
    return f;
}

std::vector<std::string> WriteFixtures(const std::vector<Fixture>& fixtures,
                                       const std::string& folder) {
    std::vector<std::string> paths;
    for (const Fixture& f : fixtures) {
        // The returned paths follow the order of `fixtures`, so they match entry for entry.
        const std::string path = (std::filesystem::path(folder) / f.name).string();
        WriteFileBytes(path, f.builder.Bytes());
        paths.push_back(path);
    }
    WritePaletteFile((std::filesystem::path(folder) / "7.spl").string(), LetterPalette());
    return paths;
}

// Up to `count` bytes from `from` are printed as two uppercase hex digits each, separated by
// single spaces. The range is clipped to the vector, so {0x0A, 0xFF} gives "0A FF". `cell` holds
// two digits, a space and the terminator, and the final space is dropped.
std::string Hex(const Bytes& bytes, std::size_t from, std::size_t count) {
    std::string out;
    char cell[4];
    for (std::size_t i = from; i < from + count && i < bytes.size(); ++i) {
        std::snprintf(cell, sizeof cell, "%02X ", bytes[i]);
        out += cell;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

}  // namespace cli_test
