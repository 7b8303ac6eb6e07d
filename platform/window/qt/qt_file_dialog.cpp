// The open and save dialogs: the desktop's own file dialog where the desktop offers one through
// Qt's platform theme, Qt's own dialog where it offers none. QUORVEX_FILE_DIALOG=qt asks for Qt's
// own dialog everywhere: it behaves the same on every desktop and can be driven from the keyboard
// alone, which is what the tests do.
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <cstdlib>
#include <cstring>

#include "platform/window/qt/qt_file_filter.h"
#include "platform/window/qt/qt_platform.h"

namespace win {

namespace {

QString CaseInsensitiveWildcard(const std::string& pattern) {
    QString result;
    for (const char character : pattern) {
        const auto c = static_cast<unsigned char>(character);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            const char lower = static_cast<char>(c | 0x20u);
            const char upper = static_cast<char>(c & ~0x20u);
            result += QLatin1Char('[');
            result += QLatin1Char(lower);
            result += QLatin1Char(upper);
            result += QLatin1Char(']');
        } else if ((c >= '0' && c <= '9') || c == '*' || c == '?' || c == '.' || c == '_' ||
                   c == '-') {
            result += QLatin1Char(static_cast<char>(c));
        } else if ((c & 0xC0u) == 0x80u) {
            // A continuation byte belongs to the character already written as "?".
        } else {
            result += QLatin1Char('?');
        }
    }
    return result;
}

}  // namespace

QStringList QtWildcards(const std::string& pattern) {
    QStringList wildcards;
    auto add = [&](const std::string& p) {
        if (p.empty()) return;
        QString wildcard = CaseInsensitiveWildcard(p);
        if (!wildcards.contains(wildcard)) wildcards.append(wildcard);
    };
    add(pattern);
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0) {
        add(pattern.substr(0, pattern.size() - 2));
    }
    if (wildcards.contains(QStringLiteral("*"))) return {QStringLiteral("*")};
    return wildcards;
}

QStringList QtNameFilters(const std::vector<FileFilterEntry>& entries) {
    QStringList filters;
    for (const FileFilterEntry& entry : entries) {
        QStringList wildcards;
        for (const std::string& pattern : entry.patterns) {
            for (const QString& wildcard : QtWildcards(pattern)) {
                if (!wildcards.contains(wildcard)) wildcards.append(wildcard);
            }
        }
        if (wildcards.contains(QStringLiteral("*"))) wildcards = QStringList{QStringLiteral("*")};
        QString description = QString::fromUtf8(entry.description.data(),
                                                static_cast<qsizetype>(entry.description.size()));
        filters.append(description + QStringLiteral(" (") + wildcards.join(QLatin1Char(' ')) +
                       QLatin1Char(')'));
    }
    return filters;
}

std::optional<FileDialogResult> QtPlatform::FileDialog(HWND owner,
                                                       const FileDialogRequest& request) {
    QFileDialog dialog(Widget(owner));
    // Without the option Qt shows the platform theme's dialog when there is one, its own otherwise.
    dialog.setOption(QFileDialog::DontUseNativeDialog, choices_.qtFileDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    if (request.open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        // A new name is welcome, and an existing file is replaced without a question.
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    }
    QStringList filters = QtNameFilters(ParseFileFilter(request.filter));
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (!request.defaultExt.empty())
        dialog.setDefaultSuffix(QFile::decodeName(request.defaultExt.c_str()));
    if (!request.initialDir.empty())
        dialog.setDirectory(QFile::decodeName(request.initialDir.c_str()));
    if (!request.initialName.empty())
        dialog.selectFile(QFile::decodeName(request.initialName.c_str()));
    dialog.setWindowModality(Qt::ApplicationModal);

    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
    const QFileInfo file(chosen.first());
    FileDialogResult result;
    result.pathName = QFile::encodeName(file.absoluteFilePath()).toStdString();
    result.fileName = QFile::encodeName(file.fileName()).toStdString();
    return result;
}

}  // namespace win
