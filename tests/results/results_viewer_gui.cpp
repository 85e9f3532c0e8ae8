// The results viewer driven through its widgets: appending, saving (the bytes on
// disk, the overwrite question, a failed save), clearing, handing back, ending,
// and printing through the print dialog into a PDF file.

#include "Application.h"
#include "Errors.h"
#include "Files.h"
#include "QtFileBytes.h"
#include "QtServices.h"
#include "RecordingServices.h"
#include "TemplateResults.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <functional>

using platform::RecordingServices;
using Kind = RecordingServices::Kind;

namespace {

// The text of a PDF file, one string per page.
QStringList PdfPages(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral(PDFTOTEXT_EXECUTABLE), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\f'));
    while (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.pop_back();
    return pages;
}

// Runs `act` on the print dialog once it is open.
void WhenPrintDialogOpens(std::function<void(QPrintDialog*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

const QString kPrintToFile = QStringLiteral("Print to File (PDF)");

} // namespace

class ResultsViewerTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        recorder = std::make_unique<RecordingServices>();
        dirHolder = std::make_unique<QTemporaryDir>();
        QVERIFY(dir().isValid());
        viewer = std::make_unique<TfrmTemplateResults>();
    }
    void cleanup()
    {
        viewer.reset();
        recorder.reset();
        dirHolder.reset();
    }

    void windowAtCreation()
    {
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Output"));
        QVERIFY(!viewer->isVisible());
        QVERIFY(viewer->memoResults->toPlainText().isEmpty());
        QCOMPARE(viewer->LineCount(), 0);
        const Qt::WindowFlags flags = viewer->windowFlags();
        QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint
                           | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        // The client area below the menu bar is 792 x 554, and the size is fixed.
        QCOMPARE(viewer->width(), 792);
        QCOMPARE(viewer->height() - viewer->MainMenu->height(), 554);
        QCOMPARE(viewer->minimumSize(), viewer->maximumSize());
        QVERIFY(QFontInfo(viewer->memoResults->font()).fixedPitch());
        QVERIFY(!viewer->memoResults->isReadOnly());
        viewer->show();
        QCOMPARE(viewer->focusWidget(), viewer->cmdReturn);
        // It cannot be closed except through its buttons.
        QVERIFY(!viewer->close());
        QVERIFY(viewer->isVisible());
    }

    void appendedLinesEachEndWithALineEnd()
    {
        viewer->AppendLines({"eins", "", "zwei"});
        QCOMPARE(viewer->Text(), std::string("eins\n\nzwei\n"));
        QCOMPARE(viewer->LineCount(), 3);
        // A line that the user typed without ending it stays a line of its own.
        viewer->memoResults->moveCursor(QTextCursor::End);
        viewer->memoResults->insertPlainText(QStringLiteral("drei"));
        QCOMPARE(viewer->LineCount(), 4);
        viewer->AppendLines({"vier"});
        QCOMPARE(viewer->Text(), std::string("eins\n\nzwei\ndrei\nvier\n"));
    }

    void saveWritesSingleByteTextWithCrLf()
    {
        viewer->show();
        viewer->AppendLines({"", " Höheres 95%-Konfidenzintervall     = 7,12%", std::string(70, '-')});
        const QString path = dir().filePath(QStringLiteral("out.txt"));
        recorder->saveAnswers.push_back(path.toStdString());
        QTest::mouseClick(viewer->cmdSaveOutput, Qt::LeftButton);
        QCOMPARE(recorder->Texts(Kind::SaveDialog), std::vector<std::string>{"results.txt"});
        QCOMPARE(Bytes(path), "\r\n H\xF6heres 95%-Konfidenzintervall     = 7,12%\r\n" + std::string(70, '-') + "\r\n");
        QCOMPARE(recorder->Count(Kind::Confirm), 0);  // the file was new
        // The next save proposes the name just saved.
        QCOMPARE(viewer->ProposedFileName(), path.toStdString());

        // An empty text gives an empty file.
        QTest::mouseClick(viewer->cmdClearResults, Qt::LeftButton);
        const QString emptyPath = dir().filePath(QStringLiteral("empty.txt"));
        recorder->saveAnswers.push_back(emptyPath.toStdString());
        QTest::mouseClick(viewer->cmdSaveOutput, Qt::LeftButton);
        QCOMPARE(recorder->Texts(Kind::SaveDialog).back(), path.toStdString());
        QVERIFY(QFile::exists(emptyPath));
        QCOMPARE(Bytes(emptyPath), std::string());
    }

    void savedFileEndsWithCrLfAfterTheUserRemovedTheLastLineEnd()
    {
        viewer->show();
        viewer->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(viewer.get()));
        viewer->AppendLines({"Bericht", "Ende"});
        viewer->memoResults->setFocus(Qt::MouseFocusReason);
        viewer->memoResults->moveCursor(QTextCursor::End);
        QTest::keyClick(viewer->memoResults, Qt::Key_Backspace);
        QTest::keyClicks(viewer->memoResults, QStringLiteral(" gut"));
        QCOMPARE(viewer->Text(), std::string("Bericht\nEnde gut"));
        const QString path = dir().filePath(QStringLiteral("out.txt"));
        recorder->saveAnswers.push_back(path.toStdString());
        QTest::mouseClick(viewer->cmdSaveOutput, Qt::LeftButton);
        QCOMPARE(Bytes(path), std::string("Bericht\r\nEnde gut\r\n"));
        QCOMPARE(viewer->Text(), std::string("Bericht\nEnde gut"));  // the text is not changed
    }

