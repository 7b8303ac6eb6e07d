// Dialog windows of the Qt platform built from the viewer's own templates: layout, menus,
// controls, focus, the dialog keyboard handling, commands, timers and the modal loop.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/window/cwnd.h"
#include "platform/window/qt/dialog_window.h"
#include "platform/window/qt/qt_icons.h"
#include "platform/window/resources.h"
#include "qt_test_support.h"
#include "ui/about_dialog.h"
#include "ui/resource_ids.h"
#include "ui/resources.h"
#include "ui/viewer_dialog.h"

using namespace win;
using qttest::QtHost;
using qttest::RunModal;
using qttest::Then;

namespace {

// A dialog that records every message it receives and whether the main window's controls
// existed at that moment; the base dialog's handling then runs as usual.
class RecordingDialog : public CDialog {
  public:
    explicit RecordingDialog(int templateId) : CDialog(QtHost(), templateId) {}

    struct Entry {
        UINT message;
        WPARAM wParam;
        // Records whether the file name edit already existed when the message arrived. The
        // creation-order test uses it to tell whether the controls had been built yet.
        bool controlsExist;
    };
    std::vector<Entry> log;
    // Records m_hWnd at the first logged message. It shows the handle is already set when the
    // first message arrives.
    HWND handleAtFirstMessage = 0;
    // An optional hook that runs before the base dialog's handling. It can react to a message, for
    // example by ending the dialog on a timer tick.
    std::function<void(UINT, WPARAM)> onMessage;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Keyed on an empty log, so clearing the log later lets the next message overwrite the
        // handle.
        if (log.empty()) handleAtFirstMessage = m_hWnd;
        log.push_back(Entry{message, wParam, QtHost().HasControl(m_hWnd, ids::kFileNameEdit)});
        if (onMessage) onMessage(message, wParam);
        // Passes every message on, so the recording does not change the dialog's behaviour.
        return CDialog::WindowProc(message, wParam, lParam);
    }

    // Returns command ids from the low word of wParam. The notification code in the high word is
    // dropped here.
    std::vector<unsigned> Commands() const {
        std::vector<unsigned> ids;
        for (const Entry& e : log) {
            if (e.message == WM_COMMAND) ids.push_back(LoWord(e.wParam));
        }
        return ids;
    }
    std::vector<UINT> Messages() const {
        std::vector<UINT> messages;
        for (const Entry& e : log) messages.push_back(e.message);
        return messages;
    }
};

QtDialogWindow* Window(HWND h) { return QtHost().Window(h); }

QWidget* ControlWidget(HWND h, int id) {
    QtControl* control = Window(h)->FindControl(id);
    // Null when the window has no control with that id.
    return control != nullptr ? control->widget : nullptr;
}

// Destroys the window at the end of a test, whatever happened.
struct WindowGuard {
    HWND handle;
    // Runs on every exit from the test, including a failed ASSERT that returns early.
    ~WindowGuard() { QtHost().DestroyWindow(handle); }
};

HWND CreateFromTemplate(int templateId, HWND owner, MessageTarget* target) {
    const DialogTemplate* dialog = ViewerResources().FindDialogTemplate(templateId);
    // Gives handle 0 for an unknown template, as a failed creation does. The tests' ASSERT_NE(h,
    // 0) catches both.
    if (dialog == nullptr) return 0;
    return QtHost().CreateDialogWindow(*dialog, owner, target);
}

// Fires the menu item with the given text.
void TriggerMenuItem(HWND h, const QString& text) {
    // Searches one level of popups and triggers the first item whose text matches. ADD_FAILURE
    // records a missing item without stopping the test.
    for (QAction* popup : Window(h)->MenuBar()->actions()) {
        for (QAction* item : popup->menu()->actions()) {
            if (item->text() == text) {
                item->trigger();
                return;
            }
        }
    }
    ADD_FAILURE() << "no menu item " << text.toStdString();
}

}  // namespace

