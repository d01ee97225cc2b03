#pragma once

// Has our own widgets, and the text fields, answer screen readers with our
// interfaces rather than Qt's.
class AccessibleFactory
{
public:
    // Once is enough; later calls do nothing.
    static void install();
};
