// The Qt message boxes: titles, icons, buttons, line breaks, the answers, and the
// normal pointer while a box waits under the wait cursor.

#include "Application.h"
#include "QtServices.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs `inspect` on the message box once it is open, then presses `answer`.
void WhenBoxOpens(QMessageBox::StandardButton answer, std::function<void(QMessageBox*)> inspect)
{
    // The box's call does not return until it is answered, so the answer has to be arranged
    // beforehand. This timer fires inside the event loop that the open box runs.
    auto* timer = new QTimer;
    timer->setInterval(10);
    // Captured by copy, because this function returns before the first tick. What inspect itself
    // refers to must live until the box closes.
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No visible modal message box yet: keep the timer running and look again 10 ms later.
        if (!box || !box->isVisible())
            return;
        // Stopped before the click, so one call answers exactly one box and a later box needs its
        // own call.
        timer->stop();
        timer->deleteLater();
        inspect(box);
        // The answer must be one of the box's standard buttons, since button() returns null for
        // any other. The click closes the box and lets the waiting call return.
        box->button(answer)->click();
    });
    timer->start();
}

} // namespace

class QtServicesTest : public QObject {
    Q_OBJECT

private slots:
    void warningAndErrorBoxes()
    {
        platform::QtServices ui;
        QString title, text;
        QMessageBox::Icon icon{};
        QMessageBox::StandardButtons buttons;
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
        // Each carriage return in the message arrives as a line feed, so the doubled one leaves an
        // empty line.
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
            WhenBoxOpens(yes ? QMessageBox::Yes : QMessageBox::No, [&](QMessageBox* box) {
                title = box->windowTitle();
                icon = box->icon();
                buttons = box->standardButtons();
            });
            // Confirm has to run first: the values compared below are filled in while its box is
            // open.
            QCOMPARE(ui.Confirm("Programm beenden?"), yes);
            QCOMPARE(title, QStringLiteral("Confirm"));
            QCOMPARE(icon, QMessageBox::Question);
            QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No);
        }
    }

    void normalPointerWhileABoxWaits()
    {
        platform::QtServices ui;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Starts as the wait cursor, so the check for the arrow fails if the box is never
        // inspected.
        Qt::CursorShape whileOpen = Qt::WaitCursor;
        WhenBoxOpens(QMessageBox::Ok, [&](QMessageBox*) {
            whileOpen = QApplication::overrideCursor()->shape();
        });
        ui.ShowWarning("Too many steps");
        QCOMPARE(whileOpen, Qt::ArrowCursor);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QApplication::restoreOverrideCursor();
        // One restore empties the stack of override cursors, which shows that the box removed
        // whatever it had pushed.
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }
};

int main(int argc, char* argv[])
{
    platform::Application app(argc, argv);
    QtServicesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "qt_services_gui.moc"
