// The Qt message boxes: titles, icons, buttons, line breaks, the answers, and the
// normal pointer while a box waits under the wait cursor; the save dialog; the
// toolkit's texts in the user's language; windows sized and placed to stay
// reachable on a small screen.

#include "Application.h"
#include "Errors.h"
#include "QtLegible.h"
#include "QtModal.h"
#include "QtServices.h"
#include "WindowPlacement.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Runs `inspect` on the message box once it is open, then presses `answer`.
void WhenBoxOpens(QMessageBox::StandardButton answer, std::function<void(QMessageBox*)> inspect)
{
    // Must be called before the box is opened, because the call that opens it returns only once
    // the box is closed. The lambda copies its captures, as it runs after this function has
    // returned; whatever `inspect` itself refers to must still be alive then.
    WhenModalOpens<QMessageBox>([=](QMessageBox* box) {
        inspect(box);
        // The click closes the box and so lets the waiting call return. `answer` has to be one of
        // the box's buttons, since button() gives null for others.
        box->button(answer)->click();
    });
}

// Drops the ampersand that marks the shortcut letter, so "&Yes" compares as "Yes".
QString Caption(const QAbstractButton* button) { return button->text().remove(QLatin1Char('&')); }

const char* const kSdMessage =
    "EINGABE FEHLER\r(  Standardabweichung der Kontrollgruppe oder normativen Gruppe:  0.000  )\r"
    "Le deviazioni standard devono avere un valore positivo.";

} // namespace

// QTest::qExec runs the private slots as tests; a slot whose name ends in _data supplies the rows
// for the slot it is named after. Q_OBJECT in a .cpp file needs the .moc include at the end.
class QtServicesTest : public QObject {
    Q_OBJECT

private slots:
    // The report's font, on the screen and on paper, keeps its columns whatever
    // is asked for and whichever fonts the machine has: a family that is not
    // installed, a proportional one, none.
    void fixedPitchFontOnAnyMachine()
    {
        for (const char* preferred : {"Courier New", "Keine Schrift", "DejaVu Sans", ""}) {
            const QFont screen = platform::FixedPitchFont(QString::fromLatin1(preferred), 12);
            QVERIFY2(testsupport::KeepsColumns(screen), qPrintable(QFontInfo(screen).family()));
            QCOMPARE(screen.pixelSize(), 12);
            // The printed font is built from the family name alone and sized in points, so the
            // name by itself must lead to a font that keeps its columns.
            QFont paper(platform::FixedPitchFamily(QString::fromLatin1(preferred)));
            paper.setPointSize(8);
            QVERIFY2(testsupport::KeepsColumns(paper), qPrintable(QFontInfo(paper).family()));
        }
    }

    void warningAndErrorBoxes()
    {
        platform::QtServices ui;
        QString title, text;
        QMessageBox::Icon icon{};
        QMessageBox::StandardButtons buttons;
        // Only copies the values while the box is open. They are compared in the slot itself,
        // because a failing QCOMPARE returns from the function it stands in, which here would be
        // just the lambda.
        const auto record = [&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->standardButtons();
        };
        WhenBoxOpens(QMessageBox::Ok, record);
        ui.ShowWarning("EINGABE FEHLER\r(  Feld:  x  )\r\rBitte geben Sie nur numerische Daten ein.");
        QCOMPARE(title, QStringLiteral("Warning"));
        QCOMPARE(icon, QMessageBox::Warning);
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(text, QStringLiteral("EINGABE FEHLER\n(  Feld:  x  )\n\nBitte geben Sie nur numerische Daten ein."));

        WhenBoxOpens(QMessageBox::Ok, record);
        ui.ShowError("File access denied");
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(text, QStringLiteral("File access denied"));
    }

