#pragma once

class QObject;

// Tells screen readers an object's new name with the name itself. Qt's own
// signal carries a reference to the object where AT-SPI carries the text,
// and readers that speak the text have nothing to speak; a window's new
// title raises no signal at all.
class AccessibleNameSignal
{
public:
    // Does nothing where no accessibility bus is connected.
    static void send(QObject* object);
};
