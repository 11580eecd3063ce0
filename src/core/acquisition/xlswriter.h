#pragma once

// A small writer of Excel 97-2003 workbooks (BIFF8 in a compound document): one sheet of text and
// number cells, each with an optional background colour. Enough for the program's curve and table
// exports; files open in spreadsheet programs and are read by independent readers in the tests.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

#include <cstdint>

namespace orbane::acquisition {

class XlsWriter {
public:
    explicit XlsWriter(const QString &sheetName = QStringLiteral("Sheet1"));

    void setText(int row, int col, const QString &text, std::uint32_t background = kNoColour);
    void setNumber(int row, int col, double value, std::uint32_t background = kNoColour);

    // The complete file.
    QByteArray workbook() const;
    // Writes with files::writeFile; false (and the reason in *error) when it cannot be written.
    bool save(const QString &path, QString *error = nullptr) const;

    static constexpr std::uint32_t kNoColour = 0xFFFFFFFFu;
    // Rows and columns a sheet can hold.
    static constexpr int kMaxRows = 65536, kMaxColumns = 256;

private:
    struct Cell {
        QVariant value;
        std::uint32_t background = kNoColour;
    };
    QString m_sheet;
    QMap<QPair<int, int>, Cell> m_cells;
};

} // namespace orbane::acquisition
