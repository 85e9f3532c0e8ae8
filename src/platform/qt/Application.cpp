#include "Application.h"

#include "Services.h"

#include <QAccessibleWidget>
#include <QWidget>
#include <QLibraryInfo>

#include <exception>

namespace platform {

namespace {

// The accessible interface of a window made directly from QWidget (the program's
// own windows): the role Window, which AT-SPI shows as a frame. Every other
// object is left to the toolkit.
QAccessibleInterface* PlainWindowAccessible(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    const QMetaObject* meta = object->metaObject();
    if (!widget->isWindow() || className != QLatin1String(meta->className())
        || meta->superClass() != &QWidget::staticMetaObject)
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    QAccessible::installFactory(PlainWindowAccessible);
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
    bool handled = false;
    ShowingErrors([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void ShowEscapedError()
{
    try {
        throw;
    } catch (const std::exception& e) {
        Ui().ShowError(e.what());
    } catch (...) {
        Ui().ShowError("Unbekannter Fehler.");
    }
}

} // namespace platform
