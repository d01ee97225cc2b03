/*
 * Switches starting at login on and off by writing or removing one desktop entry in the user's
 * autostart folder. The file's existence is the only state: enabled does not look at which program
 * the entry names.
 */
#include "LoginAutostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

LoginAutostart::LoginAutostart()
    : LoginAutostart(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                     + QStringLiteral("/autostart/") + QLatin1String(kFileName))
{
}

LoginAutostart::LoginAutostart(QString path)
    : m_path(std::move(path))
{
}

QString LoginAutostart::execProgram(const QString& programPath)
{
    // Inside the quotes '"', '`', '$' and '\' take a backslash; the key's
    // value then doubles every backslash, and '%' is a field code's.
    QString quoted;
    for (const QChar c : programPath) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // Must come after the loop, so that the backslashes added there are doubled too: a$b becomes
    // a\$b and then a\\$b, while a backslash in the path ends up as four.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'%', QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

QByteArray LoginAutostart::entryFor(const QString& programPath)
{
    // A single arg call does not rescan what it inserts, so a "%%1" from the path survives; a
    // second call could replace part of it.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Norvane at login\n"
                          "Comment=Keeps the chosen drives awake\n"
                          "Exec=%1 --login\n"
                          "Icon=com.halvorix.Norvane\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execProgram(programPath))
        .toUtf8();
}

bool LoginAutostart::enable(const QString& programPath) const
{
    // QSaveFile does not create missing folders.
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return false;
    // The entry is replaced only at commit, so a failed write leaves the earlier one intact.
    QSaveFile file(m_path);
    return file.open(QIODevice::WriteOnly) && file.write(entryFor(programPath)) >= 0 && file.commit();
}

bool LoginAutostart::disable() const
{
    // An entry that is already absent counts as success.
    return !QFile::exists(m_path) || QFile::remove(m_path);
}

bool LoginAutostart::enabled() const
{
    return QFile::exists(m_path);
}
