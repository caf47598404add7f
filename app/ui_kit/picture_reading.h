#pragma once

#include <QImage>
#include <QSize>

class QIODevice;

namespace corvane::ui {

// The most pixels a picture from outside may declare; a bigger one is refused before any of it is
// decoded (20000 x 20000 is 400 million).
inline constexpr qint64 maxPicturePixels = 64'000'000;

// Reads a picture from outside just large enough to cover `cover` (its ratio kept, never enlarged),
// with no side longer than `longestSide`. The size comes from the header and the decoder scales while
// it reads, so a huge picture costs about the memory of the result. A null image for data that is
// no PNG, JPEG, GIF, WebP or BMP picture, declares more than maxPicturePixels or does not decode.
QImage readPictureCovering(QIODevice &device, QSize cover, int longestSide);

// The middle of `picture` scaled to cover a square of `side` pixels (as Image.PreserveAspectCrop),
// cut to the square's inscribed circle when `circle`, transparent outside it. Null for a null picture.
QImage cutToSquare(const QImage &picture, int side, bool circle);

} // namespace corvane::ui
