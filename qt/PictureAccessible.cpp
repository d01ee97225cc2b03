#include "PictureAccessible.h"

#include "PictureControl.h"

PictureAccessible::PictureAccessible(PictureControl* picture)
    : QAccessibleWidget(picture, QAccessible::Button)
{
}

QStringList PictureAccessible::actionNames() const
{
    return {pressAction()};
}

void PictureAccessible::doAction(const QString& actionName)
{
    // Queued: the dialog it opens is modal, and the screen reader waits for
    // the action's answer.
    if (actionName == pressAction())
        QMetaObject::invokeMethod(static_cast<PictureControl*>(widget()), &PictureControl::clicked,
                                  Qt::QueuedConnection);
}
