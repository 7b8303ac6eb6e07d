// Message boxes and the open and save dialogs of the Qt platform.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/file_filter.h"
#include "platform/window/qt/dialog_window.h"
#include "platform/window/qt/qt_file_filter.h"
#include "platform/window/resources.h"
#include "qt_test_support.h"
#include "ui/resource_ids.h"
#include "ui/resources.h"

using namespace win;
using qttest::QtHost;
using qttest::Then;

namespace {

// Takes every message and answers 0. The owner window's own code then adds nothing, and the tests
// see only what the platform's handling does.
class NullTarget : public MessageTarget {
  public:
    void OnAttach(HWND) override {}
    LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return 0; }
};

// Uses the viewer's filter format: description and pattern alternate, separated by '|', and an
// empty pair '||' ends the list. It yields the two file types the open dialog test expects.
const char kTilFilter[] = "Quorvex til files (*.til)|*.til|All files(*.*)|*.*||";

template <class T>
T* ActiveModal() {
    // Gives null when no modal widget is active or when the active one is of another type. Steps
    // then return false instead of touching a half-open dialog.
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

// Types a name into the dialog's file name field, as a user does.
void TypeName(QFileDialog* dialog, const QString& name) {
    // fileNameEdit is the object name of the name field in Qt's own non-native dialog. The open
    // test checks DontUseNativeDialog, and this lookup relies on it. Setting the text bypasses
    // keystrokes but leaves the name as accept reads it.
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
}

// The names the dialog lists in its current folder, once its model has read the folder.
QSet<QString> ListedNames(QFileDialog* dialog, int expected, QDeadlineTimer deadline) {
    // listView is the non-native dialog's file list. Without it the result is empty, and the
    // caller's exact comparison fails.
    auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    if (list == nullptr) return {};
    QSet<QString> names;
    // The dialog reads the folder in the background. The loop pumps events in 20 ms slices and
    // re-reads the rows until at least `expected` names appear. On timeout it returns what it has,
    // so a slow folder fails the comparison instead of hanging.
    while (!deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QAbstractItemModel* model = list->model();
        // Starts from an empty set each pass, so rows left over from a previous filter are not
        // kept.
        names.clear();
        for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
            names.insert(model->index(row, 0, list->rootIndex()).data().toString());
        }
        // A count at or above `expected` ends the wait. Extra names are still caught, because the
        // caller compares exact sets.
        if (names.size() >= expected) break;
    }
    return names;
}

// Provides a temporary folder of one-byte files and a shown viewer main window that owns every
// dialog.
class QtCommonDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // Two names match *.til, one of them upper-case. pal.x, notes.txt and README (no
        // extension) do not, so the two filters list different sets.
        for (const char* name : {"Knight.TIL", "b.til", "pal.x", "notes.txt", "README"}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        // Builds the owner from the viewer's main template with a target that ignores its
        // messages.
        const DialogTemplate* dialog = ViewerResources().FindDialogTemplate(ids::kViewerDialog);
        ASSERT_NE(dialog, nullptr);
        owner = QtHost().CreateDialogWindow(*dialog, 0, &target);
        ASSERT_NE(owner, 0);
        QtHost().Window(owner)->show();
    }
    // Only the window needs destroying. QTemporaryDir removes the folder and its files when the
    // fixture is destroyed.
    void TearDown() override { QtHost().DestroyWindow(owner); }

    // QFile::encodeName gives the path in the local 8-bit file-name encoding. FileDialogResult
    // paths are compared against that form.
    std::string Folder() const { return QFile::encodeName(folder.path()).toStdString(); }

    QTemporaryDir folder;
    NullTarget target;
    HWND owner = 0;
};

}  // namespace

