/*
 * Gathers the icon's separate PNG images into one QIcon, which picks the size that fits each use.
 */
#include "AppIcon.h"

#include "CompiledImage.h"

#include <QPixmap>

QIcon appIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48})
        icon.addPixmap(QPixmap::fromImage(CompiledImage::get(QStringLiteral(":/res/app-icon-%1.png").arg(size))));
    return icon;
}
