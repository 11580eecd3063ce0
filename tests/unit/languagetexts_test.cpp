// Device language texts: reading a language file, the image of a memory space, the size guard, the
// upload's commands against a scripted instrument and the firmware text table.

#include "fake_transport.h"

#include "config/languagetexts.h"
#include "link/commands.h"
#include "records/devicerecords.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbane;
using namespace orbane::config;

namespace {

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b += static_cast<char>(v);
    return b;
}

// An instrument that keeps what "Et" writes in its text area (byte by byte, as the words carry them)
// and answers "EG" from it. It can refuse ("EE_ERR") or ignore the "Et" at one address and anything
// after it, or stop answering "EG".
struct TextAreaPeer {
    QMap<quint32, unsigned char> area;
    bool corruptReads = false;
    quint32 refuseFrom = 0, muteFrom = 0;
    bool muteReads = false;
    QByteArray answer(const QByteArray &framed) {
        const QByteArray c = framed.mid(1, framed.indexOf("\r\n") - 1);
        const QList<QByteArray> f = c.split(' ');
        if (c.startsWith("Et ")) {
            const quint32 a = f[1].toUInt(nullptr, 16);
            if (refuseFrom && a >= refuseFrom)
                return "EE_ERR Et argument\r\n";
            if (muteFrom && a >= muteFrom)
                return QByteArray();
            for (int k = 0; k < 8; ++k) {
                const uint w = f[3 + k].toUInt(nullptr, 16);
                area[a + 2 * k] = static_cast<unsigned char>(w >> 8);
                area[a + 2 * k + 1] = static_cast<unsigned char>(w & 0xFF);
            }
            return "EE_PUT Text " + f[1] + "\r\n";
        }
        if (c.startsWith("EG ") && !muteReads) {
            const quint32 a = f[1].toUInt(nullptr, 16);
            const int w = area.value(a) * 256 + area.value(a + 1) + (corruptReads ? 1 : 0);
            return "EE_GET " + f[1] + " => " + link::cmd::hex(static_cast<quint32>(w), 4) + "\r\n";
        }
        return QByteArray();
    }
    QByteArray read(quint32 address, int n) const {
        QByteArray b;
        for (int i = 0; i < n; ++i)
            b += static_cast<char>(area.value(address + static_cast<quint32>(i)));
        return b;
    }
};

