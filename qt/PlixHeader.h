#pragma once

#include <QColor>
#include <QImage>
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
    // The whole banner into m_banner, at the widget's size, pixel ratio and DPI.
    void renderBanner();
    // Row by row, as GradientFill fills a vertical gradient.
    static void DrawGradient(QPainter& dc, const common::Box& box, common::Rgb top, common::Rgb bottom);

    QString m_strTitle;
    // Painted once and copied on every paint after, until the title, size or screen changes.
    QImage m_banner;
    int m_bannerDpiY = 0;
};
