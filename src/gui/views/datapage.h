#pragma once

// The "Data" page: the measurement table (live "KR" records and the memory upload) and the chart of
// the uploaded spectra, with upload, clear and save.

#include "session/instrumentsession.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTableView;

namespace orbane::gui {

class Application;
class SpectraView;

class DataTablePage : public QWidget {
    Q_OBJECT

public:
    explicit DataTablePage(Application *app, QWidget *parent = nullptr);

    // The memory upload through the session's procedure. When the table holds rows the operator
    // chooses to replace them or to append (table and chart alike); "N of M records" shows the
    // progress, Cancel stops it keeping what arrived; the status bar then shows the count or what went
    // wrong.
    void MUploadClick();
    void ClearMessGridClick();
    // Measures into the instrument's memory ("KR 000", "KR 100", "KR 200") and enters the record.
    void measureRecord(const QByteArray &digits);
    // Erases the instrument's measurement memory after the operator agreed to lose the number of
    // records the instrument reports.
    void ClearMembtnClick();
    // Asks for a file name in the curve folder and writes the table by its extension.
    void SaveTableToFileClick();
    // Writes the table to path by its lower-case extension (.txt, .xls, .xml, .xlsx); false with a
    // message on failure or an unsupported extension. *backup names the kept copy of a replaced .xlsx.
    bool saveTable(const QString &path, QString *error, QString *backup = nullptr);
    // The chosen name: an existing file is replaced only when the operator agrees (an old .xlsx stays
    // in a backup copy). Reports the outcome.
    void saveChosen(const QString &path);
    // The name proposed by the save dialog.
    static QString proposedName();

    // The operator's answers, replaceable in tests. confirm: a Yes/No question with No as default.
    std::function<bool(const QString &caption, const QString &question)> confirm;
    // Before an upload into a table with rows: replace them, append, or nothing (no upload).
    std::function<std::optional<session::UploadInto>()> askUploadInto;

    QTableView *MessGrid = nullptr;
    SpectraView *DataChart = nullptr;
    QPushButton *MKR256 = nullptr, *MKR365 = nullptr, *MKRVIS = nullptr, *MUpload = nullptr, *ClearMembtn = nullptr,
                *ClearMessGrid = nullptr, *SaveTableToFile = nullptr;
    // The running upload's "N of M records" (and how the last one ended) and its Cancel.
    QLabel *UploadProgress = nullptr;
    QPushButton *CancelUpload = nullptr;

private:
    void showUploadProgress(int records, int expected);
    Application *m_app;
    session::Procedure *m_upload = nullptr;
};

} // namespace orbane::gui
