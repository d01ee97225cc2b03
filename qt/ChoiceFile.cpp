/*
 * Keeps the chosen drives and the minutes as one JSON object: "minutes" is a number, "drives" an
 * array of objects with a volume and a label. load skips or defaults single bad values and moves
 * the file away when its outline is wrong; save makes the directory first and then replaces the
 * file. Both use the path fixed at construction and share no other state.
 */
#include "ChoiceFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

using keepalive::Choice;

ChoiceFile::ChoiceFile()
    : ChoiceFile(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                 + QStringLiteral("/norvane/choice.json"))
{
}

ChoiceFile::ChoiceFile(QString path)
    : m_path(std::move(path))
{
}

ChoiceFile::Loaded ChoiceFile::load() const
{
    Loaded loaded;
    QFile file(m_path);
    if (!file.exists())
        return loaded;
    QJsonParseError error{};
    // A file that exists but cannot be opened gives an empty document, and so is handled below
    // like broken JSON.
    const QJsonDocument json = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &error)
                                                               : QJsonDocument();
    file.close();
    const QJsonObject top = json.object();
    // An empty "drives" array is fine, a missing one is not; bad minutes alone do not condemn the
    // file.
    if (!json.isObject() || !top.value(QStringLiteral("drives")).isArray()) {
        const QString aside =
            m_path + QStringLiteral(".unreadable-")
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        // QFile::rename does not overwrite, so if the name is already taken within the same second
        // the file stays put and the second message is used.
        const bool setAside = QFile::rename(m_path, aside);
        loaded.problem = setAside
            ? QStringLiteral("Your choice of drives could not be read and was set aside as %1. Choose the drives again.")
                  .arg(aside)
            : QStringLiteral("Your choice of drives in %1 could not be read. Choose the drives again.").arg(m_path);
        return loaded;
    }
    // Only a whole number counts: 5 and 5.0 pass, while 2.5 or a string becomes nullopt.
    const QJsonValue minutes = top.value(QStringLiteral("minutes"));
    loaded.choice.minutes = Choice::minutesOrDefault(
        minutes.isDouble() && minutes.toDouble() == double(minutes.toInteger()) ? std::optional(minutes.toInteger())
                                                                                : std::nullopt);
    for (const QJsonValue d : top.value(QStringLiteral("drives")).toArray()) {
        const QString volume = d[QStringLiteral("volume")].toString();
        if (volume.isEmpty())
            continue;
        loaded.choice.drives.push_back(
            {{volume.toStdString(), 0}, d[QStringLiteral("label")].toString().toStdString()});
    }
    return loaded;
}

bool ChoiceFile::save(const Choice& choice) const
{
    QJsonArray drives;
    for (const Choice::Drive& d : choice.drives)
        drives.append(QJsonObject{{QStringLiteral("volume"), QString::fromStdString(d.volume.guidPath)},
                                  {QStringLiteral("label"), QString::fromStdString(d.label)}});
    const QJsonObject top{{QStringLiteral("minutes"), choice.minutes}, {QStringLiteral("drives"), drives}};
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return false;
    QSaveFile file(m_path);
    // A failed open or write stops the chain before commit, and without commit QSaveFile drops its
    // temporary file and leaves the old one alone.
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(top).toJson()) >= 0 && file.commit();
}
