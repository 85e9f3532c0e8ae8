// The results viewer driven through its widgets: appending, saving (the bytes on
// disk, the overwrite question, a failed save), clearing, handing back, ending,
// the picture beside the text and saved on its own, and printing through the
// print dialog into a PDF file, the picture after the text.

#include "Application.h"
#include "Errors.h"
#include "Files.h"
#include "QtFileBytes.h"
#include "QtLegible.h"
#include "QtModal.h"
#include "QtServices.h"
#include "RecordingServices.h"
#include "TemplateResults.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QImage>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSvgWidget>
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

// Where each page of a PDF file shows the picture below (its fill colour), in
// pixels at 50 dots per inch; an empty rectangle for a page without it.
QList<QRect> PictureBoxes(const QString& pdf)
{
    QTemporaryDir dir;
    QProcess process;
    process.start(QStringLiteral(PDFTOPPM_EXECUTABLE),
                  {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"), pdf, dir.filePath(QStringLiteral("page"))});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    QList<QRect> boxes;
    for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name)) {
        const QImage page(dir.filePath(name));
        QRect box;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QRgb p = page.pixel(x, y);
                if (std::abs(qRed(p) - 0xdc) + std::abs(qGreen(p) - 0xe6) + std::abs(qBlue(p) - 0xf2) <= 12)
                    box |= QRect(x, y, 1, 1);
            }
        boxes.push_back(box);
    }
    return boxes;
}

// The picture's size when printed: 14 cm wide, in its proportions, at 50 dpi.
const QSize kPrintedPicture(qRound(14 / 2.54 * 50), qRound(14 / 2.54 * 50 * 284 / 440));

bool PrintedWhole(const QRect& box)
{
    return std::abs(box.width() - kPrintedPicture.width()) <= 3 && std::abs(box.height() - kPrintedPicture.height()) <= 3;
}

