#include "generated_png.h"

#include <QtEndian>
#include <zlib.h>

namespace corvane::testing {

namespace {

QByteArray bigEndian(quint32 value) {
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray chunk(const char *type, const QByteArray &data) {
    const QByteArray typed = QByteArray(type, 4) + data;
    return bigEndian(quint32(data.size())) + typed +
           bigEndian(
               quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))));
}

} // namespace

QByteArray generatedPng(QSize size, QColor sides, QColor middle) {
    const int width = size.width();
    const int height = size.height();
    QByteArray header = bigEndian(quint32(width)) + bigEndian(quint32(height));
    header += QByteArray("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, deflate, no filter, not interlaced

    // Filter byte 0, then the pixels.
    QByteArray row(1 + 3 * qsizetype(width), '\0');
    const int from = width > height ? (width - height) / 2 : 0;
    const int to = width > height ? from + height : width;
    for (int x = 0; x < width; ++x) {
        const QColor &colour = x >= from && x < to ? middle : sides;
        row[1 + 3 * x] = char(colour.red());
        row[2 + 3 * x] = char(colour.green());
        row[3 + 3 * x] = char(colour.blue());
    }
    // A row at a time into the compressor: the whole picture never exists uncompressed.
    QByteArray compressed;
    QByteArray out(64 * 1024, Qt::Uninitialized);
    z_stream stream{};
    deflateInit(&stream, Z_BEST_SPEED);
    for (int y = 0; y < height; ++y) {
        stream.next_in = reinterpret_cast<Bytef *>(row.data());
        stream.avail_in = uInt(row.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out.data());
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            compressed.append(out.constData(), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);

    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", compressed) +
           chunk("IEND", {});
}

} // namespace corvane::testing
