/*
 * Copies bytes to and from disk without text mode, keeping line ends.
 */
#pragma once
// Whole-file reads and writes for the widget tests.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

#include <string>

inline std::string Bytes(const QString& path)
{
    QFile file(path);
    // Tells a file that cannot be opened from an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}

inline void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // On failure this returns from WriteBytes only, not its caller.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