TEST(QtMainWindow, IsBuiltFromItsTemplate) {
    CViewerDialog viewer(QtHost());
    HWND h = CreateFromTemplate(ids::kViewerDialog, 0, &viewer);
    ASSERT_NE(h, 0);
    WindowGuard guard{h};
    QtDialogWindow* w = Window(h);

    EXPECT_EQ(w->windowTitle(), QStringLiteral("Quorvex til viewer v 1.0 beta"));
    EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    // Equal minimum and maximum sizes fix the window's size.
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "the window can be resized";
    EXPECT_EQ(w->windowModality(), Qt::NonModal);

    // The client area is the template's size in dialog units, converted with the base units of
    // its 8-point font (6 x 13 at 96 dpi: the proportions the layout was drawn with), and the
    // units leave room for the 600 x 480 view at (10, 10) above the strip.
    DialogBaseUnits base = w->BaseUnits();
    EXPECT_EQ(base.x, 6);
    EXPECT_EQ(base.y, 13);
    RECT client = QtHost().GetClientRect(h);
    // The template is 415 x 330 dialog units. With base units 6 x 13, the width is 415 * 6 / 4 =
    // 622.5, rounded to 623. The height is 330 * 13 / 8 = 536.25, rounded to 536.
    EXPECT_EQ(client, MapDialogUnits(base, 0, 0, 415, 330));
    EXPECT_EQ(client.right, 623);
    EXPECT_EQ(client.bottom, 536);
    // The picture needs x from 10 to 610, so the client area must be at least 610 wide.
    EXPECT_GE(client.right, 10 + 600);
    const QRect view(10, 10, 600, 480);
    int stripTop = client.bottom;
    // No control may overlap the picture rectangle. stripTop keeps the highest control top.
    for (const QtControl& control : w->Controls()) {
        EXPECT_FALSE(control.widget->geometry().intersects(view))
            << "control " << control.id << " covers the picture area";
        stripTop = std::min(stripTop, control.widget->geometry().top());
    }
    // 490 is the view's bottom, 10 + 480, so every control sits below the picture.
    EXPECT_GE(stripTop, 490);
}

TEST(QtMainWindow, MenuBarCarriesTheCommands) {
    RecordingDialog dialog(ids::kViewerDialog);
    HWND h = CreateFromTemplate(ids::kViewerDialog, 0, &dialog);
    ASSERT_NE(h, 0);
    WindowGuard guard{h};
    QMenuBar* bar = Window(h)->MenuBar();
    ASSERT_NE(bar, nullptr);
    // A non-native menu bar is drawn inside the window, so its actions are reachable in the widget
    // tree.
    EXPECT_FALSE(bar->isNativeMenuBar());

    std::vector<std::pair<std::string, std::vector<std::pair<std::string, int>>>> menus;
    for (QAction* popup : bar->actions()) {
        std::vector<std::pair<std::string, int>> items;
        for (QAction* item : popup->menu()->actions()) {
            // Each item's data holds the command id it sends.
            items.emplace_back(item->text().toStdString(), item->data().toInt());
        }
        menus.emplace_back(popup->text().toStdString(), items);
    }
    using Items = std::vector<std::pair<std::string, int>>;
    // Exit sends 2, which is IDCANCEL. The loop below skips it because cancelling is covered by
    // the MenuExit ending case.
    const std::vector<std::pair<std::string, Items>> expected = {
        {"file", {{"Open...", 57601}, {"Save...", 57603}, {"Exit", 2}}},
        {"Info", {{"Info...", 32774}}},
        {"pall", {{"Set pall...", 32776}}},
        {"About", {{"About", 32775}}},
    };
    EXPECT_EQ(menus, expected);

    // Each item sends its command with notification code 0.
    for (const auto& [menu, items] : expected) {
        for (const auto& [text, id] : items) {
            if (id == IDCANCEL) continue;
            dialog.log.clear();
            TriggerMenuItem(h, QString::fromStdString(text));
            // Exactly one message per trigger: the menu delivers WM_COMMAND and nothing else.
            ASSERT_EQ(dialog.log.size(), 1u) << text;
            EXPECT_EQ(dialog.log[0].message, WM_COMMAND);
            // MakeWParam(id, 0) puts the command id in the low word and notification code 0 in the
            // high word.
            EXPECT_EQ(dialog.log[0].wParam, MakeWParam(static_cast<unsigned>(id), 0)) << text;
        }
    }
}

