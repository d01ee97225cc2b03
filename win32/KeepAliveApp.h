#pragma once

// Readies the controls and runs the main dialog once.
class KeepAliveApp {
public:
    bool InitInstance();
};
