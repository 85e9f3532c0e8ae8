#include "Application.h"

#include "Services.h"

#include <QLibraryInfo>

#include <exception>

namespace platform {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    LoadToolkitTranslations(QLocale::system());
}

bool Application::LoadToolkitTranslations(const QLocale& locale)
{
    removeTranslator(&toolkitTranslator_);
    if (!toolkitTranslator_.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return installTranslator(&toolkitTranslator_);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        Ui().ShowError(e.what());
    } catch (...) {
        Ui().ShowError("Unbekannter Fehler.");
    }
    return false;
}

} // namespace platform
