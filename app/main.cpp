// The viewer's entry point: reads the command line, checks that a display can be reached, starts
// Qt, installs the Qt window platform and runs the application object, whose InitInstance runs
// the main window.
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/viewer_app.h"
#include "platform/window/cwnd.h"
#include "platform/window/qt/qt_platform.h"
#include "ui/resources.h"

namespace {

constexpr char kVersion[] = QUORVEX_VERSION;

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

void Describe(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Shows Quorvex .til pictures. With FILE, opens it at start as \"Open...\"\n"
                       "does.\n\n"
                       "Keys: PageDown/PageUp open the next/previous .til file of the folder,\n"
                       "Home/End the first/last; ] and [ apply the next/previous palette file.\n"
                       "The pointer over the picture shows the pixel under it."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("a .til file to open"),
                                 QStringLiteral("[FILE]"));
}

void Print(const QString& text, std::FILE* stream) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

// The options QApplication takes for itself (a few with a value), which the early parse, made
// before Qt starts, does not know and must not refuse.
bool IsQtOption(const QString& name) {
    static const QStringList kQtOptions = {
        QStringLiteral("platform"),      QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"), QStringLiteral("plugin"),
        QStringLiteral("qmljsdebugger"), QStringLiteral("qwindowgeometry"),
        QStringLiteral("geometry"),      QStringLiteral("qwindowtitle"),
        QStringLiteral("title"),         QStringLiteral("qwindowicon"),
        QStringLiteral("icon"),          QStringLiteral("reverse"),
        QStringLiteral("session"),       QStringLiteral("display"),
        QStringLiteral("style"),         QStringLiteral("stylesheet"),
        QStringLiteral("widgetcount"),   QStringLiteral("name"),
        QStringLiteral("nograb"),        QStringLiteral("dograb"),
        QStringLiteral("sync"),          QStringLiteral("visual"),
        QStringLiteral("cmap"),          QStringLiteral("fn"),
        QStringLiteral("font"),          QStringLiteral("bg"),
        QStringLiteral("background"),    QStringLiteral("fg"),
        QStringLiteral("foreground"),    QStringLiteral("btn"),
        QStringLiteral("button"),        QStringLiteral("im"),
        QStringLiteral("inputstyle"),    QStringLiteral("reverse")};
    return kQtOptions.contains(name);
}

}  // namespace

// The one application object, constructed before main runs.
static CViewerApp theApp;

int main(int argc, char** argv) {
    QString unknownOption;  // the first option that neither the viewer nor Qt knows
    {
        // --help and --version need no display: they are answered before Qt starts.
        QStringList arguments;
        for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
        QCommandLineParser early;
        Describe(early);
        // Qt's own options are single-dash words (-platform): read them as such, not as letters.
        early.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        early.parse(arguments);
        if (early.isSet(QStringLiteral("help"))) {
            QString help = early.helpText();
            // Without a running application Qt cannot name the program itself.
            help.replace(QStringLiteral("<executable_name>"), QStringLiteral("tilviewer"));
            Print(help, stdout);
            return 0;
        }
        if (early.isSet(QStringLiteral("version"))) {
            std::printf("tilviewer %s\n", kVersion);
            return 0;
        }
        for (const QString& name : early.unknownOptionNames()) {
            if (!IsQtOption(name) && unknownOption.isEmpty()) unknownOption = name;
        }
    }
    if (!IsSet("QT_QPA_PLATFORM") && !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
        // An option nobody knows is named before the missing display, in the words Qt's parser
        // uses for it once Qt runs.
        if (!unknownOption.isEmpty()) {
            Print(QStringLiteral("tilviewer: Unknown option '%1'.\n").arg(unknownOption), stderr);
            return 2;
        }
        std::fputs("tilviewer: no display available (set DISPLAY or run under xvfb-run)\n", stderr);
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tilviewer"));
    QApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    // The command line again, without the options Qt has taken for itself.
    QCommandLineParser parser;
    Describe(parser);
    if (!parser.parse(QApplication::arguments())) {
        Print(QStringLiteral("tilviewer: ") + parser.errorText() + QLatin1Char('\n'), stderr);
        return 2;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        std::fputs("tilviewer: give one FILE at most\n", stderr);
        return 2;
    }
    if (!files.isEmpty()) theApp.startFile = QFile::encodeName(files.first()).toStdString();

    // The process ends when the main window's modal loop ends, not when a window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    // The environment is read here once: QUORVEX_FILE_DIALOG=qt asks for Qt's own file dialog.
    win::QtChoices choices;
    if (const char* dialog = std::getenv("QUORVEX_FILE_DIALOG")) {
        choices.qtFileDialog = std::strcmp(dialog, "qt") == 0;
    }
    win::QtPlatform platform(ViewerResources(), choices);
    return win::AfxWinMain(platform);
}
