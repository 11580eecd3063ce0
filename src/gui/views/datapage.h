#pragma once

// The "Data" page: the measurement table (live "KR" records and the memory upload) and the chart of
// the uploaded spectra, with upload, clear and save.

#include <QWidget>

class QPushButton;
class QTableView;

namespace orbane::gui {

class Application;
class SpectraView;

class DataTablePage : public QWidget {
    Q_OBJECT

public:
    explicit DataTablePage(Application *app, QWidget *parent = nullptr);

    // The memory upload through the session's procedure: the table keeps its rows, the chart is
    // emptied; the status bar shows the progress and then the count or what went wrong.
    void MUploadClick();
    void ClearMessGridClick();
    // Measures into the instrument's memory ("KR 000", "KR 100", "KR 200") and enters the record.
    void measureRecord(const QByteArray &digits);
    // Erases the instrument's measurement memory.
    void ClearMembtnClick();
    // Asks for a file name in the curve folder and writes the table by its extension.
    void SaveTableToFileClick();
    // Writes the table to path by its lower-case extension (.txt, .xls, .xml, .xlsx); false with a
    // message on failure or an unsupported extension. *backup names the kept copy of a replaced .xlsx.
    bool saveTable(const QString &path, QString *error, QString *backup = nullptr);
    // The chosen name: an existing .xlsx is replaced only when the operator agrees (its old contents
    // stay in a backup copy); other files are overwritten. Reports the outcome.
    void saveChosen(const QString &path);
    // The name proposed by the save dialog.
    static QString proposedName();

    QTableView *MessGrid = nullptr;
    SpectraView *DataChart = nullptr;
    QPushButton *MKR256 = nullptr, *MKR365 = nullptr, *MKRVIS = nullptr, *MUpload = nullptr, *ClearMembtn = nullptr,
                *ClearMessGrid = nullptr, *SaveTableToFile = nullptr;

private:
    Application *m_app;
};

} // namespace orbane::gui