TEST(QtMainWindow, StripShowsTheFieldsLeftToRightAndStartsInTheFileNameEdit) {
    CViewerDialog viewer(QtHost());
    HWND h = CreateFromTemplate(ids::kViewerDialog, 0, &viewer);
    ASSERT_NE(h, 0);
    WindowGuard guard{h};

    const std::vector<int> leftToRight = {
        ids::kFileNameEdit, ids::kPaletteNameEdit, ids::kImgXEdit,          ids::kImgYEdit,
        ids::kTypeEdit,     ids::kAlignLeftButton, ids::kAlignOffsetButton, ids::kAlignRightButton};
    int previousRight = -1;
    for (int id : leftToRight) {
        QWidget* widget = ControlWidget(h, id);
        ASSERT_NE(widget, nullptr) << id;
        // left() + width() is one past right(), so controls that touch still pass. Any overlap
        // fails.
        EXPECT_GE(widget->geometry().left(), previousRight) << id << " overlaps its left neighbour";
        previousRight = widget->geometry().left() + widget->width();
    }
    // The progress bar lies above the two name edits.
    QRect bar = ControlWidget(h, ids::kProgressBar)->geometry();
    QRect name = ControlWidget(h, ids::kFileNameEdit)->geometry();
    QRect palette = ControlWidget(h, ids::kPaletteNameEdit)->geometry();
    EXPECT_LE(bar.bottom(), name.top());
    // The one-pixel tolerance allows the bar to start at most one pixel right of the name edit.
    EXPECT_LE(bar.left(), name.left() + 1);
    // The bar reaches at least to the start of the palette edit, so it spans both name edits.
    EXPECT_GE(bar.right(), palette.left());

    // The show exchange of the initialisation: three zeros and two empty texts, read-only.
    const std::vector<std::pair<int, std::string>> texts = {{ids::kTypeEdit, "0"},
                                                            {ids::kImgXEdit, "0"},
                                                            {ids::kImgYEdit, "0"},
                                                            {ids::kFileNameEdit, ""},
                                                            {ids::kPaletteNameEdit, ""}};
    for (const auto& [id, text] : texts) {
        EXPECT_EQ(QtHost().GetControlText(h, id), text) << id;
        auto* edit = qobject_cast<QLineEdit*>(ControlWidget(h, id));
        ASSERT_NE(edit, nullptr) << id;
        EXPECT_TRUE(edit->isReadOnly()) << id;
        EXPECT_EQ(edit->text().toStdString(), text) << id;
    }
    auto* progress = qobject_cast<QProgressBar*>(ControlWidget(h, ids::kProgressBar));
    ASSERT_NE(progress, nullptr);
    EXPECT_FALSE(progress->isTextVisible());
    EXPECT_EQ(progress->value(), progress->minimum());

    // Initial focus is on the file name edit, not on the first button.
    EXPECT_EQ(QtHost().GetFocusControl(h), ids::kFileNameEdit);

    // Tab visits the tab stops in creation order.
    std::vector<int> tabOrder;
    QWidget* start = ControlWidget(h, ids::kFileNameEdit);
    QWidget* next = start;
    // Walks Qt's focus chain from the file name edit. It collects ids of tab-focus widgets that
    // are controls of this window. The cap of 20 ends the walk if the chain never returns to its
    // start.
    do {
        if (next->focusPolicy() & Qt::TabFocus) {
            int id = Window(h)->ControlIdOf(next);
            if (id != kNoControlId) tabOrder.push_back(id);
        }
        next = next->nextInFocusChain();
    } while (next != start && tabOrder.size() < 20);
    // Tab order follows creation order, not position. The palette edit, left of the number fields
    // on screen, comes after the type edit.
    const std::vector<int> expectedOrder = {ids::kFileNameEdit,      ids::kImgXEdit,
                                            ids::kImgYEdit,          ids::kTypeEdit,
                                            ids::kPaletteNameEdit,   ids::kAlignLeftButton,
                                            ids::kAlignOffsetButton, ids::kAlignRightButton};
    EXPECT_EQ(tabOrder, expectedOrder);
}

