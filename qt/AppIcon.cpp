#include "AppIcon.h"

QIcon appIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48})
        icon.addFile(QStringLiteral(":/res/app-icon-%1.png").arg(size), QSize(size, size));
    return icon;
}