    void returnAndEnterPressTheFocusedButton()
    {
        QWidget worksheet;
        viewer->SetWorksheet(&worksheet);
        QSignalSpy quit(viewer.get(), &TfrmTemplateResults::quitRequested);
        viewer->show();
        viewer->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(viewer.get()));
        viewer->AppendLines({"Bericht"});
        const auto press = [&](QPushButton* button, Qt::Key key) {
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(QApplication::focusWidget(), key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        };

        press(viewer->cmdSaveOutput, Qt::Key_Return);
        QCOMPARE(recorder->Texts(Kind::SaveDialog), std::vector<std::string>{"results.txt"});
        press(viewer->cmdExit, Qt::Key_Enter);
        QCOMPARE(recorder->Texts(Kind::Confirm), std::vector<std::string>{"Programm beenden?"});
        QCOMPARE(quit.count(), 0);
        press(viewer->cmdClearResults, Qt::Key_Enter);
        QCOMPARE(viewer->LineCount(), 0);
        press(viewer->cmdReturn, Qt::Key_Return);
        QVERIFY(!viewer->isVisible());
        QVERIFY(worksheet.isVisible());
    }

    void minimisedViewerComesBack()
    {
        // The worksheet is hidden while the viewer is shown; a window manager
        // that minimises the viewer anyway must not leave the screen empty.
        viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(viewer.get()));
        viewer->setWindowState(Qt::WindowMinimized);
        QTRY_VERIFY(!viewer->isMinimized());
        QVERIFY(viewer->isVisible());
        // A hidden viewer stays as it is.
        viewer->hide();
        viewer->setWindowState(Qt::WindowMinimized);
        QTest::qWait(20);
        QVERIFY(!viewer->isVisible());
    }

    void overwriteQuestionNoAsksAgainCancelWritesNothing()
    {
        viewer->AppendLines({"neu"});
        const QString path = dir().filePath(QStringLiteral("existing.txt"));
        WriteBytes(path, "alt");
        recorder->saveAnswers = {path.toStdString(), std::nullopt};
        recorder->confirmAnswers = {false};
        QTest::mouseClick(viewer->cmdSaveOutput, Qt::LeftButton);
        const std::vector<RecordingServices::Event> expected{
            {Kind::SaveDialog, "results.txt"},
            {Kind::Confirm, "existing.txt ist bereits vorhanden.\rMöchten Sie die Datei ersetzen?"},
            {Kind::SaveDialog, path.toStdString()},
        };
        QCOMPARE(recorder->events, expected);
        // Return in the question keeps the file.
        QCOMPARE(recorder->confirmDefaults, std::vector<platform::Answer>{platform::Answer::No});
        QCOMPARE(Bytes(path), std::string("alt"));
        QCOMPARE(viewer->ProposedFileName(), std::string("results.txt"));

        // Yes replaces the file whole.
        recorder->Clear();
        recorder->saveAnswers = {path.toStdString()};
        recorder->confirmAnswers = {true};
        QTest::mouseClick(viewer->cmdSaveOutput, Qt::LeftButton);
        QCOMPARE(recorder->Count(Kind::Confirm), 1);
        QCOMPARE(Bytes(path), std::string("neu\r\n"));
    }

    void failedSaveShowsTheErrorAndCarriesOn()
    {
        // The save fails inside the button's slot; the application object shows
        // the error and the window goes on working.
        viewer->show();
        viewer->AppendLines({"Bericht"});
        const QString badPath = dir().filePath(QStringLiteral("missing/out.txt"));
        recorder->saveAnswers = {badPath.toStdString()};
        QTest::mouseClick(viewer->cmdSaveOutput, Qt::LeftButton);
        // The box names the file, says that nothing was saved, and why.
        QCOMPARE(recorder->Texts(Kind::Error),
                 std::vector<std::string>{"Die Datei konnte nicht gespeichert werden. Es wurde nichts gespeichert.\r\r"
                                          "Datei: " + badPath.toStdString() + "\r"
                                          "Grund: Datei oder Verzeichnis nicht gefunden"});
        QVERIFY(!QFile::exists(badPath));
        QCOMPARE(viewer->Text(), std::string("Bericht\n"));
        QCOMPARE(viewer->ProposedFileName(), std::string("results.txt"));
        QVERIFY(viewer->isVisible());

        const QString path = dir().filePath(QStringLiteral("out.txt"));
        recorder->saveAnswers = {path.toStdString()};
        QTest::mouseClick(viewer->cmdSaveOutput, Qt::LeftButton);
        QCOMPARE(Bytes(path), std::string("Bericht\r\n"));
        QCOMPARE(recorder->Count(Kind::Error), 1);
    }

    void clearReturnAndEnd()
    {
        QWidget worksheet;
        viewer->SetWorksheet(&worksheet);
        QSignalSpy quit(viewer.get(), &TfrmTemplateResults::quitRequested);
        viewer->show();
        viewer->AppendLines({"Bericht"});

        QTest::mouseClick(viewer->cmdExit, Qt::LeftButton);  // answered No
        QCOMPARE(recorder->Texts(Kind::Confirm), std::vector<std::string>{"Programm beenden?"});
        QCOMPARE(quit.count(), 0);
        QVERIFY(viewer->isVisible());
        QCOMPARE(viewer->Text(), std::string("Bericht\n"));

        QTest::mouseClick(viewer->cmdReturn, Qt::LeftButton);
        QVERIFY(!viewer->isVisible());
        QVERIFY(worksheet.isVisible());
        QCOMPARE(viewer->Text(), std::string("Bericht\n"));

        viewer->show();
        QTest::mouseClick(viewer->cmdClearResults, Qt::LeftButton);
        QCOMPARE(viewer->LineCount(), 0);
        QCOMPARE(recorder->Count(Kind::Confirm), 1);  // clearing does not ask

        recorder->confirmAnswers = {true};
        QTest::mouseClick(viewer->cmdExit, Qt::LeftButton);
        QCOMPARE(quit.count(), 1);
    }

    void printAllAndSelectionIntoPdf()
    {
        platform::QtServices qt;
        const QString pdf = dir().filePath(QStringLiteral("print.pdf"));
        qt.SetPdfOutput(pdf);
        recorder->printer = [&](const std::string& text, const platform::PrintFont& font) {
            qt.PrintText(text, font);
        };

        std::vector<std::string> lines;
        for (int i = 1; i <= 150; ++i)
            lines.push_back(" Zeile " + std::to_string(i) + " = 3.29%");
        viewer->AppendLines(lines);
        viewer->mnuPrint->trigger();
        QCOMPARE(recorder->Count(Kind::Print), 1);
        QStringList pages = PdfPages(pdf);
        QVERIFY2(pages.size() >= 2, "150 lines at 8 pt fill more than one page");
        QVERIFY(pages.front().contains(QStringLiteral("Zeile 1 = 3.29%")));
        QVERIFY(!pages.front().contains(QStringLiteral("Zeile 150 ")));
        QVERIFY(pages.back().contains(QStringLiteral("Zeile 150 = 3.29%")));
        const QString all = pages.join(QString());
        for (int i = 1; i <= 150; ++i)
            QVERIFY(all.contains(QStringLiteral("Zeile %1 =").arg(i)));

        // Only the selection, lines 2 and 3, as the user edited them.
        QTextCursor cursor = viewer->memoResults->textCursor();
        cursor.setPosition(viewer->memoResults->document()->findBlockByNumber(1).position());
        cursor.insertText(QStringLiteral("Bearbeitet:"));
        cursor.setPosition(viewer->memoResults->document()->findBlockByNumber(1).position());
        cursor.setPosition(viewer->memoResults->document()->findBlockByNumber(2).position()
                               + viewer->memoResults->document()->findBlockByNumber(2).length() - 1,
                           QTextCursor::KeepAnchor);
        viewer->memoResults->setTextCursor(cursor);
        viewer->mnuPrintSelection->trigger();
        QCOMPARE(recorder->Texts(Kind::Print).back(), std::string("Bearbeitet: Zeile 2 = 3.29%\n Zeile 3 = 3.29%\n"));
        pages = PdfPages(pdf);
        QCOMPARE(pages.size(), 1);
        QStringList printed = pages.front().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString& line : printed)
            line = line.trimmed();
        QCOMPARE(printed, (QStringList{QStringLiteral("Bearbeitet: Zeile 2 = 3.29%"), QStringLiteral("Zeile 3 = 3.29%")}));
    }

    void printSelectionWithoutSelectionWarns()
    {
        viewer->AppendLines({"Bericht"});
        viewer->mnuPrintSelection->trigger();
        const std::vector<RecordingServices::Event> expected{{Kind::Warning, "You have not selected any text."}};
        QCOMPARE(recorder->events, expected);
    }

    void printAsksForThePrinterCancelPrintsNothing()
    {
        // The Qt services' own print path, dialog included.
        platform::QtServices qt;
        recorder->printer = [&](const std::string& text, const platform::PrintFont& font) {
            qt.PrintText(text, font);
        };
        viewer->show();
        viewer->AppendLines({"Bericht", " Prozentsatz = 3.29%"});

        // The default printer is chosen, a PDF file offered; Cancel prints
        // nothing and says nothing.
        QStringList offered;
        QString chosen;
        WhenPrintDialogOpens([&](QPrintDialog* dialog) {
            auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
            QVERIFY(printers);
            for (int i = 0; i < printers->count(); ++i)
                offered << printers->itemText(i);
            chosen = printers->currentText();
            dialog->reject();
        });
        viewer->mnuPrint->trigger();
        QVERIFY(offered.contains(kPrintToFile));
        const QPrinterInfo defaultPrinter = QPrinterInfo::defaultPrinter();
        QCOMPARE(chosen, defaultPrinter.isNull() ? kPrintToFile : defaultPrinter.printerName());
        QCOMPARE(recorder->Count(Kind::Print), 1);
        QCOMPARE(recorder->Count(Kind::Error), 0);
        QVERIFY(QDir(dir().path()).entryList(QDir::Files).isEmpty());
        QVERIFY(viewer->isVisible());

        // A PDF file named in the dialog gets the text.
        const QString pdf = dir().filePath(QStringLiteral("bericht.pdf"));
        WhenPrintDialogOpens([&](QPrintDialog* dialog) {
            auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
            printers->setCurrentIndex(printers->findText(kPrintToFile));
            auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
            QVERIFY(fileName);
            fileName->setText(pdf);
            dialog->accept();
        });
        viewer->mnuPrint->trigger();
        QCOMPARE(recorder->Count(Kind::Error), 0);
        const QStringList pages = PdfPages(pdf);
        QCOMPARE(pages.size(), 1);
        QVERIFY(pages.front().contains(QStringLiteral("Prozentsatz = 3.29%")));

        // With no selection the warning comes first, and nothing is printed.
        recorder->printer = nullptr;
        recorder->Clear();
        viewer->memoResults->moveCursor(QTextCursor::End);
        viewer->mnuPrintSelection->trigger();
        const std::vector<RecordingServices::Event> warned{{Kind::Warning, "You have not selected any text."}};
        QCOMPARE(recorder->events, warned);
    }

private:
    QTemporaryDir& dir() { return *dirHolder; }

    std::unique_ptr<QTemporaryDir> dirHolder;
    std::unique_ptr<RecordingServices> recorder;
    std::unique_ptr<TfrmTemplateResults> viewer;
};

int main(int argc, char* argv[])
{
    platform::Application app(argc, argv);
    ResultsViewerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "results_viewer_gui.moc"