// A picture as the worksheet hands one over: SVG with a title and a
// description, and texts at its top and bottom that show where it was printed.
const std::string kPicture =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"440\" height=\"284\" viewBox=\"0 0 440 284\">\n"
    "<title>Testergebnis 70: 3,29% darunter</title>\n"
    "<desc>Glockenkurve mit dem Testergebnis 70 &amp; dem Band</desc>\n"
    "<rect x=\"0\" y=\"0\" width=\"440\" height=\"284\" fill=\"#dce6f2\"/>\n"
    "<text x=\"20\" y=\"30\" font-size=\"20\">Kopf des Bildes</text>\n"
    "<text x=\"20\" y=\"270\" font-size=\"20\">Fuss des Bildes</text>\n"
    "</svg>\n";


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
        // The client area below the menu bar is 554 high and, for the text, 792
        // wide, with every element where it always was; the window is as much
        // wider as the picture's panel right of the text needs. Its size is
        // fixed, and its left edge stays on the screen. (The menu bar is as high
        // as the machine's fonts make it.)
        QCOMPARE(viewer->screen()->availableGeometry().size(), QSize(1600, 1024));  // offscreen-screen.json
        QWidget* client = viewer->Panel1->parentWidget();
        QCOMPARE(client->height(), 554);
        QCOMPARE(viewer->minimumSize(), viewer->maximumSize());
        // Places within the client area, which scrolls on a screen too small for it.
        const auto at = [&](QWidget* w) { return QRect(w->mapTo(client, QPoint(0, 0)), w->size()); };
        QCOMPARE(at(viewer->Panel1), QRect(12, 2, 765, 468));
        QCOMPARE(at(viewer->memoResults), QRect(20, 10, 749, 452));
        QCOMPARE(at(viewer->Panel2), QRect(12, 482, 765, 49));
        QCOMPARE(at(viewer->cmdSaveOutput), QRect(28, 488, 161, 37));
        QCOMPARE(at(viewer->cmdClearResults), QRect(220, 488, 161, 37));
        QCOMPARE(at(viewer->cmdReturn), QRect(400, 488, 185, 37));
        QCOMPARE(at(viewer->cmdExit), QRect(603, 488, 161, 37));
        QVERIFY(at(viewer->Panel3).left() >= 777 + 8);
        QCOMPARE(at(viewer->Panel3).top(), 2);
        QVERIFY(at(viewer->Panel3).bottom() <= 470);
        QCOMPARE(viewer->width(), at(viewer->Panel3).right() + 1 + 12);
        QVERIFY(viewer->x() >= viewer->screen()->availableGeometry().left());
        QVERIFY(!viewer->imgPicture->isVisibleTo(viewer.get()));
        QVERIFY(!viewer->mnuSavePicture->isEnabled());
        // The report's columns stay aligned, whichever fonts are installed.
        QVERIFY2(testsupport::KeepsColumns(viewer->memoResults->font()),
                 qPrintable(QFontInfo(viewer->memoResults->font()).family()));
        QVERIFY(!viewer->memoResults->isReadOnly());
        viewer->show();
        // Shown, the window holds the whole client area below the whole menu bar,
        // without scroll bars and without a strip to spare, and every caption fits.
        QVERIFY(QTest::qWaitForWindowExposed(viewer.get()));
        const auto* area = qobject_cast<QScrollArea*>(client->parentWidget()->parentWidget());
        QVERIFY(area);
        QVERIFY(!area->horizontalScrollBar()->isVisible() && !area->verticalScrollBar()->isVisible());
        QCOMPARE(area->viewport()->size(), client->size());
        QVERIFY(viewer->MainMenu->height() >= viewer->MainMenu->sizeHint().height());
        QCOMPARE(viewer->height(), viewer->MainMenu->height() + client->height());
        for (QPushButton* button : {viewer->cmdSaveOutput, viewer->cmdClearResults, viewer->cmdReturn, viewer->cmdExit})
            QVERIFY2(testsupport::CutOff(button, button->text()).isEmpty(),
                     qPrintable(testsupport::CutOff(button, button->text())));
        for (QAction* menu : viewer->MainMenu->actions())
            QVERIFY2(viewer->MainMenu->actionGeometry(menu).right() < viewer->MainMenu->width(),
                     qPrintable(menu->text()));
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
        // The save fails inside the button's slot, which shows the error; the
        // window goes on working.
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

        recorder->printerWithPicture = [&](const std::string& text, const platform::PrintFont& font,
                                           const std::string& picture) { qt.PrintText(text, font, picture); };

        std::vector<std::string> lines;
        for (int i = 1; i <= 150; ++i)
            lines.push_back(" Zeile " + std::to_string(i) + " = 3.29%");
        viewer->AppendLines(lines);
        viewer->ShowPicture(kPicture);
        viewer->mnuPrint->trigger();
        QCOMPARE(recorder->Count(Kind::Print), 1);
        QCOMPARE(recorder->events.back().picture, kPicture);
        QStringList pages = PdfPages(pdf);
        QVERIFY2(pages.size() >= 2, "150 lines at 8 pt fill more than one page");
        QVERIFY(pages.front().contains(QStringLiteral("Zeile 1 = 3.29%")));
        QVERIFY(!pages.front().contains(QStringLiteral("Zeile 150 ")));
        QVERIFY(pages.back().contains(QStringLiteral("Zeile 150 = 3.29%")));
        const QString all = pages.join(QString());
        for (int i = 1; i <= 150; ++i)
            QVERIFY(all.contains(QStringLiteral("Zeile %1 =").arg(i)));
        // The picture after the text, whole on the last page.
        QList<QRect> boxes = PictureBoxes(pdf);
        QVERIFY(boxes.size() >= pages.size());
        QVERIFY2(PrintedWhole(boxes.back()), qPrintable(QStringLiteral("%1 x %2").arg(boxes.back().width()).arg(boxes.back().height())));
        for (int i = 0; i + 1 < boxes.size(); ++i)
            QVERIFY(boxes[i].isEmpty());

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
        QCOMPARE(recorder->events.back().picture, std::string());  // the selection alone
        pages = PdfPages(pdf);
        QCOMPARE(pages.size(), 1);
        boxes = PictureBoxes(pdf);
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes.front().isEmpty());
        QStringList printed = pages.front().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString& line : printed)
            line = line.trimmed();
        QCOMPARE(printed, (QStringList{QStringLiteral("Bearbeitet: Zeile 2 = 3.29%"), QStringLiteral("Zeile 3 = 3.29%")}));
    }

    void pictureBesideTheTextSavedOnItsOwn()
    {
        viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(viewer.get()));
        viewer->AppendLines({"Bericht"});
        viewer->ShowPicture(kPicture);
        QVERIFY(viewer->imgPicture->isVisible());
        const QRect picture(viewer->imgPicture->mapTo(viewer.get(), QPoint(0, 0)), viewer->imgPicture->size());
        QVERIFY(picture.left() > viewer->Panel1->geometry().right());
        QVERIFY(viewer->rect().contains(picture));
        // As wide as the screen leaves room for, in its own proportions.
        QVERIFY(picture.width() >= 160 && picture.width() <= 440);
        QVERIFY(std::abs(picture.height() - picture.width() * 284 / 440) <= 1);
        QCOMPARE(viewer->imgPicture->accessibleDescription(), QStringLiteral("Glockenkurve mit dem Testergebnis 70 & dem Band"));
        QCOMPARE(viewer->imgPicture->toolTip(), QStringLiteral("Testergebnis 70: 3,29% darunter"));

        // Saved on its own, under the results file's name with ".svg", as it is.
        QVERIFY(viewer->mnuSavePicture->isEnabled());
        const QString first = dir().filePath(QStringLiteral("bild.svg"));
        recorder->saveAnswers = {first.toStdString()};
        viewer->mnuSavePicture->trigger();
        QCOMPARE(recorder->Texts(Kind::SaveDialog), std::vector<std::string>{"results.svg"});
        QCOMPARE(Bytes(first), kPicture);

        // A picture that cannot be saved says so as the text does.
        const QString missing = dir().filePath(QStringLiteral("missing/bild.svg"));
        recorder->Clear();
        recorder->saveAnswers = {missing.toStdString()};
        viewer->mnuSavePicture->trigger();
        QCOMPARE(recorder->Texts(Kind::Error),
                 std::vector<std::string>{"Die Datei konnte nicht gespeichert werden. Es wurde nichts gespeichert.\r\r"
                                          "Datei: " + missing.toStdString() + "\r"
                                          "Grund: Datei oder Verzeichnis nicht gefunden"});
        QVERIFY(!QFile::exists(missing));

        // After the text is saved, its name is proposed; an existing file is
        // replaced only when the user says so.
        const QString text = dir().filePath(QStringLiteral("Patient A.txt"));
        const QString svg = dir().filePath(QStringLiteral("Patient A.svg"));
        recorder->saveAnswers = {text.toStdString()};
        QTest::mouseClick(viewer->cmdSaveOutput, Qt::LeftButton);
        WriteBytes(svg, "alt");
        recorder->Clear();
        recorder->saveAnswers = {svg.toStdString(), std::nullopt};
        viewer->mnuSavePicture->trigger();
        const std::vector<RecordingServices::Event> asked{
            {Kind::SaveDialog, svg.toStdString()},
            {Kind::Confirm, "Patient A.svg ist bereits vorhanden.\rMöchten Sie die Datei ersetzen?"},
            {Kind::SaveDialog, svg.toStdString()},
        };
        QCOMPARE(recorder->events, asked);
        QCOMPARE(recorder->confirmDefaults, std::vector<platform::Answer>{platform::Answer::No});
        QCOMPARE(Bytes(svg), std::string("alt"));
        recorder->saveAnswers = {svg.toStdString()};
        recorder->confirmAnswers = {true};
        viewer->mnuSavePicture->trigger();
        QCOMPARE(Bytes(svg), kPicture);

        // "Ergebnis löschen" takes the picture with the text.
        QTest::mouseClick(viewer->cmdClearResults, Qt::LeftButton);
        QVERIFY(!viewer->imgPicture->isVisible());
        QVERIFY(!viewer->mnuSavePicture->isEnabled());
        QCOMPARE(viewer->Picture(), std::string());
    }

    void proposedPictureNameFollowsTheResultsFile_data()
    {
        QTest::addColumn<QString>("results");
        QTest::addColumn<QString>("picture");
        QTest::newRow("plain") << "/home/a/Bericht.txt" << "/home/a/Bericht.svg";
        QTest::newRow("no extension") << "/home/a/Bericht" << "/home/a/Bericht.svg";
        QTest::newRow("dot in a folder") << "/home/a.b/Bericht" << "/home/a.b/Bericht.svg";
        QTest::newRow("hidden file") << "/home/a/.bericht" << "/home/a/.bericht.svg";
        QTest::newRow("two dots") << "/home/a/Patient.A.txt" << "/home/a/Patient.A.svg";
    }

    void proposedPictureNameFollowsTheResultsFile()
    {
        QFETCH(QString, results);
        QFETCH(QString, picture);
        viewer->AppendLines({"Bericht"});
        // The results file's name comes from the last save.
        const QString path = dir().filePath(QStringLiteral("x")) + results;
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        recorder->saveAnswers = {path.toStdString()};
        QTest::mouseClick(viewer->cmdSaveOutput, Qt::LeftButton);
        QCOMPARE(QString::fromStdString(viewer->ProposedPictureName()), dir().filePath(QStringLiteral("x")) + picture);
    }

    void printedPictureThatDoesNotFitStartsANewPage()
    {
        platform::QtServices qt;
        const QString pdf = dir().filePath(QStringLiteral("print.pdf"));
        qt.SetPdfOutput(pdf);
        // How many lines a page holds, then one line less: the picture cannot
        // stand below them.
        std::string text;
        for (int i = 1; i <= 400; ++i)
            text += " Zeile " + std::to_string(i) + "\n";
        qt.PrintText(text, {"Courier New", 8});
        const QStringList full = PdfPages(pdf);
        QVERIFY(full.size() >= 2);
        const int perPage = static_cast<int>(full.front().count(QStringLiteral("Zeile")));
        QVERIFY(perPage > 10);

        text.clear();
        for (int i = 1; i < perPage; ++i)
            text += " Zeile " + std::to_string(i) + "\n";
        qt.PrintText(text, {"Courier New", 8}, kPicture);
        QVERIFY(PdfPages(pdf).front().contains(QStringLiteral("Zeile %1").arg(perPage - 1)));
        QList<QRect> boxes = PictureBoxes(pdf);
        QCOMPARE(boxes.size(), 2);
        QVERIFY(boxes[0].isEmpty());
        QVERIFY(PrintedWhole(boxes[1]));
        const int top = boxes[1].top();

        // Below three lines it fits, below them and a blank line.
        qt.PrintText(" eins\n zwei\n drei\n", {"Courier New", 8}, kPicture);
        boxes = PictureBoxes(pdf);
        QCOMPARE(boxes.size(), 1);
        QVERIFY(PrintedWhole(boxes[0]));
        QVERIFY(boxes[0].top() >= top + 4 * 8 * 50 / 72);

        // A picture that is no SVG is an error, not a blank.
        QVERIFY_THROWS_EXCEPTION(platform::Exception, qt.PrintText("Bericht\n", {"Courier New", 8}, "<svg"));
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
        WhenModalOpens<QPrintDialog>([&](QPrintDialog* dialog) {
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
        WhenModalOpens<QPrintDialog>([&](QPrintDialog* dialog) {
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
