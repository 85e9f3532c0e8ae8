#pragma once
// The application object. Every event passes through notify(); an exception that
// escapes the handler of an event (a file error, a library error, a floating-point
// fault, also one thrown from a slot that the event's handler triggered) is shown
// in the error box with its message, and the program carries on with the next
// event. The slots of buttons and menu entries run through ShowingErrors(),
// which shows their errors the same way before they reach the toolkit: its own
// code is built without exception support, and an exception passing through it
// would skip its cleanups (the guards and references it holds while it
// delivers a click or a menu entry's signal are never released).
//
// The toolkit's own texts (file dialogs, the edit menus of text fields) are in
// the language of the system's locale when the toolkit's translations for it are
// installed; the program's own texts are not translated.
//
// Assistive technology (screen readers, through AT-SPI) sees each window that
// is a plain QWidget as a window, with its title as name; the toolkit would
// report it as a nameless filler.

#include <QApplication>
#include <QLocale>
#include <QTranslator>

namespace platform {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Puts the toolkit's texts into the language of `locale`. Returns false, and
    // leaves them in English, when no translation for it is installed.
    bool LoadToolkitTranslations(const QLocale& locale);

private:
    QTranslator toolkitTranslator_;
};

// Shows the exception being handled in the error box with its message; only
// inside a catch block.
void ShowEscapedError();

// Runs `action`; an exception that escapes it is shown in the error box with its
// message.
template <class Action>
void ShowingErrors(Action&& action)
{
    try {
        action();
    } catch (...) {
        ShowEscapedError();
    }
}

// A slot of `object` for connecting to a button or menu entry, run through
// ShowingErrors().
template <class Object>
auto ShowingErrorsOf(Object* object, void (Object::*slot)())
{
    return [object, slot] { ShowingErrors([object, slot] { (object->*slot)(); }); };
}

} // namespace platform