TEST(QtMainWindow, CreationSendsCreateBeforeTheControlsAndInitDialogAfter) {
    RecordingDialog dialog(ids::kViewerDialog);
    HWND h = CreateFromTemplate(ids::kViewerDialog, 0, &dialog);
    ASSERT_NE(h, 0);
    WindowGuard guard{h};
    // The target already knows its handle when its first message arrives.
    EXPECT_EQ(dialog.handleAtFirstMessage, h);
    ASSERT_GE(dialog.log.size(), 2u);
    EXPECT_EQ(dialog.log[0].message, WM_CREATE);
    // WM_CREATE arrives before any control exists, and WM_INITDIALOG arrives once all have been
    // created.
    EXPECT_FALSE(dialog.log[0].controlsExist);
    EXPECT_EQ(dialog.log[1].message, WM_INITDIALOG);
    EXPECT_TRUE(dialog.log[1].controlsExist);
}

// How a key or click ends the main window's modal loop.
struct EndingCase {
    const char* name;
    std::function<void(HWND)> act;
    int result;
    // Compared with the end of the message log only. Earlier messages, such as those from key
    // handling, are ignored.
    std::vector<UINT> tail;  // the last messages the target received
};

// Makes gtest print a case by its name rather than by its bytes.
void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }

class QtMainWindowEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(QtMainWindowEnding, EndsWithTheDialogResult) {
    const EndingCase& c = GetParam();
    RecordingDialog dialog(ids::kViewerDialog);
    HWND h = CreateFromTemplate(ids::kViewerDialog, 0, &dialog);
    ASSERT_NE(h, 0);
    WindowGuard guard{h};
    // Cleared after creation, so creation messages never fall into the compared tail.
    dialog.log.clear();
    Then([&] {
        c.act(h);
        return true;
    });
    EXPECT_EQ(RunModal(h), c.result);
    std::vector<UINT> messages = dialog.Messages();
    ASSERT_GE(messages.size(), c.tail.size());
    // Takes the last tail.size() messages of the log and requires them to equal the expected tail.
    EXPECT_EQ(std::vector<UINT>(messages.end() - static_cast<std::ptrdiff_t>(c.tail.size()),
                                messages.end()),
              c.tail);
    // Ending the loop hides the window but does not destroy it. Window(h) is still valid until the
    // guard runs.
    EXPECT_FALSE(Window(h)->isVisible());
}

