// The About box as the Qt platform really shows it: CAboutDialog::DoModal runs its own modal loop
// while a step looks at the window on screen (texts, layout, focus, size), renders it, checks that
// every text is drawn whole and in real glyphs, and then presses OK. The message box of a command
// is rendered the same way, for its backtick apostrophe.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/window/cwnd.h"
#include "platform/window/qt/dialog_window.h"
#include "qt_test_support.h"
#include "ui/about_dialog.h"
#include "ui/resource_ids.h"

using namespace win;
using qttest::QtHost;
using qttest::Then;

namespace {

constexpr char kTitle[] = "Quorvex  Til file Viewer Version 1.0\nbetta.";
constexpr char kDescription[] =
    "Данная прога созданна  для просмотра и ковертирования файлов формата til из такой игры как "
    "Quorvex.\nДанная программа не извлекает файлов из архива игры, а только работает с "
    "графическими файлами.\n";

// Pixels of `rect` in `image` that differ from `background`.
int InkPixels(const QImage& image, const QRect& rect, QRgb background) {
    int ink = 0;
    const QRect inside = rect & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF)) ++ink;
        }
    }
    return ink;
}

// One character drawn alone in `font`, black on white, as the text drawing would draw it (font
// fallback included).
QImage Glyph(const QFont& font, char32_t c) {
    QFontMetrics metrics(font);
    QImage image(metrics.height() * 2, metrics.height() * 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(2, metrics.ascent() + 2), QString::fromUcs4(&c, 1));
    return image;
}

// Every character of `text` that is not a space or line break is drawn as a real glyph:
// it leaves ink, and not the box a font draws for a character it does not have.
void ExpectRealGlyphs(const QFont& font, const QString& text) {
    // A private-use character no font has: the font draws its missing-glyph box for it.
    const QImage missing = Glyph(font, U'\U0010FFFD');
    ASSERT_GT(InkPixels(missing, missing.rect(), qRgb(255, 255, 255)), 0);
    std::set<char32_t> seen;
    for (char32_t c : text.toStdU32String()) {
        if (c == U' ' || c == U'\n' || !seen.insert(c).second) continue;
        const QImage glyph = Glyph(font, c);
        EXPECT_GT(InkPixels(glyph, glyph.rect(), qRgb(255, 255, 255)), 0)
            << "U+" << std::hex << static_cast<unsigned>(c);
        EXPECT_TRUE(glyph != missing)
            << "U+" << std::hex << static_cast<unsigned>(c) << " is drawn as a missing glyph";
    }
}