    void confirmationAnswers()
    {
        platform::QtServices ui;
        for (const bool yes : {true, false}) {
            QString title;
            QMessageBox::Icon icon{};
            QMessageBox::StandardButtons buttons;
            QStringList captions;
            WhenBoxOpens(yes ? QMessageBox::Yes : QMessageBox::No, [&](QMessageBox* box) {
                title = box->windowTitle();
                icon = box->icon();
                buttons = box->standardButtons();
                // Asked for by role, so the order in which the style lays out the buttons does not
                // matter.
                captions = {Caption(box->button(QMessageBox::Yes)), Caption(box->button(QMessageBox::No))};
            });
            QCOMPARE(ui.Confirm("Programm beenden?"), yes);
            QCOMPARE(title, QStringLiteral("Confirm"));
            QCOMPARE(icon, QMessageBox::Question);
            QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(captions, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
        }
    }

    void boxesBreakLinesOnlyAtLineBreaks()
    {
        platform::QtServices ui;
        bool checked = false;
        WhenBoxOpens(QMessageBox::Ok, [&](QMessageBox* box) {
            // The name Qt itself gives to the label that holds a message box's text.
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(label);
            QVERIFY(!label->wordWrap());
            const QStringList lines = label->text().split(QLatin1Char('\n'));
            // The message holds two carriage returns, which makes three lines.
            QCOMPARE(lines.size(), 3);
            const QFontMetrics metrics(label->font());
            for (const QString& line : lines)
                QVERIFY2(metrics.horizontalAdvance(line) <= label->contentsRect().width(), qPrintable(line));
            QVERIFY(box->frameGeometry().width() <= box->screen()->availableGeometry().width());
            // Reached only when the checks above passed, since a failing one leaves the lambda
            // early. It also stays false if no box ever opened, which the QVERIFY after the call
            // catches.
            checked = true;
        });
        ui.ShowWarning(kSdMessage);
        QVERIFY(checked);
    }

    void overwriteQuestionCanDefaultToNo()
    {
        platform::QtServices ui;
        for (const platform::Answer answer : {platform::Answer::No, platform::Answer::Yes}) {
            // Return, with nothing else pressed, gives the default answer.
            WhenModalOpens<QMessageBox>([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
            // With No as the default, Return must give false; with Yes it must give true. The
            // second round shows that the answer follows the argument and is not fixed.
            QCOMPARE(ui.Confirm("out.txt ist bereits vorhanden.\rMöchten Sie die Datei ersetzen?", answer),
                     answer == platform::Answer::Yes);
        }
    }

    void toolkitTextsInGermanProgramTextsAsGiven()
    {
        // German settings for this test only.
        struct GermanToolkit {
            // The cast holds because main() builds a platform::Application. `app` must stay
            // declared before `loaded`, whose initializer uses it.
            platform::Application* app = static_cast<platform::Application*>(QCoreApplication::instance());
            bool loaded = app->LoadToolkitTranslations(QLocale(QLocale::German, QLocale::Germany));
            // Runs also when a failing check returns from the test early, so the German texts do
            // not reach the tests that follow.
            ~GermanToolkit() { app->LoadToolkitTranslations(QLocale::c()); }
        } german;
        QVERIFY2(german.loaded, "the toolkit's German translation (qtbase_de.qm) is not installed");
        platform::QtServices ui;

        // The edit menu of a text field.
        QLineEdit field;
        field.setText(QStringLiteral("x"));
        // The caller owns the menu that createStandardContextMenu() returns.
        const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        QStringList items;
        // The text of an action can carry a shortcut letter and, after a tab, the key:
        // "&Paste\tCtrl+V" becomes "Paste".
        for (const QAction* action : menu->actions())
            items << action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
        QVERIFY2(items.contains(QStringLiteral("Einfügen")), qPrintable(items.join(QLatin1Char('|'))));

        // The boxes keep their titles and buttons.
        QString title;
        QStringList buttons;
        const auto record = [&](QMessageBox* box) {
            title = box->windowTitle();
            buttons.clear();
            for (const QAbstractButton* button : box->buttons())
                buttons << Caption(button);
            // Sorted, so the comparison does not depend on the order in which the box lists its
            // buttons: "No" comes before "Yes".
            buttons.sort();
        };
        WhenBoxOpens(QMessageBox::Ok, record);
        ui.ShowWarning("You have not selected any text.");
        QCOMPARE(title, QStringLiteral("Warning"));
        QCOMPARE(buttons, QStringList{QStringLiteral("OK")});
        WhenBoxOpens(QMessageBox::No, record);
        QCOMPARE(ui.Confirm("Programm beenden?"), false);
        QCOMPARE(title, QStringLiteral("Confirm"));
        QCOMPARE(buttons, (QStringList{QStringLiteral("No"), QStringLiteral("Yes")}));

        // The save dialog speaks German, and a name typed without an extension
        // gets the filter's.
        QTemporaryDir dir;
        QString dialogTitle;
        WhenModalOpens<QFileDialog>([&](QFileDialog* dialog) {
            dialogTitle = dialog->windowTitle();
            // The object name of the name field in Qt's own file dialog; a dialog of the desktop
            // would have no such child.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            QCOMPARE(name->text(), QStringLiteral("results.txt"));
            // Typing then replaces the suggested name instead of adding to it.
            name->selectAll();
            QTest::keyClicks(name, QStringLiteral("bericht"));
            QTest::keyClick(name, Qt::Key_Return);
        });
        const std::optional<std::string> chosen =
            ui.AskSaveFileName(dir.filePath(QStringLiteral("results.txt")).toStdString(), "*.txt");
        QCOMPARE(dialogTitle, QStringLiteral("Speichern unter"));
        // Stops here when the dialog gave no name, before the value is read below.
        QVERIFY(chosen);
        QCOMPARE(QString::fromStdString(*chosen), dir.filePath(QStringLiteral("bericht.txt")));
    }

    void windowFitsTheAvailableArea_data()
    {
        // The first three columns go into FitWindow, the last three are what it must return. Each
        // row has to give its values in this order and with these types.
        QTest::addColumn<QSize>("design");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("scrolls");
        const QSize worksheet(792, 573);
        // Left, top, right, bottom: the frame adds 2 to the width and 21 to the height, so the
        // worksheet takes 794 x 594. On 1280 x 1024 that leaves (1280 - 794) / 2 = 243 and (1024 -
        // 594) / 2 = 215 for the position.
        const QMargins frame(1, 20, 1, 1);
        // Centred with its frame when it fits, also where a panel takes the
        // top of the screen.
        QTest::newRow("fits") << worksheet << frame << QRect(0, 0, 1280, 1024) << QPoint(243, 215)
                              << worksheet << false;
        // The area is just the 794 x 594 of window and frame, so there is no scroll bar yet. The y
        // of 30 is the area's own top, not a margin.
        QTest::newRow("fits exactly") << worksheet << frame << QRect(0, 30, 794, 594) << QPoint(0, 30)
                                      << worksheet << false;
        // 1024 x 768 at scale 2: both scroll bars, the title bar at the top-left.
        QTest::newRow("half of 1024x768") << worksheet << QMargins(0, 10, 0, 0) << QRect(0, 0, 512, 384)
                                          << QPoint(0, 0) << QSize(512, 374) << true;
        // Too low only: a vertical bar, and the width grows by it.
        QTest::newRow("too low") << worksheet << frame << QRect(0, 30, 1024, 560) << QPoint(0, 30)
                                 << QSize(808, 539) << true;
        // Too narrow only: the horizontal bar makes it too low as well.
        QTest::newRow("too narrow") << worksheet << frame << QRect(0, 0, 700, 605) << QPoint(0, 0)
                                    << QSize(698, 584) << true;
        // A frame that takes more than the screen leaves a window of one pixel,
        // never a negative size.
        QTest::newRow("no room") << worksheet << QMargins(10, 40, 10, 10) << QRect(5, 5, 10, 10)
                                 << QPoint(5, 5) << QSize(1, 1) << true;
    }
    void windowFitsTheAvailableArea()
    {
        // QFETCH declares a local variable and fills it from the column of that name in the
        // current row, so names and types must match those in the _data slot.
        QFETCH(QSize, design);
        QFETCH(QMargins, frame);
        QFETCH(QRect, available);
        QFETCH(QPoint, position);
        QFETCH(QSize, size);
        QFETCH(bool, scrolls);
        // The 16 is the thickness of a scroll bar. "too low" has 560 - 21 = 539 for the height,
        // and the vertical bar widens 792 to 808. In "too narrow" the horizontal bar raises the
        // needed height to 573 + 16 = 589, but only 605 - 21 = 584 are there, so the window takes
        // the whole 698 x 584.
        const platform::WindowFit fit = platform::FitWindow(design, frame, available, 16);
        QCOMPARE(fit.framePosition, position);
        QCOMPARE(fit.size, size);
        QCOMPARE(fit.scrolls, scrolls);
        // Window and frame together must lie inside the area. Only the row without room is let
        // off, as its frame alone is larger than the area.
        QVERIFY(available.contains(QRect(fit.framePosition, fit.size.grownBy(frame))) || size == QSize(1, 1));
    }

    void windowLargerThanTheScreenScrollsToTheFocus()
    {
        // A design larger than the offscreen screen (800 x 800, no frame) both ways.
        QWidget window;
        auto* client = new QWidget(&window);
        client->resize(1000, 1000);
        auto* near = new QPushButton(QStringLiteral("oben"), client);
        near->setGeometry(10, 10, 80, 30);
        auto* far = new QPushButton(QStringLiteral("unten"), client);
        // Ends at 980 both ways, beyond the 800 that are visible at first.
        far->setGeometry(900, 950, 80, 30);
        platform::SetScrollableClient(&window, client);
        platform::FitToScreen(&window);
        const QRect available = window.screen()->availableGeometry();
        QCOMPARE(window.pos(), available.topLeft());
        // Equal to the whole area because the offscreen platform draws no frame.
        QCOMPARE(window.size(), available.size());
        // Equal limits mean that the user cannot resize the window.
        QCOMPARE(window.minimumSize(), window.maximumSize());
        window.show();
        window.activateWindow();
        // A control gets the keyboard focus only in the active window, so the focus steps below
        // have to wait for this.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* area = window.findChild<QScrollArea*>();
        QVERIFY(area);
        QVERIFY(area->horizontalScrollBar()->isVisible());
        QVERIFY(area->verticalScrollBar()->isVisible());

        // The focus, moved by the program or by Tab, brings its control whole
        // into view.
        const auto inView = [area](QWidget* control) {
            // The control's corner is converted to the viewport's coordinates, which change with
            // scrolling. The whole rectangle must be inside, so a control cut off at the edge does
            // not count as in view.
            return area->viewport()->rect().contains(
                QRect(control->mapTo(area->viewport(), QPoint(0, 0)), control->size()));
        };
        // Without this the next check could pass with no scrolling at all.
        QVERIFY(!inView(far));
        far->setFocus(Qt::OtherFocusReason);
        // Tries again for a while, as the scrolling may follow the focus change only when events
        // are processed.
        QTRY_VERIFY(inView(far));
        // To show the far button's right edge at 980, a view at most 800 wide must scroll by at
        // least 180, past the near button's right edge at 90.
        QVERIFY(!inView(near));
        // The far button is the last in the tab order, so Tab goes round to the near one.
        QTest::keyClick(far, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), near);
        QTRY_VERIFY(inView(near));
    }

    void normalPointerWhileABoxWaits()
    {
        platform::QtServices ui;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Starts with the shape that must not be found, so the comparison also fails when the box
        // never opens.
        Qt::CursorShape whileOpen = Qt::WaitCursor;
        WhenBoxOpens(QMessageBox::Ok, [&](QMessageBox*) {
            whileOpen = QApplication::overrideCursor()->shape();
        });
        ui.ShowWarning("Too many steps");
        QCOMPARE(whileOpen, Qt::ArrowCursor);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QApplication::restoreOverrideCursor();
        // One restore has to undo the one override set above. Anything left would mean that the
        // box pushed a cursor and did not take it back.
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void pictureThatCannotBeDrawnPrintsNothing()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
        platform::QtServices ui;
        ui.SetPdfOutput(pdf);
        // The picture's markup is cut off inside its first tag, so it cannot be read as SVG,
        // although the text beside it could be printed.
        QVERIFY_THROWS_EXCEPTION(platform::Exception,
                                 ui.PrintText("Bericht\n", platform::PrintFont{}, "<svg kaputt"));
        // The exception alone is not enough: a PDF left behind without its picture could be taken
        // for a finished report.
        QVERIFY(!QFile::exists(pdf));
    }
};

int main(int argc, char* argv[])
{
    // Must exist before any widget is made, and is declared first so that it is destroyed last.
    platform::Application app(argc, argv);
    QtServicesTest test;
    // The result is the number of failed tests, so the program exits with 0 only when all passed.
    return QTest::qExec(&test, argc, argv);
}

#include "qt_services_gui.moc"
