// Pictures, folders and recorders shared by the export tests.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/window/window_platform.h"
#include "til/til_image.h"

namespace export_test {

using Bytes = std::vector<std::uint8_t>;

// A picture drawn with letters: R red, B blue, G green, K entry 0 (the "uncovered" colour).
// Seven by five, red in the top-left corner, one green pixel bottom-right: a swapped channel, a
// flipped row or a mirrored column all change the file.
inline const std::vector<std::string>& Letters7x5() {
    static const std::vector<std::string> rows = {
        "RRBBBBB",  //
        "RBBBBBB",  //
        "BBBKBBB",  //
        "BBBBBBB",  //
        "BBBBBBG",
    };
    return rows;
}

inline std::uint8_t IndexOf(char letter) {
    switch (letter) {
        case 'R':
            return 1;
        case 'B':
            return 2;
        case 'G':
            return 3;
        default:
            return 0;
    }
}

// Entry 0 is a dull brown, 1 red, 2 blue, 3 green; every fourth byte is junk, as nothing reads it;
// the other entries are filled so that a wrong index shows.
inline Palette TestPalette() {
    Palette p{};
    for (int i = 0; i < 256; ++i) {
        p[4 * i] = static_cast<std::uint8_t>(i);
        p[4 * i + 1] = static_cast<std::uint8_t>(255 - i);
        p[4 * i + 2] = static_cast<std::uint8_t>(i * 7);
        p[4 * i + 3] = 0x5A;
    }
    auto set = [&p](int i, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        p[4 * i] = r;
        p[4 * i + 1] = g;
        p[4 * i + 2] = b;
    };
    set(0, 0x12, 0x34, 0x56);
    set(1, 0xFF, 0x00, 0x00);
    set(2, 0x00, 0x00, 0xFF);
    set(3, 0x00, 0xFF, 0x00);
    return p;
}

// Fills `image` with a letter picture of the given kind. Paletted kinds store the indices;
// type 1 sub 0 stores RGB565 pixels (low byte first). The buffer that the kind does not use gets
// a different, older picture, so reading the wrong buffer shows.
inline void FillImage(TilImage& image, int type, int sub, const std::vector<std::string>& rows) {
    const int w = static_cast<int>(rows[0].size());
    const int h = static_cast<int>(rows.size());
    image.type = type;
    image.sub = sub;
    image.imgX = w;
    image.imgY = h;
    image.palette = TestPalette();
    image.loaded = 1;
    const std::uint64_t n = static_cast<std::uint64_t>(w) * h;
    if (type == 1 && sub == 0) {
        image.dataBuffer.Allocate(2 * n);
        for (std::uint64_t i = 0; i < n; ++i) {
            char c = rows[i / w][i % w];
            std::uint16_t v = c == 'R' ? 0xF800 : c == 'B' ? 0x001F : c == 'G' ? 0x07E0 : 0x0000;
            image.dataBuffer[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
            image.dataBuffer[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        image.indexCanvas.Allocate(n);
        for (std::uint64_t i = 0; i < n; ++i) image.indexCanvas[i] = 9;
        return;
    }
    OwnedBuffer<std::uint8_t>& used = type == 1 ? image.dataBuffer : image.indexCanvas;
    OwnedBuffer<std::uint8_t>& other = type == 1 ? image.indexCanvas : image.dataBuffer;
    used.Allocate(n);
    for (std::uint64_t i = 0; i < n; ++i) used[i] = IndexOf(rows[i / w][i % w]);
    other.Allocate(n);
    for (std::uint64_t i = 0; i < n; ++i) other[i] = 7;
}

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// The names in a folder, hidden ones included (no "." and "..").
inline std::set<std::string> ListFolder(const std::string& path) {
    std::set<std::string> names;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return names;
    while (dirent* e = readdir(dir)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.insert(n);
    }
    closedir(dir);
    return names;
}

// A fresh folder, removed with everything in it at the end.
class TempFolder {
  public:
    TempFolder() {
        char name[] = "/tmp/quorvex_export_XXXXXX";
        char* made = mkdtemp(name);
        path_ = made != nullptr ? made : "";
    }
    ~TempFolder() {
        if (!path_.empty()) {
            std::string command = "rm -rf '" + path_ + "'";
            if (std::system(command.c_str()) != 0) {
            }
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

    // The names in the folder (no "." and ".."), to show that nothing was left behind.
    std::set<std::string> Entries() const { return ListFolder(path_); }

  private:
    std::string path_;
};

class ProgressRecorder : public win::ProgressTarget {
  public:
    std::vector<std::string> log;
    void SendProgressMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        if (message == win::PBM_SETRANGE32) {
            log.push_back("range " + std::to_string(wParam) + " " + std::to_string(lParam));
        } else if (message == win::PBM_SETPOS) {
            log.push_back("pos " + std::to_string(wParam));
        } else {
            log.push_back("message " + std::to_string(message));
        }
    }
};

class MessageRecorder : public win::MessageBoxHost {
  public:
    std::vector<std::string> log;  // "caption|text"
    std::vector<win::HWND> owners;
    int MessageBox(win::HWND owner, const std::string& text, const std::string& caption,
                   win::UINT) override {
        log.push_back(caption + "|" + text);
        owners.push_back(owner);
        return win::IDOK;
    }
};

// The progress messages of a long operation over `rows` rows.
inline std::vector<std::string> FullProgress(int rows) {
    std::vector<std::string> log = {"range 0 " + std::to_string(rows), "pos 0"};
    for (int y = 0; y < rows; ++y) log.push_back("pos " + std::to_string(y + 1));
    return log;
}

}  // namespace export_test
