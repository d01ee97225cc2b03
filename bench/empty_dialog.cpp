// The least a Qt Widgets window costs: an empty dialog, nothing else.
#include <QApplication>
#include <QDialog>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QDialog dialog;
    return dialog.exec();
}
