#pragma once

#include "keepalive/Choice.h"

#include <QString>

// The Linux companion's choice: one JSON file in $XDG_CONFIG_HOME/norvane/
// (~/.config/norvane/), replaced whole or left as it was.
class ChoiceFile {
public:
    struct Loaded {
        keepalive::Choice choice;
        QString problem; // said to the user: the file could not be read and was set aside
    };

    // The file in the user's configuration directory.
    ChoiceFile();
    explicit ChoiceFile(QString path);

    // What is stored; none stored is the defaults. Drives without a volume
    // are left out, minutes out of range read as the default. A file that
    // cannot be read is renamed beside itself, so nothing of it is lost and
    // the next choice is written in its place.
    Loaded load() const;
    // Replaces the file at once (a new file renamed over it); false when it
    // cannot be written, the old one then stays as it was.
    bool save(const keepalive::Choice& choice) const;

    const QString& path() const { return m_path; }

private:
    QString m_path;
};
