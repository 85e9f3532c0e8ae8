#pragma once
// The application object. Every event passes through notify(); an exception that
// escapes the handler of an event (a file error, a library error, a floating-point
// fault, also one thrown from a slot that the event's handler triggered) is shown
// in the error box with its message, and the program carries on with the next
// event. This is the one place where such errors are caught.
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

} // namespace platform