// Escape and Exit send IDCANCEL directly. Return and keypad Enter in an edit give IDOK. Alt+F4 and
// the close box pass through WM_SYSCOMMAND and WM_CLOSE before the cancelling command. close()
// returns false because the window stays open until the modal loop ends it.
INSTANTIATE_TEST_SUITE_P(
    Keys, QtMainWindowEnding,
    ::testing::Values(
        EndingCase{"Escape",
                   [](HWND h) { qttest::PressKey(Window(h), Qt::Key_Escape); },
                   IDCANCEL,
                   {WM_COMMAND}},
        EndingCase{"ReturnInEdit",
                   [](HWND h) { qttest::PressKey(Window(h), Qt::Key_Return); },
                   IDOK,
                   {WM_COMMAND}},
        EndingCase{"KeypadEnterInEdit",
                   [](HWND h) { qttest::PressKey(Window(h), Qt::Key_Enter, Qt::KeypadModifier); },
                   IDOK,
                   {WM_COMMAND}},
        EndingCase{"AltF4",
                   [](HWND h) { qttest::PressKey(Window(h), Qt::Key_F4, Qt::AltModifier); },
                   IDCANCEL,
                   {WM_SYSCOMMAND, WM_CLOSE, WM_COMMAND}},
        EndingCase{"CloseBox",
                   [](HWND h) { EXPECT_FALSE(Window(h)->close()); },
                   IDCANCEL,
                   {WM_SYSCOMMAND, WM_CLOSE, WM_COMMAND}},
        EndingCase{"MenuExit",
                   [](HWND h) { TriggerMenuItem(h, QStringLiteral("Exit")); },
                   IDCANCEL,
                   {WM_COMMAND}}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

// Return or Enter on a focused button presses that button, not the default OK. None of these ends
// the loop.
TEST(QtMainWindow, EnterOnAButtonPressesThatButtonAndTheWindowStays) {
    RecordingDialog dialog(ids::kViewerDialog);
    HWND h = CreateFromTemplate(ids::kViewerDialog, 0, &dialog);
    ASSERT_NE(h, 0);
    WindowGuard guard{h};
    dialog.log.clear();
    Then([&] {
        // Three presses in turn: Return on a focused button, a mouse click, then keypad Enter on
        // another focused button.
        ControlWidget(h, ids::kAlignLeftButton)->setFocus();
        qttest::PressKey(Window(h), Qt::Key_Return);
        static_cast<QPushButton*>(ControlWidget(h, ids::kAlignOffsetButton))->click();
        ControlWidget(h, ids::kAlignRightButton)->setFocus();
        qttest::PressKey(Window(h), Qt::Key_Enter, Qt::KeypadModifier);
        return true;
    });
    // A second step checks the window survived all three presses. Escape then ends it, so the last
    // command is IDCANCEL.
    Then([&] {
        EXPECT_TRUE(Window(h)->isVisible()) << "the window ended on a button";
        qttest::PressKey(Window(h), Qt::Key_Escape);
        return true;
    });
    EXPECT_EQ(RunModal(h), IDCANCEL);
    const std::vector<unsigned> expected = {ids::kAlignLeftButton, ids::kAlignOffsetButton,
                                            ids::kAlignRightButton, IDCANCEL};
    EXPECT_EQ(dialog.Commands(), expected);
    // Every command, whether from a key or a click, carries notification code 0.
    for (const RecordingDialog::Entry& e : dialog.log) {
        if (e.message == WM_COMMAND) {
            EXPECT_EQ(HiWord(e.wParam), 0u);
        }
    }
}

TEST(QtMainWindow, TimersTickWithTheirIdsUntilKilledAndEndWithTheWindow) {
    RecordingDialog dialog(ids::kViewerDialog);
    HWND h = CreateFromTemplate(ids::kViewerDialog, 0, &dialog);
    ASSERT_NE(h, 0);
    // Sets two timers: id 7 every 10 ms and id 9 every 1 ms. SetTimer returns true when the timer
    // is set.
    ASSERT_TRUE(QtHost().SetTimer(h, 7, 10));
    ASSERT_TRUE(QtHost().SetTimer(h, 9, 1));
    std::map<WPARAM, int> ticks;
    // Counts WM_TIMER ticks per id, taken from wParam. The dialog ends with 5 once both ids have
    // ticked twice, which shows the timers run side by side.
    dialog.onMessage = [&](UINT message, WPARAM id) {
        if (message != WM_TIMER) return;
        ++ticks[id];
        // ticks[7] and ticks[9] create both keys at the first tick. Any other id therefore makes
        // the map size 3, not 2.
        if (ticks[7] >= 2 && ticks[9] >= 2) dialog.EndDialog(5);
    };
    EXPECT_EQ(RunModal(h), 5);
    EXPECT_EQ(ticks.size(), 2u) << "a tick carried an id that was never set";

    // Killing a timer succeeds once. A second kill, or a kill of an id never set, returns false.
    EXPECT_TRUE(QtHost().KillTimer(h, 7));
    EXPECT_FALSE(QtHost().KillTimer(h, 7));
    EXPECT_FALSE(QtHost().KillTimer(h, 42));

    dialog.log.clear();
    QtHost().DestroyWindow(h);
    // Destruction delivers exactly one message, WM_DESTROY. Afterwards the handle is unknown, and
    // timer calls on it fail.
    EXPECT_EQ(dialog.Messages(), std::vector<UINT>{WM_DESTROY});
    EXPECT_EQ(QtHost().Window(h), nullptr);
    EXPECT_FALSE(QtHost().SetTimer(h, 9, 10));
    EXPECT_FALSE(QtHost().KillTimer(h, 9));
}

TEST(QtMainWindow, WindowMenuIsLeftToTheDesktop) {
    CViewerDialog viewer(QtHost());
    HWND h = CreateFromTemplate(ids::kViewerDialog, 0, &viewer);
    ASSERT_NE(h, 0);
    WindowGuard guard{h};
    // The window has no system menu of its own. Icon metrics report 32 x 32.
    EXPECT_FALSE(QtHost().HasSystemMenu(h));
    EXPECT_EQ(QtHost().GetSystemMetrics(SM_CXICON), 32);
    EXPECT_EQ(QtHost().GetSystemMetrics(SM_CYICON), 32);
    // The viewer set its icon as the window's icon during the initialisation.
    EXPECT_FALSE(Window(h)->windowIcon().isNull());
}

TEST(QtProgressBar, FollowsRangeAndPositionAndPaintsAtOnce) {
    RecordingDialog dialog(ids::kViewerDialog);
    HWND h = CreateFromTemplate(ids::kViewerDialog, 0, &dialog);
    ASSERT_NE(h, 0);
    WindowGuard guard{h};
    Window(h)->show();
    QApplication::processEvents();
    auto* bar = qobject_cast<QProgressBar*>(ControlWidget(h, ids::kProgressBar));
    ASSERT_NE(bar, nullptr);

    struct PaintCounter : QObject {
        int paints = 0;
        // Counts paint events reaching the bar. Returning false lets each paint go on.
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    bar->installEventFilter(&counter);

    // PBM_SETRANGE32 returns the previous range with the minimum in the low word and the maximum
    // in the high word. Here that is the starting range 0 to 100.
    EXPECT_EQ(QtHost().SendControlMessage(h, ids::kProgressBar, PBM_SETRANGE32, 0, 200),
              static_cast<LRESULT>(MakeWParam(0, 100)));
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 200);
    int paintsBefore = counter.paints;
    // PBM_SETPOS returns the previous position, 0 here.
    EXPECT_EQ(QtHost().SendControlMessage(h, ids::kProgressBar, PBM_SETPOS, 100, 0), 0);
    EXPECT_EQ(bar->value(), 100);
    // No event loop turn between the message and the paint: a decoder dispatches none.
    EXPECT_GT(counter.paints, paintsBefore);

    // Returns the previous position, 100. The bar's value 500 is past the maximum, and the bar
    // must show it at the maximum, 200.
    EXPECT_EQ(QtHost().SendControlMessage(h, ids::kProgressBar, PBM_SETPOS, 500, 0), 100);
    EXPECT_EQ(bar->value(), 200) << "a position past the range is not held at the end";

    // An empty range shows an empty bar, not a busy one.
    QtHost().SendControlMessage(h, ids::kProgressBar, PBM_SETRANGE32, 0, 0);
    QtHost().SendControlMessage(h, ids::kProgressBar, PBM_SETPOS, 0, 0);
    EXPECT_LT(bar->minimum(), bar->maximum());
    EXPECT_EQ(bar->value(), bar->minimum());

    // Range 3..7, position 5: half way.
    QtHost().SendControlMessage(h, ids::kProgressBar, PBM_SETRANGE32, 3, 7);
    QtHost().SendControlMessage(h, ids::kProgressBar, PBM_SETPOS, 5, 0);
    EXPECT_EQ(bar->minimum(), 3);
    EXPECT_EQ(bar->maximum(), 7);
    EXPECT_EQ(bar->value(), 5);

    // Other controls do not take progress messages.
    EXPECT_EQ(QtHost().SendControlMessage(h, ids::kFileNameEdit, PBM_SETPOS, 3, 0), 0);
    EXPECT_EQ(QtHost().GetControlText(h, ids::kFileNameEdit), "");
    bar->removeEventFilter(&counter);
}

TEST(QtControls, EditTextsRoundTripUtf8AndShowTheirStart) {
    RecordingDialog dialog(ids::kViewerDialog);
    HWND h = CreateFromTemplate(ids::kViewerDialog, 0, &dialog);
    ASSERT_NE(h, 0);
    WindowGuard guard{h};
    // A long Cyrillic name must come back byte for byte. A cursor at 0 shows the start of the name
    // rather than its end.
    const std::string name = "очень_длинное_имя_файла_с_палитрой_номер_12345.til";
    QtHost().SetControlText(h, ids::kFileNameEdit, name);
    EXPECT_EQ(QtHost().GetControlText(h, ids::kFileNameEdit), name);
    auto* edit = qobject_cast<QLineEdit*>(ControlWidget(h, ids::kFileNameEdit));
    EXPECT_EQ(edit->text(), QString::fromUtf8(name.c_str()));
    EXPECT_EQ(edit->cursorPosition(), 0);
    // For an unknown control id, HasControl is false and GetControlText gives an empty string.
    EXPECT_FALSE(QtHost().HasControl(h, 4242));
    EXPECT_EQ(QtHost().GetControlText(h, 4242), "");
}

TEST(QtAboutBox, ShowsItsTextsAndIconsCentredOverTheOwner) {
    CViewerDialog viewer(QtHost());
    HWND main = CreateFromTemplate(ids::kViewerDialog, 0, &viewer);
    ASSERT_NE(main, 0);
    WindowGuard mainGuard{main};
    // The owner is shown first, so centring is measured against its real on-screen geometry.
    Window(main)->show();
    QApplication::processEvents();

    CAboutDialog about(QtHost());
    HWND h = CreateFromTemplate(ids::kAboutDialog, main, &about);
    ASSERT_NE(h, 0);
    WindowGuard guard{h};
    QtDialogWindow* w = Window(h);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("About Quorvex"));
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_EQ(w->MenuBar(), nullptr);
    // Focus starts on the OK button.
    EXPECT_EQ(QtHost().GetFocusControl(h), IDOK);

    // Text controls show their texts exactly, word-wrapped, line breaks kept.
    std::vector<QString> texts;
    std::vector<QLabel*> icons;
    for (const QtControl& control : w->Controls()) {
        auto* label = qobject_cast<QLabel*>(control.widget);
        if (control.kind == ControlKind::Text) {
            ASSERT_NE(label, nullptr);
            EXPECT_TRUE(label->wordWrap());
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            texts.push_back(label->text());
        } else if (control.kind == ControlKind::Icon) {
            ASSERT_NE(label, nullptr);
            icons.push_back(label);
        }
    }
    const std::vector<QString> expectedTexts = {QString::fromUtf8(kAboutTitleText),
                                                QString::fromUtf8(kAboutContactText),
                                                QString::fromUtf8(kAboutDescriptionText)};
    EXPECT_EQ(texts, expectedTexts);
    // The description constant holds the Russian text.
    EXPECT_TRUE(expectedTexts[2].contains(QStringLiteral("Данная прога")));

    // Icons: 128, 128, 130, 130, each the 32 x 32 image of 256 colours, pixel for pixel.
    ASSERT_EQ(icons.size(), 4u);
    const int iconIds[] = {ids::kAppIcon, ids::kAppIcon, ids::kAboutIcon, ids::kAboutIcon};
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const IconResource* resource = ViewerResources().FindIcon(iconIds[i]);
        ASSERT_NE(resource, nullptr);
        // Picks the resource's image that is 32 wide with 256 colours. If several match, the last
        // one wins.
        const IconImage* rich = nullptr;
        for (const IconImage& image : resource->images) {
            if (image.width == 32 && image.colours == 256) rich = &image;
        }
        ASSERT_NE(rich, nullptr);
        // Converting to ARGB32 makes pixel() comparable with the resource's argb values.
        QImage shown = icons[i]->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(shown.size(), QSize(32, 32));
        int differing = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                // argb is stored row by row, 32 values per row, so pixel (x, y) is at y * 32 + x.
                if (shown.pixel(x, y) != rich->argb[static_cast<std::size_t>(y) * 32 + x]) {
                    ++differing;
                }
            }
        }
        EXPECT_EQ(differing, 0) << "icon " << i;
    }
    // Top corners hold icon 128, bottom corners 130, the OK button between the bottom ones.
    QRect ok = ControlWidget(h, IDOK)->geometry();
    EXPECT_LT(icons[0]->geometry().left(), icons[1]->geometry().left());
    EXPECT_LT(icons[2]->geometry().right(), ok.left());
    EXPECT_GT(icons[3]->geometry().left(), ok.right());

    // Centred over the owner and modal.
    QPoint aboutCentre = w->geometry().center();
    QPoint mainCentre = Window(main)->frameGeometry().center();
    // Allows up to 2 px from the owner's frame centre, to absorb rounding in the centring.
    EXPECT_LE(std::abs(aboutCentre.x() - mainCentre.x()), 2);
    EXPECT_LE(std::abs(aboutCentre.y() - mainCentre.y()), 2);
    EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
}