class LanguageUpload : public ::testing::Test {
protected:
    void SetUp() override {
        resetDeviceState();
        fake = FakeTransport::attach(link);
        fake->reply = [this](const QByteArray &b) { return peer.answer(b); };
        link.setTimeScale(0.01);
        ASSERT_TRUE(link.openPort());
    }
    QString file(const QByteArray &content) {
        const QString path = dir.filePath(QStringLiteral("texts.txt"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    QTemporaryDir dir;
    link::TRSFrm link;
    FakeTransport *fake = nullptr;
    TextAreaPeer peer;
};

} // namespace

TEST(LanguageTexts, ImageOfAFile) {
    struct Case {
        const char *name;
        QString text;
        QByteArray block;
        QList<int> offsets;
    } cases[] = {
        {"two texts", QStringLiteral("Start\r\nStop\r\n"), "StartStop", {0, 5, 9}},
        {"accent as code and base letter",
         QStringLiteral("Café\n"),
         "Caf\x87"
         "e",
         {0, 5}},
        {"blank lines are no texts", QStringLiteral("\n\nStart\n\n\r\nStop\n\n"), "StartStop", {0, 5, 9}},
        {"last line without line break", QStringLiteral("Start\nStop"), "StartStop", {0, 5, 9}},
        {"line breaks inside a text", QStringLiteral("a\\nb\n"), "a\nb", {0, 3}},
    };
    for (const Case &c : cases) {
        const LanguageImage image = buildLanguageImage(languageLines(c.text));
        EXPECT_EQ(image.block, c.block) << c.name;
        EXPECT_EQ(image.offsets, c.offsets) << c.name;
        EXPECT_EQ(image.count, c.offsets.size() - 1) << c.name;
    }
    EXPECT_EQ(buildLanguageImage({QStringLiteral("Start"), QStringLiteral("Stop")}).table, bytes({0, 0, 0, 5, 0, 9}));
    // Offsets past 255 use the high byte.
    EXPECT_EQ(buildLanguageImage({QString(300, u'x'), QStringLiteral("y")}).table, bytes({0, 0, 1, 44, 1, 45}));
    // The memo keeps the last line of the file even when it is empty; blank lines before it go.
    EXPECT_EQ(languageLines(QStringLiteral("A\n\n\nB\n\n")),
              (QStringList{QStringLiteral("A"), QStringLiteral("B"), QString()}));
}

TEST(LanguageTexts, EncodingsByByteOrderMarkElseAnsi) {
    const QString cafe = QStringLiteral("Café");
    QByteArray utf16le("\xFF\xFE"), utf16be("\xFE\xFF");
    for (QChar c : cafe) {
        utf16le += static_cast<char>(c.unicode() & 0xFF);
        utf16le += static_cast<char>(c.unicode() >> 8);
        utf16be += static_cast<char>(c.unicode() >> 8);
        utf16be += static_cast<char>(c.unicode() & 0xFF);
    }
    for (const QByteArray &raw : {QByteArray("Caf\xE9"),
                                  QByteArray("\xEF\xBB\xBF"
                                             "Caf\xC3\xA9"),
                                  utf16le, utf16be}) {
        QString text;
        ASSERT_TRUE(decodeLanguageText(raw, &text)) << raw.toHex().constData();
        EXPECT_EQ(text, cafe) << raw.toHex().constData();
    }
}

TEST_F(LanguageUpload, SpaceTwoGetsItsTableAndBlockAndIsReadBack) {
    QList<int> seen;
    const Result r = UploadLanguage(link, file("Start\r\n\r\nStop\r\n"), 2, nullptr, [&](int done, int total) {
        seen = {done, total};
    });
    ASSERT_TRUE(r.ok) << r.text().toStdString();
    EXPECT_EQ(peer.read(0x7F700, 10), QByteArray("StartStop\0", 10));
    EXPECT_EQ(peer.read(0x7F600, 8), bytes({0, 0, 0, 5, 0, 9, 0, 0}));
    // Texts first, then the table, then the three entries read back (each read ends with two line
    // ends), then the display command.
    QList<QByteArray> sent;
    for (const QByteArray &w : fake->written)
        sent << w.mid(1);
    EXPECT_EQ(sent, (QList<QByteArray>{"Et 7F700 8 5374 6172 7453 746F 7000 0000 0000 0000\r\n",
                                       "Et 7F600 8 0000 0005 0009 0000 0000 0000 0000 0000\r\n",
                                       "EG 7F600\r\n\r\n", "EG 7F602\r\n\r\n", "EG 7F604\r\n\r\n", "D\r\n"}));
    EXPECT_EQ(seen, (QList<int>{5, 5}));
}

TEST_F(LanguageUpload, TableThatReadsBackDifferentlyIsReported) {
    peer.corruptReads = true;
    const Result r = UploadLanguage(link, file("Start\nStop\n"), 0, nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failedItems,
              (QStringList{QStringLiteral("entry 0"), QStringLiteral("entry 1"), QStringLiteral("entry 2")}));
}

// Regression: a silent or refusing instrument used to get every chunk (10 s each) and then the offset
// table written over a text block it never confirmed.
TEST_F(LanguageUpload, UploadStopsAtTheFirstUnconfirmedChunkAndNeverWritesTheTableOverIt) {
    QByteArray texts;
    for (int i = 0; i < 4; ++i)
        texts += QByteArray(15, char('a' + i)) + "\r\n"; // 60 bytes: chunks at 7F100 .. 7F130
    struct Case {
        const char *name;
        quint32 refuseFrom, muteFrom;
        const char *message;
    } cases[] = {
        {"refused", 0x7F120, 0, "EE_ERR"},
        {"silent", 0, 0x7F120, "no \"EE_PUT\" reply"},
    };
    for (const Case &c : cases) {
        peer = TextAreaPeer();
        peer.refuseFrom = c.refuseFrom;
        peer.muteFrom = c.muteFrom;
        fake->written.clear();
        const Result r = UploadLanguage(link, file(texts), 0, nullptr);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(r.error.contains(QLatin1String(c.message))) << c.name << ": " << r.error.toStdString();
        EXPECT_EQ(r.failedItems, QStringList{QStringLiteral("text chunk 7F120")}) << c.name;
        ASSERT_EQ(fake->written.size(), 3) << c.name; // two chunks confirmed, the third was the last sent
        EXPECT_TRUE(fake->written.last().startsWith("\x1b" "Et 7F120")) << c.name;
    }
    // A read-back without reply is no mismatch, and the silent instrument is asked no further.
    peer = TextAreaPeer();
    peer.muteReads = true;
    fake->written.clear();
    const Result r = UploadLanguage(link, file("Start\nStop\n"), 0, nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QLatin1String("no \"EE_GET\" reply"))) << r.error.toStdString();
    EXPECT_FALSE(r.error.contains(QLatin1String("differs"))) << r.error.toStdString();
    EXPECT_EQ(r.failedItems, QStringList{QStringLiteral("entry 0")});
    EXPECT_EQ(fake->written.size(), 4); // two chunks, one read, the display command
}

// Regression: an oversized file used to run into the next memory space of the instrument.
TEST_F(LanguageUpload, OversizedBinaryOrUtf16FilesAreRefusedBeforeAnythingIsSent) {
    QByteArray texts128, bytes513, utf16;
    for (int i = 0; i < 128; ++i)
        texts128 += "T" + QByteArray::number(i) + "\r\n";
    for (int i = 0; i < 9; ++i)
        bytes513 += QByteArray(57, char('a' + i)) + "\r\n";
    // Accents take two bytes on the instrument: 256 letters of "é" are 512 bytes, one more is too many.
    const QByteArray accents = QByteArray(256, '\xE9') + "\r\nx\r\n";
    for (char c : QByteArray("Start\r\nStop\r\n"))
        utf16 += QByteArray(1, c) + QByteArray(1, '\0');
    struct Case {
        const char *name;
        QByteArray content;
        const char *message;
    } cases[] = {
        {"128 texts", texts128, "128 texts"},
        {"513 bytes", bytes513, "513 bytes"},
        {"accents count twice", accents, "513 bytes"},
        {"NUL bytes", QByteArray("Start\0\x01\x02Stop\r\n", 14), "binary"},
        {"control characters", QByteArray("Start\x1b[0m\r\nStop\r\n"), "binary"},
        {"UTF-16 without mark", utf16, "UTF-16"},
        {"no texts", QByteArray("\r\n\r\n"), "no texts"},
    };
    for (const Case &c : cases) {
        fake->written.clear();
        const Result r = UploadLanguage(link, file(c.content), 1, nullptr);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(r.error.contains(QLatin1String(c.message))) << c.name << ": " << r.error.toStdString();
        EXPECT_TRUE(fake->written.isEmpty()) << c.name;
    }
    // 127 texts of 512 bytes still fit: the total lands in the last table entry of space 4.
    QByteArray fits;
    for (int i = 0; i < 126; ++i)
        fits += "x\r\n";
    fits += QByteArray(512 - 126, 'y') + "\r\n";
    const Result full = UploadLanguage(link, file(fits), 3, nullptr);
    EXPECT_TRUE(full.ok) << full.text().toStdString();
    EXPECT_EQ(peer.read(0x7F900 + 2 * 127, 2), bytes({2, 0}));
}

TEST(LanguageTexts, FirmwareTextTable) {
    EXPECT_EQ(
        firmwareTextTable({QStringLiteral("Start"), QString(), QStringLiteral("Mesure °")}),
        (QStringList{QStringLiteral("#define TEXTSIZE 13"), QStringLiteral("#define TEXTCOUNT 2"), QString(), QString(),
                     QStringLiteral("const unsigned int Textoffset[TEXTCOUNT+2] = "), QStringLiteral("{0,5,13};"),
                     QString(), QString(), QStringLiteral("const char *Text[TEXTCOUNT+1] = {"),
                     QStringLiteral("  \"Start\","), QStringLiteral("  \"Mesure $\","), QStringLiteral("};"), QString(),
                     QStringLiteral("typedef enum {"), QStringLiteral("t_Start,"), QStringLiteral("t_Mesure__"),
                     QStringLiteral("} t_Text;")}));
    // Backslash sequences stay C escapes; ± and accents follow the firmware's mapping.
    EXPECT_EQ(firmwareText(QStringLiteral("±5\\r é")), QByteArray("#5\\r \x87"
                                                                  "e"));
    EXPECT_EQ(firmwareIdentifier(QStringLiteral("Zeit\\n 1é")), QStringLiteral("t_Zeit\\n_1_e"));
}

TEST(LanguageTexts, ShippedFilesFitTheirSpaceWithTheSameTexts) {
    int count = -1;
    for (const QString &name : standardLanguageFiles()) {
        QStringList lines;
        const Result loaded = loadLanguageFile(QStringLiteral(ORBANE_SOURCE_DIR "/data/Sprachen/") + name, &lines);
        ASSERT_TRUE(loaded.ok) << loaded.text().toStdString();
        const LanguageImage image = buildLanguageImage(lines);
        EXPECT_TRUE(checkLanguageImage(image).ok) << name.toStdString();
        EXPECT_EQ(image.count, count < 0 ? image.count : count) << name.toStdString() << " has another number of texts";
        count = image.count;
        // Every accented letter became an accent code and its base letter: no Latin-1 letter is left.
        for (char b : image.block)
            EXPECT_LT(static_cast<unsigned char>(b), 0xC0) << name.toStdString();
    }
}
