#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

// The banner across the top of the program's dialogs: two grey-blue gradients,
// a black bottom line, the application icon, four dots, the maker's line and a
// title. It paints every pixel itself and handles no input.
class PlixHeader : public QWidget
{
    Q_OBJECT

public:
    explicit PlixHeader(QWidget* parent = nullptr);

    // Shows at the next paint; asks for none.
    void SetTitle(QString title);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static void DrawGradient(QPainter& dc, const QRect& rect, QColor top, QColor bottom);

    QString m_strTitle;
};
