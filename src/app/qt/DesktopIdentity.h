#pragma once
// How the desktop knows the program: the id of its menu entry, which ties the
// windows to the launcher (task bar grouping, Wayland's app id), and the icon of
// its windows.

#include <QIcon>
#include <QString>

// The desktop entry's id, org.example.Tavelkor.desktop without ".desktop".
inline const QString kDesktopId = QStringLiteral("org.example.Tavelkor");

// The icon "tavelkor" of the installed icon theme, or the icon built into the
// program where the theme has none (a copy run from its build folder).
QIcon ProgramIcon();

// Sets the desktop file name and the windows' icon on the application.
void ApplyDesktopIdentity();
