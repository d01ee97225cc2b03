#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

// One control of a dialog template; position and size in dialog units.
struct ControlTemplate {
    int id = -1;
    QString name;
    QString kind; // button, defbutton, groupbox, label, edit, slider, combo, picture, text, list, number, spin
    QString text;
    QString image;
    QRect rect;
    bool hidden = false;
    bool readOnly = false;
    bool rightAligned = false;
    bool centered = false;
    bool tabStop = false;
    int labelFor = -1; // the control a label names, for screen readers
    QString accessibleName; // a screen reader's name for a control no label names
};

// A dialog as data: caption, size in dialog units, font and controls in
// template order, which is also the order of Tab and of stacking.
struct DialogTemplate {
    int id = 0;
    QString name;
    QString caption;
    QSize size;
    QString fontFace;
    int fontPoints = 8;
    bool minimizeBox = false;
    bool appWindow = false; // a window of its own, with a task-bar entry
    QList<ControlTemplate> controls;

    // Reads a template from its JSON form; an unreadable file gives an empty template.
    static DialogTemplate load(const QString& path);
    // The same from the file's bytes; text that is no JSON object gives an empty template.
    static DialogTemplate fromJson(const QByteArray& json);
};
