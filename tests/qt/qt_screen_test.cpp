// The Qt platform as the screen of the display layer: pixels that land in a window's client area
// are kept in its picture, painted from there, and repainted only when they change.
#include <gtest/gtest.h>

#include <QPaintEvent>
#include <cstdint>
#include <vector>

#include "platform/window/qt/dialog_window.h"
#include "platform/window/resources.h"
#include "qt_test_support.h"
#include "ui/resource_ids.h"
#include "ui/resources.h"

using namespace win;
using qttest::QtHost;

namespace {

class NullTarget : public MessageTarget {
  public:
    void OnAttach(HWND) override {}
    LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return 0; }
};

constexpr std::uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;
constexpr int kWidth = 7, kHeight = 5, kStride = 9;

// An asymmetric 7 x 5 picture: red on blue along a slanted pattern, one green corner; the two
// values past each row's end are padding the platform must never show.
std::uint32_t PatternPixel(int x, int y) {
    if (x == kWidth - 1 && y == kHeight - 1) return kGreen;
    return (x + 2 * y) % 3 == 0 ? kRed : kBlue;
}

std::vector<std::uint32_t> Pattern() {
    std::vector<std::uint32_t> pixels(kStride * kHeight, 0xDEADBEu);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) pixels[y * kStride + x] = PatternPixel(x, y);
    }
    return pixels;
}

std::uint32_t PictureAt(QtDialogWindow* w, int x, int y) {
    return w->Client()->Picture().pixel(x, y) & 0xFFFFFFu;
}

// Counts the paints of the client area that touch the picture area.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint &&
            static_cast<QPaintEvent*>(event)->region().intersects(QRect(10, 10, 600, 480))) {
            ++paints;
        }
        return false;
    }
};

class QtScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        const DialogTemplate* dialog = ViewerResources().FindDialogTemplate(ids::kViewerDialog);
        ASSERT_NE(dialog, nullptr);
        h = QtHost().CreateDialogWindow(*dialog, 0, &target);
        ASSERT_NE(h, 0);
        w = QtHost().Window(h);
        w->show();
        QApplication::processEvents();
        origin = QtHost().ClientToScreen(h, POINT{0, 0});
    }
    void TearDown() override { QtHost().DestroyWindow(h); }

    void Show(HWND window, int clientX, int clientY, const std::vector<std::uint32_t>& pixels) {
        RECT area{origin.x + clientX, origin.y + clientY, origin.x + clientX + kWidth,
                  origin.y + clientY + kHeight};
        QtHost().ShowPixels(window, area, pixels.data(), kStride);
    }

    NullTarget target;
    HWND h = 0;
    QtDialogWindow* w = nullptr;
    POINT origin;
};

}  // namespace

TEST_F(QtScreen, ClientRectOnScreenIsTheClientAreaWhereItIsShown) {
    RECT client = QtHost().GetClientRect(h);
    RECT onScreen = QtHost().ClientRectOnScreen(h);
    EXPECT_EQ(onScreen.left, origin.x);
    EXPECT_EQ(onScreen.top, origin.y);
    EXPECT_EQ(onScreen.Width(), client.Width());
    EXPECT_EQ(onScreen.Height(), client.Height());
    POINT view = QtHost().ClientToScreen(h, POINT{10, 10});
    EXPECT_EQ(view, (POINT{origin.x + 10, origin.y + 10}));
    RECT bounds = QtHost().Bounds();
    EXPECT_GT(bounds.Width(), 0);
    EXPECT_GT(bounds.Height(), 0);

    w->hide();
    EXPECT_EQ(QtHost().ClientRectOnScreen(h), RECT{});
    EXPECT_EQ(QtHost().ClientRectOnScreen(h + 1000), RECT{});
}

TEST_F(QtScreen, PixelsLandAtTheirClientPointAndArePainted) {
    std::vector<std::uint32_t> pixels = Pattern();
    Show(h, 10, 10, pixels);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            ASSERT_EQ(PictureAt(w, 10 + x, 10 + y), PatternPixel(x, y)) << x << "," << y;
        }
    }
    EXPECT_EQ(w->Client()->ShownRegion(), QRegion(10, 10, kWidth, kHeight));

    // What the window paints is the picture; the padding never shows.
    QApplication::processEvents();
    QImage painted = w->Client()->grab().toImage();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            ASSERT_EQ(painted.pixel(10 + x, 10 + y) & 0xFFFFFFu, PatternPixel(x, y))
                << x << "," << y;
        }
    }
    EXPECT_NE(painted.pixel(10 + kWidth, 10) & 0xFFFFFFu, 0xDEADBEu);
    EXPECT_NE(painted.pixel(9, 10) & 0xFFFFFFu, kRed);
}

TEST_F(QtScreen, OnlyThePartInsideTheClientAreaLands) {
    std::vector<std::uint32_t> pixels = Pattern();
    // Three columns left of the client area and two rows above it.
    Show(h, -3, -2, pixels);
    for (int y = 0; y < kHeight - 2; ++y) {
        for (int x = 0; x < kWidth - 3; ++x) {
            ASSERT_EQ(PictureAt(w, x, y), PatternPixel(x + 3, y + 2)) << x << "," << y;
        }
    }
    EXPECT_EQ(w->Client()->ShownRegion(), QRegion(0, 0, kWidth - 3, kHeight - 2));

    // Past the bottom-right corner.
    RECT client = QtHost().GetClientRect(h);
    Show(h, client.right - 2, client.bottom - 1, pixels);
    EXPECT_EQ(PictureAt(w, client.right - 1, client.bottom - 1), PatternPixel(1, 0));
    EXPECT_EQ(PictureAt(w, client.right - 2, client.bottom - 1), PatternPixel(0, 0));
}

TEST_F(QtScreen, NoWindowGivenMeansEveryWindowTheAreaCrosses) {
    std::vector<std::uint32_t> pixels = Pattern();
    Show(0, 20, 30, pixels);
    EXPECT_EQ(PictureAt(w, 20, 30), PatternPixel(0, 0));
    EXPECT_EQ(PictureAt(w, 26, 34), kGreen);

    // A hidden window takes nothing.
    w->hide();
    std::vector<std::uint32_t> red(kStride * kHeight, kRed);
    Show(0, 20, 30, red);
    Show(h, 20, 30, red);
    EXPECT_EQ(PictureAt(w, 26, 34), kGreen);
}

TEST_F(QtScreen, UnchangedPixelsDoNotRepaint) {
    PaintCounter counter;
    w->Client()->installEventFilter(&counter);
    std::vector<std::uint32_t> pixels = Pattern();

    Show(h, 10, 10, pixels);
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0);

    counter.paints = 0;
    for (int i = 0; i < 5; ++i) {
        Show(h, 10, 10, pixels);
        QApplication::processEvents();
    }
    EXPECT_EQ(counter.paints, 0);

    // A black frame over a never-shown area is shown, even though the picture held black there.
    std::vector<std::uint32_t> black(kStride * kHeight, 0);
    Show(h, 100, 100, black);
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0);
    EXPECT_TRUE(w->Client()->ShownRegion().contains(QRect(100, 100, kWidth, kHeight)));

    // One changed pixel repaints.
    counter.paints = 0;
    pixels[2 * kStride + 3] = kGreen;
    Show(h, 10, 10, pixels);
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0);
    EXPECT_EQ(PictureAt(w, 13, 12), kGreen);
    w->Client()->removeEventFilter(&counter);
}
