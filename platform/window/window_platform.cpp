#include "platform/window/window_platform.h"

namespace win {

LRESULT WindowPlatform::DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SYSCOMMAND:
            // The low four bits of a window-menu command belong to the platform.
            switch (static_cast<UINT>(wParam) & 0xFFF0u) {
                case SC_CLOSE:
                    return SendMessage(window, WM_CLOSE, 0, 0);
                case SC_MINIMIZE:
                    ShowMinimized(window, true);
                    return 0;
                case SC_RESTORE:
                    ShowMinimized(window, false);
                    return 0;
                default:
                    return 0;
            }
        case WM_SETICON:
            return SetIcon(window, wParam, static_cast<HICON>(lParam));
        default:
            // Painting, closing (a dialog's own handling turns it into Cancel) and the rest need
            // nothing more here.
            return 0;
    }
}

}  // namespace win
