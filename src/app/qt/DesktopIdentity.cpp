/*
 * Gives the application its desktop file name and window icon, with bundled images at 48, 128 and
 * 256 pixels behind the theme's icon.
 */
#include "DesktopIdentity.h"

#include <QApplication>
#include <QGuiApplication>

QIcon ProgramIcon()
{
    QIcon bundled;
    for (const int size : {48, 128, 256})
        bundled.addFile(QStringLiteral(":/icons/tavelkor-%1.png").arg(size), QSize(size, size));
    return QIcon::fromTheme(QStringLiteral("tavelkor"), bundled);
}

void ApplyDesktopIdentity()
{
    QGuiApplication::setDesktopFileName(kDesktopId);
    QApplication::setWindowIcon(ProgramIcon());
}
