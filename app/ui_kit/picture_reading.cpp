#include "ui_kit/picture_reading.h"

#include <QByteArrayList>
#include <QImageReader>
#include <QPainter>
#include <algorithm>

namespace corvane::ui {

QImage readPictureCovering(QIODevice &device, QSize cover, int longestSide) {
    QImageReader reader(&device);
    // The kinds pictures on the web come in; other decoders would only widen what a server can reach.
    static const QByteArrayList kinds{"png", "jpeg", "gif", "webp", "bmp"};
    if (!kinds.contains(reader.format()))
        return {};
    const QSize declared = reader.size();
    if (declared.isEmpty() || qint64(declared.width()) * declared.height() > maxPicturePixels)
        return {};

    const double width = declared.width();
    const double height = declared.height();
    double scale = 1.0;
    if (!cover.isEmpty())
        scale = std::min(scale, std::max(cover.width() / width, cover.height() / height));
    if (longestSide > 0)
        scale = std::min(scale, longestSide / std::max(width, height));
    const QSize scaled(std::max(1, qRound(width * scale)), std::max(1, qRound(height * scale)));
    if (scaled != declared)
        reader.setScaledSize(scaled);
    // Photos from phones say in their EXIF data which way is up.
    reader.setAutoTransform(true);
    return reader.read();
}

QImage cutToSquare(const QImage &picture, int side, bool circle) {
    if (picture.isNull() || side <= 0)
        return {};
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);

    const double scale = std::max(double(side) / picture.width(), double(side) / picture.height());
    QBrush brush(picture);
    brush.setTransform(QTransform(scale, 0, 0, scale, (side - picture.width() * scale) / 2,
                                  (side - picture.height() * scale) / 2));
    QPainter painter(&square);
    // The picture fills the shape as a brush, so the circle's edge is antialiased (a clip would not be).
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    if (circle)
        painter.drawEllipse(QRectF(0, 0, side, side));
    else
        painter.drawRect(QRectF(0, 0, side, side));
    return square;
}

} // namespace corvane::ui
