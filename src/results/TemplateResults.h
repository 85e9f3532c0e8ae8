#pragma once
// The results viewer: the window in which the reports accumulate, and from which
// the text is saved, printed, cleared, or handed back to the worksheet.

#include <QWidget>

#include <string>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QSvgWidget;

class TfrmTemplateResults : public QWidget {
    Q_OBJECT
public:
    explicit TfrmTemplateResults(QWidget* parent = nullptr);

    // The window that "Zurück zum Arbeitsblatt" shows again.
    void SetWorksheet(QWidget* worksheet) { worksheet_ = worksheet; }

    // Lines of the text as the text field counts them: a last empty line (after a
    // final line end) does not count, so an empty text has none.
    int LineCount() const;

    // Appends lines, each ending with a line end.
    void AppendLines(const std::vector<std::string>& lines);

    // The whole text (UTF-8, LF line ends).
    std::string Text() const;

    // The file name that the save dialog proposes.
    const std::string& ProposedFileName() const { return proposedFileName_; }

    // Shows the picture (SVG text) of the latest report beside the text; it is
    // printed after the text by "Alles drucken" and saved by "Bild speichern".
    // An empty text takes the picture away.
    void ShowPicture(const std::string& svg);
    const std::string& Picture() const { return picture_; }

    // The name that "Bild speichern" proposes: the results file's with ".svg".
    std::string ProposedPictureName() const;

    QMenuBar* MainMenu;
    QMenu* File1;
    QAction* mnuPrint;
    QAction* mnuPrintSelection;
    QMenu* Picture1;
    QAction* mnuSavePicture;
    QFrame* Panel1;
    QPlainTextEdit* memoResults;
    QFrame* Panel2;
    QPushButton* cmdSaveOutput;
    QPushButton* cmdClearResults;
    QPushButton* cmdReturn;
    QPushButton* cmdExit;
    QFrame* Panel3;
    QSvgWidget* imgPicture;
    QLabel* lblPicture;

signals:
    // "Ende" was confirmed: the program is to end.
    void quitRequested();

public slots:
    void cmdSaveOutputClick();
    void cmdClearResultsClick();
    void cmdReturnClick();
    void cmdExitClick();
    void mnuPrintClick();
    void mnuPrintSelectionClick();
    void mnuSavePictureClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void PrintLines(const QString& text, const std::string& picture = {});

    QWidget* worksheet_ = nullptr;
    std::string proposedFileName_ = "results.txt";
    std::string picture_;
};
