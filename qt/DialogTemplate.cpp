/*
 * Turns a dialog's JSON description into the DialogTemplate that DialogBuilder works from. load
 * reads the bytes and fromJson walks them. Neither reports an error: Qt's JSON accessors answer a
 * missing key or a wrong type with a default, so a misspelt key passes silently. Controls are
 * appended in the order of the file.
 */
#include "DialogTemplate.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Reads a pair such as [7, 20] as x 7 and y 20. A value that is no array, or one too short, gives
// 0 for what is absent.
QPoint point(const QJsonValue& v)
{
    const QJsonArray a = v.toArray();
    return QPoint(a.at(0).toInt(), a.at(1).toInt());
}

} // namespace

DialogTemplate DialogTemplate::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return fromJson(file.readAll());
}

DialogTemplate DialogTemplate::fromJson(const QByteArray& json)
{
    DialogTemplate t;
    // Text that does not parse gives an empty object, so the fields below take their defaults and
    // no controls are added.
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    t.id = root.value("id").toInt();
    t.name = root.value("name").toString();
    t.caption = root.value("caption").toString();
    const QPoint size = point(root.value("size"));
    t.size = QSize(size.x(), size.y());
    const QJsonObject font = root.value("font").toObject();
    t.fontFace = font.value("face").toString();
    // The fallback is spelled out because toInt alone would give 0, which QFont does not take as a
    // point size.
    t.fontPoints = font.value("points").toInt(8);
    t.minimizeBox = root.value("minimizeBox").toBool();
    t.appWindow = root.value("appWindow").toBool();
    for (const QJsonValue& v : root.value("controls").toArray()) {
        const QJsonObject c = v.toObject();
        ControlTemplate ct;
        // -1 marks a control without an id; the builder creates it but leaves it out of its lookup
        // by id.
        ct.id = c.value("id").toInt(-1);
        ct.name = c.value("name").toString();
        ct.kind = c.value("kind").toString();
        ct.text = c.value("text").toString();
        ct.image = c.value("image").toString();
        const QPoint pos = point(c.value("pos"));
        const QPoint extent = point(c.value("size"));
        ct.rect = QRect(pos, QSize(extent.x(), extent.y()));
        ct.hidden = c.value("hidden").toBool();
        ct.readOnly = c.value("readOnly").toBool();
        ct.rightAligned = c.value("rightAligned").toBool();
        ct.centered = c.value("centered").toBool();
        ct.tabStop = c.value("tabStop").toBool();
        ct.labelFor = c.value("labelFor").toInt(-1);
        ct.accessibleName = c.value("accessibleName").toString();
        t.controls.append(ct);
    }
    return t;
}
