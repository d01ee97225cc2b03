/*
 * Registers a factory with Qt that gives picture controls and line edits this program's own
 * accessibility interfaces. Null for other objects leaves them to Qt.
 */
#include "AccessibleFactory.h"

#include "LineEditAccessible.h"
#include "PictureAccessible.h"
#include "PictureControl.h"

#include <QLineEdit>

void AccessibleFactory::install()
{
    // A static's initialiser runs once, so calling this for each dialog built does not pile up
    // factories.
    static const bool installed = [] {
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            if (auto* picture = qobject_cast<PictureControl*>(object))
                return new PictureAccessible(picture);
            if (auto* lineEdit = qobject_cast<QLineEdit*>(object))
                return new LineEditAccessible(lineEdit);
            return nullptr;
        });
        return true;
    }();
    (void)installed;
}
