// Test doubles for the two small targets the working routines report to: the progress target and
// the message-box host. Each records what it received, in order.
#pragma once

#include <string>
#include <vector>

#include "platform/window/window_platform.h"

struct ProgressRecorder : win::ProgressTarget {
    struct Message {
        win::UINT message;
        win::WPARAM wParam;
        win::LPARAM lParam;
    };
    std::vector<Message> messages;
    void SendProgressMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        messages.push_back({message, wParam, lParam});
    }
    // The messages as text: "range 0 5", "pos 3".
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (const Message& m : messages) {
            if (m.message == win::PBM_SETRANGE32) {
                out.push_back("range " + std::to_string(m.wParam) + " " + std::to_string(m.lParam));
            } else if (m.message == win::PBM_SETPOS) {
                out.push_back("pos " + std::to_string(m.wParam));
            } else {
                out.push_back("message " + std::to_string(m.message));
            }
        }
        return out;
    }
};

// The lines a ProgressRecorder holds after a long operation over `rows` rows: the range, the
// position 0, then the positions 1 to rows.
inline std::vector<std::string> RecordedProgress(int rows) {
    std::vector<std::string> out = {"range 0 " + std::to_string(rows), "pos 0"};
    for (int y = 1; y <= rows; ++y) out.push_back("pos " + std::to_string(y));
    return out;
}

struct MessageRecorder : win::MessageBoxHost {
    struct Box {
        win::HWND owner;
        std::string text;
        std::string caption;
        win::UINT style;
    };
    std::vector<Box> boxes;
    int MessageBox(win::HWND owner, const std::string& text, const std::string& caption,
                   win::UINT style) override {
        boxes.push_back({owner, text, caption, style});
        return win::IDOK;
    }
    // The boxes as text: "caption|text".
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (const Box& b : boxes) out.push_back(b.caption + "|" + b.text);
        return out;
    }
    std::vector<win::HWND> Owners() const {
        std::vector<win::HWND> out;
        for (const Box& b : boxes) out.push_back(b.owner);
        return out;
    }
};
