#pragma once

#include <QApplication>

// The application: names itself after its program file and runs the main
// dialog once; when the dialog ends, the program ends.
class KeepAliveApp : public QApplication
{
    Q_OBJECT

public:
    KeepAliveApp(int& argc, char** argv);

    // Runs the main dialog modally; always false, as there is nothing to run after it.
    bool InitInstance();
};
