#pragma once

#include "DialogTemplate.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <functional>

class QDialog;
class QWidget;

// Makes a dialog's widgets from its template, converting dialog units to
// pixels from the dialog font.
class DialogBuilder
{
public:
    using Factory = std::function<QWidget*(QWidget* parent)>;

    explicit DialogBuilder(DialogTemplate dialogTemplate);

    // The widget class a control is bound to, where it is not the kind's own
    // (the banner takes the place of a static control).
    void bindClass(int id, Factory factory);

    // Sets the dialog's frame, builds the controls into it in template order
    // and fixes its size.
    void build(QDialog* dialog);

    QWidget* control(int id) const { return m_controls.value(id); }
    const QList<QWidget*>& controlsInOrder() const { return m_ordered; }

    // The face installed here that stands for a template's face.
    static QString installedFace(const QString& templateFace);
    // The template's font in its installed face, or the system's UI font at
    // its size (with one warning on standard error) where that face is missing.
    static QFont dialogFont(const DialogTemplate& t);
    // Average character width and character height of the font, in pixels.
    static QSize baseUnits(const QFont& font);
    static QRect toPixels(const QRect& units, QSize base);

private:
    QWidget* create(const ControlTemplate& c, QWidget* parent) const;

    DialogTemplate m_template;
    QHash<int, Factory> m_factories;
    QHash<int, QWidget*> m_controls;
    QList<QWidget*> m_ordered;
};
