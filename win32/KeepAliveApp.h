#pragma once

// Readies the controls and runs the main dialog once.
class KeepAliveApp {
public:
    bool InitInstance();
    // The common controls and the rich edit class the templates name.
    static void InitControls();
};
