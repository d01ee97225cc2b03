#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

namespace common {
struct Box;
struct Rgb;
}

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
    // Row by row, as GradientFill fills a vertical gradient.
    static void DrawGradient(QPainter& dc, const common::Box& box, common::Rgb top, common::Rgb bottom);

    QString m_strTitle;
};
