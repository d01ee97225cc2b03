#pragma once

#include <QString>

// The XDG autostart entry that has the desktop start the companion at every
// login ($XDG_CONFIG_HOME/autostart/, read by GNOME, KDE, XFCE and systemd's
// autostart generator).
class LoginAutostart {
public:
    static constexpr const char* kFileName = "com.halvorix.Norvane.SignIn.desktop";

    // In the user's configuration directory.
    LoginAutostart();
    explicit LoginAutostart(QString path);

    // Written whole; false when it cannot be.
    bool enable(const QString& programPath) const;
    // True also when it was not there.
    bool disable() const;
    bool enabled() const;

    // The entry's text for a program.
    static QByteArray entryFor(const QString& programPath);
    // The program as an Exec key's first word: quoted, with what the
    // Exec key reserves (freedesktop.org's desktop entries) escaped.
    static QString execProgram(const QString& programPath);

    const QString& path() const { return m_path; }

private:
    QString m_path;
};
