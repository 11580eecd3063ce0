// orbane-guidepdf: turns a Markdown user guide into the PDF manual that Help > Manual opens. Run by
// the build; usage: orbane-guidepdf GUIDE.md OUT.pdf [TITLE]. Exit code 0 on success, 1 on a file
// that cannot be read or written, 2 on wrong arguments.

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QUrl>

#include <cstdio>

int main(int argc, char **argv) {
    // The build machine may have no display: the tool draws into a file only.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3 || args.size() > 4) {
        std::fprintf(stderr, "usage: orbane-guidepdf GUIDE.md OUT.pdf [TITLE]\n");
        return 2;
    }
    const QString input = args[1];
    const QString output = args[2];
    QFile in(input);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "orbane-guidepdf: cannot read %s: %s\n", qPrintable(input), qPrintable(in.errorString()));
        return 1;
    }
    const QString markdown = QString::fromUtf8(in.readAll());

    QTextDocument doc;
    // Pictures of the guide are named relative to the guide's own folder.
    doc.setBaseUrl(QUrl::fromLocalFile(QFileInfo(input).absolutePath() + QLatin1Char('/')));
    doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    const QString title = args.size() == 4 ? args[3] : QFileInfo(input).completeBaseName();
    doc.setMetaInformation(QTextDocument::DocumentTitle, title);

    // Written to a temporary file and renamed into place: a failed run leaves no half manual behind.
    QSaveFile out(output);
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "orbane-guidepdf: cannot write %s: %s\n", qPrintable(output),
                     qPrintable(out.errorString()));
        return 1;
    }
    {
        QPdfWriter writer(&out);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("ORBANEConnect"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                                         QPageLayout::Millimeter));
        doc.print(&writer);
    }
    if (!out.commit()) {
        std::fprintf(stderr, "orbane-guidepdf: cannot write %s: %s\n", qPrintable(output),
                     qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