TEST_F(QtCommonDialogs, MessageBoxShowsTextAndCaptionWithOneOkButtonAndNoIcon) {
    // The backtick, the Cyrillic second line and the tag-like text together test byte-exact UTF-8
    // and literal display. The PlainText check means the tags are shown, not applied.
    const std::string text = "Can`t open til file!\nВторая строка <b>not bold</b>";
    bool seen = false;
    Then([&] {
        auto* box = ActiveModal<QMessageBox>();
        if (box == nullptr) return false;
        seen = true;
        EXPECT_EQ(box->text(), QString::fromUtf8(text.c_str()));
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Open file Error!"));
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        // The box is parented to the owner's widget, not to the desktop.
        EXPECT_EQ(box->parentWidget(), QtHost().Widget(owner));
        box->button(QMessageBox::Ok)->click();
        return true;
    });
    EXPECT_EQ(QtHost().MessageBox(owner, text, "Open file Error!", MB_OK), IDOK);
    EXPECT_TRUE(seen);

    // Escape closes it too.
    Then([&] {
        auto* box = ActiveModal<QMessageBox>();
        if (box == nullptr) return false;
        // With Ok as the only button, Escape ends the box through it, so the result is still IDOK.
        qttest::PressKey(box, Qt::Key_Escape);
        return true;
    });
    EXPECT_EQ(QtHost().MessageBox(owner, "x", "y", MB_OK), IDOK);
}

TEST_F(QtCommonDialogs, OpenDialogListsWhatTheFiltersMatchAndReturnsTheChosenFile) {
    FileDialogRequest request;
    request.open = true;
    // OFN_FILEMUSTEXIST appears as the ExistingFile mode checked below.
    request.flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
    request.filter = kTilFilter;
    request.initialDir = Folder();
    QSet<QString> tilNames, allNames;
    Then([&] {
        auto* dialog = ActiveModal<QFileDialog>();
        if (dialog == nullptr) return false;
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
        // The user sees the descriptions exactly as the viewer wrote them.
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        EXPECT_NE(types, nullptr);
        if (types != nullptr) {
            EXPECT_EQ(types->count(), 2);
            EXPECT_EQ(types->itemText(0), QStringLiteral("Quorvex til files (*.til)"));
            EXPECT_EQ(types->itemText(1), QStringLiteral("All files(*.*)"));
        }
        // The first filter lists only the two .til names, Knight.TIL included, although Qt matches
        // these patterns case-sensitively.
        tilNames = ListedNames(dialog, 2, QDeadlineTimer(3000));
        // Switches to the second filter, "All files", whose pattern becomes a bare * and lists all
        // five names.
        dialog->selectNameFilter(dialog->nameFilters().value(1));
        allNames = ListedNames(dialog, 5, QDeadlineTimer(3000));
        TypeName(dialog, QStringLiteral("Knight.TIL"));
        // A direct connection runs accept inside this step, as pressing the Open button would,
        // before the step returns.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        return true;
    });
    std::optional<FileDialogResult> result = QtHost().FileDialog(owner, request);
    EXPECT_EQ(tilNames, (QSet<QString>{"Knight.TIL", "b.til"}));
    EXPECT_EQ(allNames, (QSet<QString>{"Knight.TIL", "b.til", "pal.x", "notes.txt", "README"}));
    ASSERT_TRUE(result.has_value());
    // pathName is the folder, a '/', then the chosen name. fileName is the bare name.
    EXPECT_EQ(result->pathName, Folder() + "/Knight.TIL");
    EXPECT_EQ(result->fileName, "Knight.TIL");
}

TEST_F(QtCommonDialogs, CancelledDialogGivesNothing) {
    FileDialogRequest request;
    request.filter = kTilFilter;
    request.initialDir = Folder();
    Then([&] {
        auto* dialog = ActiveModal<QFileDialog>();
        if (dialog == nullptr) return false;
        // Cancel ends the dialog with no result, and FileDialog returns an empty optional.
        dialog->reject();
        return true;
    });
    EXPECT_FALSE(QtHost().FileDialog(owner, request).has_value());
}