TEST(QtAboutBox, OkEnterEscapeAndCloseEndItAndTheOwnerIsBlockedMeanwhile) {
    // The owner records its messages, so any command that leaks out of the box shows up in its
    // log.
    RecordingDialog viewer(ids::kViewerDialog);
    HWND main = CreateFromTemplate(ids::kViewerDialog, 0, &viewer);
    ASSERT_NE(main, 0);
    WindowGuard mainGuard{main};
    Window(main)->show();

    struct Case {
        const char* name;
        std::function<void(QtDialogWindow*)> act;
        int result;
    };
    const std::vector<Case> cases = {
        {"OK",
         [](QtDialogWindow* w) {
             qobject_cast<QPushButton*>(w->FindControl(IDOK)->widget)->click();
         },
         IDOK},
        {"Enter", [](QtDialogWindow* w) { qttest::PressKey(w, Qt::Key_Return); }, IDOK},
        {"Escape", [](QtDialogWindow* w) { qttest::PressKey(w, Qt::Key_Escape); }, IDCANCEL},
        {"Close", [](QtDialogWindow* w) { w->close(); }, IDCANCEL},
    };
    // Each case builds a fresh box from the template, and its guard destroys it at the end of the
    // iteration.
    for (const Case& c : cases) {
        CAboutDialog about(QtHost());
        HWND h = CreateFromTemplate(ids::kAboutDialog, main, &about);
        ASSERT_NE(h, 0);
        WindowGuard guard{h};
        // Cleared per case, so only messages sent while this box was open are checked.
        viewer.log.clear();
        Then([&] {
            // The box is the modal window: the owner takes no input while it is open.
            EXPECT_EQ(QApplication::activeModalWidget(), Window(h)) << c.name;
            EXPECT_TRUE(Window(h)->isVisible());
            c.act(Window(h));
            return true;
        });
        EXPECT_EQ(RunModal(h), c.result) << c.name;
        // Enter and Escape are handled by the box. Neither reaches the owner as a command.
        EXPECT_TRUE(viewer.Commands().empty()) << c.name;
        EXPECT_TRUE(Window(main)->isVisible());
    }
}

