#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>

namespace corvane::testing {

// An RGB PNG of `size`, every row the same: `middle` in the middle square of a wide picture (all over
// a tall one) and `sides` left and right of it, so a picture cut to its middle shows only `middle`.
// Made a row at a time, so any size is cheap to hold: 20000 x 20000 (400 million pixels, 1.6 GB once
// decoded) is a file of about 5 MB.
QByteArray generatedPng(QSize size, QColor sides = Qt::green, QColor middle = Qt::red);

} // namespace corvane::testing
