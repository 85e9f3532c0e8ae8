#pragma once
// The worksheet: the main window, in which the user types the sample's mean,
// standard deviation and size and the person's score, adds a note, and gives the
// commands "Berechnen", "Daten löschen" and "Ende".

#include "EntryField.h"
#include "NormativeData.h"
#include "Report.h"
#include "SingleCase.h"

#include <QWidget>

#include <array>
#include <string>
#include <vector>

class QFrame;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class NoteField;
class TfrmTemplateResults;

class TfrmTemplate : public QWidget {
    Q_OBJECT
public:
    // Entry rows in use, and how many of them the data file restores.
    static constexpr int InputCount = 4;
    static constexpr int SavedValueCount = 3;
    static constexpr int MaxInputLength = 6;
    static constexpr int MaxNoteLength = 250;
    static constexpr int NoteHeight = 25;
    static constexpr int NoteGrownHeight = 70;

    // Runs the creation set-up, which loads the data file at dataFilePath.
    explicit TfrmTemplate(std::string dataFilePath = app::DataFilePath(), QWidget* parent = nullptr);

    // The window that receives the reports.
    void SetResultsWindow(TfrmTemplateResults* results) { results_ = results; }

    const std::string& DataFilePath() const { return dataFilePath_; }

    // The note's lines as the note field breaks them.
    std::vector<std::string> NoteLines() const;

    // The visible entry rows: label caption and field text, in row order.
    std::vector<app::EntryRow> EntryRows() const;

    QPlainTextEdit* DescripFld;
    QFrame* pnlComments;
    QLabel* lblComments;
    NoteField* memoComments;
    QFrame* pnlInputs;
    std::array<QLabel*, InputCount> Labels;      // Label1 .. Label4
    std::array<EntryField*, InputCount> txtInputs;  // txtInput1 .. txtInput4
    QFrame* pnlButtons;
    QPushButton* cmdCompute;
    QPushButton* btnclearData;
    QPushButton* ExitBtn;

signals:
    // "Ende" was confirmed, or the window was closed: the program is to end.
    void quitRequested();

public slots:
    void cmdComputeClick();
    void btnclearDataClick();
    void ExitBtnClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    // Gives the focus to entry row `row` (1-based) and selects its text.
    void FocusEntry(int row);
    void LoadPreviousData();
    app::EntryTexts CurrentEntryTexts() const;
    // Appends the report to the results window and hands it the picture.
    void ShowReport(const app::SingleCaseInput& input, const app::SingleCaseResult& result);

    // Returns false when the key's character is refused and must be dropped.
    bool txtInputKeyPress(QKeyEvent* event);
    void txtInputKeyUp(int row);
    void memoCommentsEnter();
    void memoCommentsKeyUp(int key);
    void memoCommentsExit();
    void DescripFldChange();

    std::string dataFilePath_;
    TfrmTemplateResults* results_ = nullptr;
};
