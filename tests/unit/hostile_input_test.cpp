// Random and hostile text must not crash the text helpers, the language loader or the INI reader.

#include "analysis/numeric.h"
#include "settings/configfiles.h"
#include "settings/language.h"
#include "settings/textdecoding.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace orbane::analysis;
using namespace orbane::settings;

namespace {

// Printable samples draw on the characters that numbers, hex values and INI entries are made of,
// so they get further into the parsers than plain random bytes, which may take any value from 0 to
// 255.
QByteArray randomBytes(QRandomGenerator &rng, int size, bool printable) {
    QByteArray b(size, Qt::Uninitialized);
    static const char alphabet[] = "0123456789abcdefABCDEF$+-.,eE %\xB0\t\r\n[]=;\"'\\/#";
    // The array ends in a zero byte that sizeof counts; the minus one keeps it out of the draw.
    for (int i = 0; i < size; ++i)
        b[i] = printable ? alphabet[rng.bounded(static_cast<int>(sizeof alphabet - 1))]
                         : static_cast<char>(rng.bounded(256));
    return b;
}

QList<QByteArray> hostileSamples() {
    QRandomGenerator rng(20261214); // fixed seed: a failure can be reproduced
    QList<QByteArray> samples = {QByteArray(),
                                 QByteArray(1, '\0'),
                                 QByteArray(100000, '9'),
                                 QByteArray(100000, '$'),
                                 QByteArray("\xEF\xBB\xBF"),
                                 QByteArray("\xFF\xFE"),
                                 QByteArray("\xFF\xFE\x41"),
                                 QByteArray("\xFE\xFF\xD8\x00"),
                                 QByteArray("\xC3"),
                                 QByteArray("[ORBANE"),
                                 QByteArray("[ORBANE]\nCOM"),
                                 QByteArray("[]\n=\n==\n[=]\n"),
                                 QByteArray("1e999999"),
                                 QByteArray("-1e-999999"),
                                 QByteArray("$FFFFFFFFFFFFFFFF"),
                                 QByteArray("-$80000000"),
                                 QByteArray(4096, '\n'),
                                 QByteArray(70000, '[')};
    // Lengths run from 1 to 399, as the upper bound is exclusive. Even rounds are printable and
    // odd ones raw, 150 of each.
    for (int i = 0; i < 300; ++i)
        samples << randomBytes(rng, rng.bounded(1, 400), i % 2 == 0);
    return samples;
}

TEST(HostileInput, TextHelpersAcceptAnything) {
    for (const QByteArray &bytes : hostileSamples()) {
        // Latin-1 turns each byte into one character, so nothing is lost before the helpers see
        // it; decodeText gives the text as the readers would.
        for (const QString &s : {QString::fromLatin1(bytes), decodeText(bytes)}) {
            const double v = GetVal(s);
            // Rules out only NaN; infinity for a text such as 1e999999 would pass.
            EXPECT_FALSE(std::isnan(v));
            QString rest = s;
            // Each call may cut a field off the front of rest. Eight calls run past the end of
            // short texts, where the text must not grow.
            for (int i = 0; i < 8; ++i)
                GetNextVal(rest, QStringLiteral("\t"));
            EXPECT_LE(rest.size(), s.size());
            StrToIntEmpty(s);
            HexStrToInt(s);
            const auto word = HexStrToWord(s);
            // No value is a valid answer. If there is one, it must match Qt's base 16 conversion,
            // which yields 0 for text it cannot read.
            if (word && !s.isEmpty()) {
                bool ok = false;
                EXPECT_EQ(*word, s.toULongLong(&ok, 16));
            }
            EXPECT_EQ(DelThisChar(u'$', s).count(u'$'), 0);
        }
    }
}

TEST(HostileInput, LanguageLoaderAndIniReaderAcceptAnything) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("hostile.txt"));
    for (const QByteArray &bytes : hostileSamples()) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        // Closing flushes the buffered bytes; without it the loaders below could read an
        // incomplete file.
        f.close();

        LanguageTable t;
        ASSERT_TRUE(t.loadFile(path));
        // -1 stands for not found, so k + 1 below is never negative.
        const int k = t.IndexOf(QStringLiteral("MESSAGES"));
        EXPECT_GE(k, -1);
        t.GetLanguageString(k + 1);
        t.GetMessageString(12);

        const ConnectIni ini(path);
        ini.com();
        ini.sprache();
        ini.transIt();
        EXPECT_LE(ini.sprache().size(), 99);
        // The write comes last because it changes the sample on disk. Even after garbage such as
        // an unclosed section, the same object must find the entry just written.
        EXPECT_TRUE(ini.setCom(3));
        EXPECT_EQ(ini.com(), 3);
    }
}

} // namespace
