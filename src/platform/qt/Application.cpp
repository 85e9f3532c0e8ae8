#include "Application.h"

#include "Services.h"

#include <exception>

namespace platform {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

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
