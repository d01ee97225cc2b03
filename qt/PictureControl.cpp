/*
 * Turns the release of the left button into clicked() and fixes the widget's size when it is made.
 */
#include "PictureControl.h"

#include "AccessibleFactory.h"

#include <QMouseEvent>

PictureControl::PictureControl(const QPixmap& picture, QWidget* parent)
    : QLabel(parent)
{
    setPixmap(picture);
    setFixedSize(picture.size());
    setCursor(Qt::PointingHandCursor);
    AccessibleFactory::install();
}

void PictureControl::mouseReleaseEvent(QMouseEvent* event)
{
    // Dragging off the picture before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}
