#pragma once

// Reads PDF files back with poppler's command-line tools. pdftotext -bbox gives every word with its
// box in points from the page's top-left corner; yMin is the top of the text (baseline minus the
// font's ascent), which is what the documents' positions name.

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

struct PdfWord {
    int page = 0; // 1-based
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    QString text;
};

inline QString runTool(const QString &program, const QStringList &args, bool *ok = nullptr) {
    QProcess p;
    p.start(program, args);
    const bool done = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = done;
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString htmlUnescaped(QString s) {
    s.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&#39;"), QLatin1String("'"));
    return s.replace(QLatin1String("&amp;"), QLatin1String("&"));
}

inline QList<PdfWord> pdfWords(const QString &pdf) {
    const QString html = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    QList<PdfWord> words;
    static const QRegularExpression token(
        QStringLiteral("<page |<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" "
                       "yMax=\"([-0-9.]+)\">([^<]*)</word>"));
    int page = 0;
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        words.push_back({page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble(), htmlUnescaped(m.captured(5))});
    }
    return words;
}

// The first word with this text (on the given page, 0: any).
inline std::optional<PdfWord> findWord(const QList<PdfWord> &words, const QString &text, int page = 0) {
    for (const PdfWord &w : words)
        if (w.text == text && (page == 0 || w.page == page))
            return w;
    return std::nullopt;
}

// The value of a "Key:   value" line of pdfinfo.
inline QString pdfInfo(const QString &pdf, const QString &key) {
    const QStringList lines = runTool(QStringLiteral("pdfinfo"), {pdf}).split(QLatin1Char('\n'));
    for (const QString &l : lines)
        if (l.startsWith(key + QLatin1Char(':')))
            return l.mid(key.size() + 1).trimmed();
    return QString();
}

inline int pdfPages(const QString &pdf) { return pdfInfo(pdf, QStringLiteral("Pages")).toInt(); }

inline QString pdfPageText(const QString &pdf, int page) {
    const QString n = QString::number(page);
    return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), n, QStringLiteral("-l"), n, pdf,
                                                 QStringLiteral("-")});
}

// Rows of pdfimages -list after its two header lines.
inline QStringList pdfImages(const QString &pdf) {
    QStringList rows = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                           .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return rows.mid(2);
}

// Rows of pdffonts after its two header lines.
inline QStringList pdfFonts(const QString &pdf) {
    QStringList rows = runTool(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return rows.mid(2);
}
