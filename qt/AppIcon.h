#pragma once

#include <QIcon>

// The application icon with all of its sizes (16, 24, 32 and 48 pixels).
QIcon appIcon();
