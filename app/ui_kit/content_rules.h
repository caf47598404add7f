#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace corvane::ui {

// AppTable geometry: 24 at the outer edges, 10 between columns.
struct TableGeometry {
    static constexpr double outerMargin = 24;
    static constexpr double columnSpacing = 10;
    static constexpr double rowHeight = 60;
    static constexpr double headerHeight = 60;
};

// Column widths: a fixed width is kept; the others share what is left after the fixed widths, the
// outer margins and the spaces between columns (never below zero).
QList<double> tableColumnWidths(double tableWidth, const QList<std::optional<double>> &fixedWidths);

// TextWithHighlight's markup: every line break becomes "</br>" before HTML parsing.
QString withHtmlLineBreaks(const QString &text);

// Turns the markup (line breaks, <a href>, <colored>) into the rich text Qt's text renderer draws:
// "</br>" becomes a break, a <colored> element becomes a run of its first child's text in the
// highlight colour (empty when it has no content), links take the link colour without underline.
QString highlightToRichText(const QString &text, const QColor &highlightColor,
                            const std::optional<QColor> &linkColor);

class ContentRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // `widths` holds a number per fixed column and null/undefined for a shared one.
    Q_INVOKABLE QVariantList columnWidths(double tableWidth, const QVariantList &widths) const;
    Q_INVOKABLE QString richText(const QString &text, const QColor &highlightColor,
                                 const QVariant &linkColor) const;
    // Diameter of an AppLoader size: 0 big, 1 medium, 2 small, 3 extraSmall.
    Q_INVOKABLE double loaderDiameter(int size) const;
};

} // namespace corvane::ui
