#pragma once
// The application object. Every event passes through notify(); an exception that
// escapes the handler of an event (a file error, a library error, a floating-point
// fault, also one thrown from a slot that the event's handler triggered) is shown
// in the error box with its message, and the program carries on with the next
// event. This is the one place where such errors are caught.

#include <QApplication>

namespace platform {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace platform