TEST_F(QtCommonDialogs, SaveDialogOffersTheInitialNameAndAcceptsNewAndExistingNames) {
    FileDialogRequest request;
    request.open = false;
    // The default extension is given without its dot. The typed "picture" comes back as
    // "picture.tga".
    request.defaultExt = "tga";
    request.initialName = "knight.tga";
    request.filter = "TGA (*.TGA)|*.TGA|All files(*.*)|*.*||";
    request.initialDir = Folder();

    Then([&] {
        auto* dialog = ActiveModal<QFileDialog>();
        if (dialog == nullptr) return false;
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        // The initial name is preselected in the save dialog.
        EXPECT_EQ(QFileInfo(dialog->selectedFiles().value(0)).fileName(),
                  QStringLiteral("knight.tga"));
        // A new name without an extension gets the default one.
        TypeName(dialog, QStringLiteral("picture"));
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        return true;
    });
    std::optional<FileDialogResult> result = QtHost().FileDialog(owner, request);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->pathName, Folder() + "/picture.tga");
    EXPECT_EQ(result->fileName, "picture.tga");

    // An existing file is taken without a question.
    Then([&] {
        auto* dialog = ActiveModal<QFileDialog>();
        if (dialog == nullptr) return false;
        // notes.txt already exists and does not match the TGA filter. It is accepted as typed,
        // with no overwrite question and no default extension added.
        TypeName(dialog, QStringLiteral("notes.txt"));
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        return true;
    });
    result = QtHost().FileDialog(owner, request);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->fileName, "notes.txt");
    EXPECT_TRUE(qttest::UnexpectedMessageBoxes().empty());
}

// The wildcards handed to Qt accept exactly the names the viewer's own matcher accepts, even
// where Qt compares case-sensitively.
TEST(QtFileFilter, WildcardsAgreeWithTheMatcher) {
    // Covers a plain extension, an upper-case extension, *.*, a literal stem with any extension,
    // '?', a star between letters, a bare star, '?' inside the extension, and a name with two
    // dots.
    const std::vector<std::string> patterns = {"*.til", "*.TGA", "*.*",   "pal.*", "?.spl",
                                               "a*b",   "*",     "*.s?l", "x.y.*"};
    // Includes case variants, a double extension, a longer extension, names with no dot or a
    // leading dot, one-letter and two-letter stems, and non-ASCII stems.
    const std::vector<std::string> names = {
        "knight.til", "KNIGHT.TIL", "knight.til.bak", "knight.tilx", "a.TGA",   "b.tga",
        "README",     "pal",        "pal.x",          "PAL.SPL",     "palette", "1.spl",
        "12.spl",     "ab",         "aXXb",           "aXXbc",       ".til",    "x.y",
        "x.y.z",      "x.yz",       "1.SPL",          "я.spl",       "я.til"};
    for (const std::string& pattern : patterns) {
        // One pattern can become several wildcards, and a name matches if any of them does. For
        // example, pal.* becomes a form with a dot and a bare pal.
        QStringList wildcards = QtWildcards(pattern);
        ASSERT_FALSE(wildcards.isEmpty()) << pattern;
        for (const std::string& name : names) {
            bool qt = false;
            for (const QString& wildcard : wildcards) {
                // Matching is case-sensitive on purpose. The bracket classes QtWildcards writes
                // must supply the case folding themselves.
                qt = qt || QRegularExpression::fromWildcard(wildcard, Qt::CaseSensitive)
                               .match(QString::fromUtf8(name.c_str()))
                               .hasMatch();
            }
            // Every pattern and name pair must agree with the viewer's own matcher.
            EXPECT_EQ(qt, MatchesFilterPattern(pattern, name)) << pattern << " on " << name;
        }
    }
}

TEST(QtFileFilter, NameFiltersKeepTheDescriptionsInFront) {
    QStringList filters = QtNameFilters(ParseFileFilter(kTilFilter));
    // Each description is kept as written, and Qt's parenthesised pattern list is appended. *.til
    // becomes *.[tT][iI][lL], and *.* becomes *.
    EXPECT_EQ(filters,
              (QStringList{"Quorvex til files (*.til) (*.[tT][iI][lL])", "All files(*.*) (*)"}));
    filters = QtNameFilters(ParseFileFilter("Palettes|*.spl;pal.*||"));
    // Patterns separated by ';' become one space-separated list. pal.* adds both its dotted form
    // and the bare name pal.
    EXPECT_EQ(filters, (QStringList{"Palettes (*.[sS][pP][lL] [pP][aA][lL].* [pP][aA][lL])"}));
}