// Every check of the box, on the live window: taken inside its modal loop.
void CheckBox(QtDialogWindow* w) {
    std::vector<QLabel*> texts;  // in template order
    std::vector<QLabel*> icons;
    QPushButton* okButton = nullptr;
    for (const QtControl& control : w->Controls()) {
        if (control.kind == ControlKind::Text) {
            texts.push_back(qobject_cast<QLabel*>(control.widget));
        } else if (control.kind == ControlKind::Icon) {
            icons.push_back(qobject_cast<QLabel*>(control.widget));
        } else if (control.id == IDOK) {
            okButton = qobject_cast<QPushButton*>(control.widget);
        }
    }
    ASSERT_EQ(texts.size(), 3u);
    ASSERT_EQ(icons.size(), 4u);
    ASSERT_NE(okButton, nullptr);
    for (QLabel* label : texts) ASSERT_NE(label, nullptr);
    for (QLabel* label : icons) ASSERT_NE(label, nullptr);

    EXPECT_EQ(w->windowTitle(), QStringLiteral("About Quorvex"));
    // A fixed frame: no resizing, no minimise or maximise box, a close box.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_EQ(w->size(), w->minimumSize());
    EXPECT_TRUE(w->windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);

    // The texts as the labels hold them round-trip to the UTF-8 source, byte for byte.
    const std::string title = texts[0]->text().toUtf8().toStdString();
    const std::string contact = texts[1]->text().toUtf8().toStdString();
    const std::string description = texts[2]->text().toUtf8().toStdString();
    EXPECT_EQ(title, kTitle);
    EXPECT_NE(title.find("Quorvex  Til"), std::string::npos);
    EXPECT_EQ(title.substr(title.size() - 7), "\nbetta.");
    EXPECT_EQ(description, kDescription);
    EXPECT_EQ(contact, kAboutContactText);
    EXPECT_EQ(std::count(contact.begin(), contact.end(), '\n'), 4);
    for (QLabel* label : texts) EXPECT_EQ(label->textFormat(), Qt::PlainText);

    // Layout: an icon in each corner of the client area, the texts between the icon columns and
    // above the button, the title above the description, the OK button centred between the
    // bottom icons.
    const QRect topLeft = icons[0]->geometry(), topRight = icons[1]->geometry();
    const QRect bottomLeft = icons[2]->geometry(), bottomRight = icons[3]->geometry();
    const QRect client(QPoint(0, 0), w->Client()->size());
    const QPoint centre = client.center();
    EXPECT_TRUE(topLeft.right() < centre.x() && topLeft.bottom() < centre.y());
    EXPECT_TRUE(topRight.left() > centre.x() && topRight.bottom() < centre.y());
    EXPECT_TRUE(bottomLeft.right() < centre.x() && bottomLeft.top() > centre.y());
    EXPECT_TRUE(bottomRight.left() > centre.x() && bottomRight.top() > centre.y());
    EXPECT_EQ(topLeft.top(), topRight.top());
    EXPECT_EQ(bottomLeft.top(), bottomRight.top());
    for (const QRect& icon : {topLeft, topRight, bottomLeft, bottomRight}) {
        EXPECT_TRUE(client.contains(icon)) << icon.x() << "," << icon.y();
    }
    const QRect ok = okButton->geometry();
    EXPECT_GT(ok.left(), bottomLeft.right());
    EXPECT_LT(ok.right(), bottomRight.left());
    EXPECT_TRUE(ok.top() <= bottomLeft.bottom() && ok.bottom() >= bottomLeft.top());
    EXPECT_TRUE(client.contains(ok));
    for (QLabel* label : texts) {
        EXPECT_GT(label->geometry().left(), topLeft.right());
        EXPECT_LT(label->geometry().right(), topRight.left());
        EXPECT_LT(label->geometry().bottom(), ok.top());
    }
    EXPECT_LE(texts[0]->geometry().bottom(), texts[2]->geometry().top());

    // OK is the default button, the only tab stop, and has the focus.
    EXPECT_TRUE(okButton->isDefault());
    EXPECT_EQ(okButton->text(), QStringLiteral("OK"));
    EXPECT_EQ(okButton->focusPolicy(), Qt::StrongFocus);
    EXPECT_TRUE(okButton->hasFocus());
    EXPECT_EQ(QtHost().GetFocusControl(w->Handle()), IDOK);

    // Rendered: every text drawn whole (the wrapped lines fit their control) in real glyphs,
    // the button's caption and the four icons drawn.
    const QImage shot = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb background = w->palette().color(QPalette::Window).rgb();
    auto area = [&](QWidget* widget) {
        return QRect(widget->mapTo(w, QPoint(0, 0)), widget->size());
    };
    for (QLabel* label : texts) {
        EXPECT_LE(label->heightForWidth(label->width()), label->height())
            << label->text().toStdString();
        EXPECT_GT(InkPixels(shot, area(label), background), 100) << label->text().toStdString();
        ExpectRealGlyphs(label->font(), label->text());
    }
    EXPECT_GT(InkPixels(shot, area(okButton), background), 20);
    for (QLabel* icon : icons) EXPECT_GT(InkPixels(shot, area(icon), background), 100);
}

TEST(QtAboutRendering, TheBoxShowsItsTextsWholeInRealGlyphsWithIconsInTheCornersAndOkFocused) {
    CAboutDialog about(QtHost());
    // Whatever goes wrong, the box does not stay up.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout,
                     [&] { QtHost().EndModalLoop(about.m_hWnd, qttest::kTimedOut); });
    guard.start(5000);

    bool looked = false;
    Then([&] {
        QtDialogWindow* w = QtHost().Window(about.m_hWnd);
        if (w == nullptr || !w->isVisible()) return false;
        QApplication::processEvents();
        looked = true;
        CheckBox(w);
        // OK as the user presses it.
        if (QtControl* ok = w->FindControl(IDOK); ok != nullptr) {
            qobject_cast<QPushButton*>(ok->widget)->click();
        }
        return true;
    });
    EXPECT_EQ(about.DoModal(), IDOK);
    EXPECT_TRUE(looked) << "the box never showed";
    EXPECT_EQ(about.m_hWnd, 0);
}

TEST(QtAboutRendering, AMessageBoxShowsItsBacktickApostropheAsWritten) {
    struct Shown {
        bool looked = false;
        std::string text, caption;
        int ink = 0;
    } shown;
    Then([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return false;
        QApplication::processEvents();
        shown.looked = true;
        shown.text = box->text().toUtf8().toStdString();
        shown.caption = box->windowTitle().toUtf8().toStdString();
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text() != box->text()) continue;
            const QImage shot = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QRect area(label->mapTo(box, QPoint(0, 0)), label->size());
            shown.ink = InkPixels(shot, area, box->palette().color(QPalette::Window).rgb());
            ExpectRealGlyphs(label->font(), label->text());
            EXPECT_LE(label->heightForWidth(label->width()), label->height());
        }
        box->accept();
        return true;
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->reject();
    });
    guard.start(5000);
    EXPECT_EQ(QtHost().MessageBox(0, "Can`t opeb SPL file!", "PAll open Error!", MB_OK), IDOK);
    ASSERT_TRUE(shown.looked);
    EXPECT_EQ(shown.text, "Can`t opeb SPL file!");
    EXPECT_EQ(shown.caption, "PAll open Error!");
    EXPECT_GT(shown.ink, 50);
}

}  // namespace
