// The Save command: asks for a file name and writes the loaded picture as a TGA file.
#include "viewer/save_command.h"

#include <string>

#include "export/tga_writer.h"
#include "viewer/viewer_commands.h"
#include "viewer/viewer_texts.h"

using namespace win;

namespace {
constexpr const char* kSaveFilter = "TGA (*.TGA)|*.TGA|All files(*.*)|*.*||";
constexpr const char* kNewExtension = "tga";
constexpr std::size_t kReplacedLength = 3;
using viewer_text::kWriterCaption;
}  // namespace

int WriteTga(const char* path, const TilImage& image, DisplayState& display, Progress& progress,
             OutputOptions output) {
    const Status written = WriteTgaFile(path, image, &progress, output);
    if (written.code() == StatusCode::CannotCreate) {
        ShowDisplayMessage(display, viewer_text::kOutputCreateFailed, kWriterCaption);
    } else if (written.code() == StatusCode::NoMemory) {
        ShowDisplayMessage(display, viewer_text::kDataBufferFailed, kWriterCaption);
    }
    return written.ok() ? 1 : 0;
}

void DeriveSaveName(TitleText& title) {
    const std::size_t length = title.size();
    if (length >= kReplacedLength) {
        // The last three characters (the "til" of a .til name) give way to "tga".
        title.Truncate(length - kReplacedLength);
        title.Append(kNewExtension);
    } else if (length > 0) {
        // Too short to hold an extension: the name keeps all of itself and gains one.
        title.Append(".");
        title.Append(kNewExtension);
    } else {
        title.Set(kNewExtension);
    }
}

void ViewerCommands::FileSave() {
    if (display.loaded == 0) return;
    DeriveSaveName(titleBuffer);

    FileDialogRequest request;
    request.open = false;
    request.initialName = titleBuffer.c_str();
    request.flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
    request.filter = kSaveFilter;
    request.initialDir = currentFolder;
    const auto chosen = window_.AskForFile(request);
    if (!chosen) return;

    // The path is kept whole, however long: the file system is the judge of its length.
    const std::string& path = chosen->pathName;
    if (WriteTga(path.c_str(), tilImage, display, window_.ProgressControl()) == 0) {
        window_.ShowMessage(viewer_text::kWriteFailed, viewer_text::kWriteFailedCaption);
    }
}