TEST(QtWindowMessages, DefaultProcessingOfWindowMenuCommandsAndIcons) {
    RecordingDialog dialog(ids::kViewerDialog);
    HWND h = CreateFromTemplate(ids::kViewerDialog, 0, &dialog);
    ASSERT_NE(h, 0);
    WindowGuard guard{h};
    QtDialogWindow* w = Window(h);
    w->show();
    QApplication::processEvents();

    QtHost().DefWindowProc(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    // While minimised, the window is iconic and its on-screen client rectangle is empty.
    EXPECT_TRUE(QtHost().IsIconic(h));
    EXPECT_EQ(QtHost().ClientRectOnScreen(h), RECT{});
    QtHost().DefWindowProc(h, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(QtHost().IsIconic(h));

    // WM_SETICON returns the previous icon id: 0 at first, then the icon set by the first call.
    EXPECT_EQ(QtHost().DefWindowProc(h, WM_SETICON, ICON_BIG, ids::kAppIcon), 0);
    EXPECT_EQ(QtHost().DefWindowProc(h, WM_SETICON, ICON_BIG, ids::kAboutIcon), ids::kAppIcon);
    EXPECT_FALSE(w->windowIcon().isNull());

    // Close through the default processing reaches the dialog as WM_CLOSE, which cancels it.
    dialog.log.clear();
    QtHost().DefWindowProc(h, WM_SYSCOMMAND, SC_CLOSE, 0);
    // SC_CLOSE reaches the dialog as WM_CLOSE, then as the cancelling WM_COMMAND. RunModal,
    // started only after that, still returns IDCANCEL.
    EXPECT_EQ(dialog.Messages(), (std::vector<UINT>{WM_CLOSE, WM_COMMAND}));
    EXPECT_EQ(RunModal(h), IDCANCEL);
}
