#pragma once

#include <QLabel>

// A picture that reports clicks, and takes the size of its image.
class PictureControl : public QLabel
{
    Q_OBJECT

public:
    explicit PictureControl(const QPixmap& picture, QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
