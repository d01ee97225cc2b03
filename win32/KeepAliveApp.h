#pragma once

// Readies the controls and runs the main dialog once.
class KeepAliveApp {
public:
    bool InitInstance();
    // The common controls the main dialog's template names.
    static void InitControls();
};
