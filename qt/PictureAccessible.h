#pragma once

#include <QAccessibleWidget>

class PictureControl;

// A clickable picture as a screen reader sees it: a button whose press
// action does what a click does.
class PictureAccessible : public QAccessibleWidget
{
public:
    explicit PictureAccessible(PictureControl* picture);

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
};
