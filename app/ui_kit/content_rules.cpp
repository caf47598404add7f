/*
 * Provides layout and text helpers for QML through the ContentRules singleton: table column
 * widths, rich text from highlight markup and loader diameters. Fixed column widths are kept
 * (negative values become zero), and the remaining width, after the margins and the gaps between
 * columns, is split evenly among the shared columns. Rich text goes through three steps in order:
 * line breaks are normalised, <colored> elements are rewritten as coloured spans, and anchors get
 * the link colour. The QML wrappers turn null, undefined or NaN widths into shared columns, and a
 * null or invalid link colour into no link styling.
 */
#include "ui_kit/content_rules.h"

#include "ui_kit/gesture_rules.h"

#include <QRegularExpression>
#include <algorithm>

namespace corvane::ui {

QList<double> tableColumnWidths(double tableWidth, const QList<std::optional<double>> &fixedWidths) {
    if (fixedWidths.isEmpty())
        return {};
    double fixedTotal = 0;
    qsizetype shared = 0;
    for (const std::optional<double> &width : fixedWidths) {
        if (width)
            fixedTotal += std::max(0.0, *width);
        else
            ++shared;
    }
    // n columns have n - 1 gaps; for a width of 600 and widths {100, null, null}, spacing is 20,
    // free space is 600 - 48 - 20 - 100 = 432, and the result is {100, 216, 216}.
    const double spacing = TableGeometry::columnSpacing * double(fixedWidths.size() - 1);
    const double free = tableWidth - 2 * TableGeometry::outerMargin - spacing - fixedTotal;
    // With no shared column the share is unused; if the fixed widths overflow, shared columns get
    // 0.
    const double share = shared > 0 ? std::max(0.0, free / double(shared)) : 0.0;
    QList<double> result;
    result.reserve(fixedWidths.size());
    for (const std::optional<double> &width : fixedWidths)
        result.append(width ? std::max(0.0, *width) : share);
    return result;
}

QString withHtmlLineBreaks(const QString &text) {
    QString result = text;
    // "\r\n" is replaced first so that it becomes one break rather than two.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("</br>"));
    result.replace(QLatin1Char('\n'), QStringLiteral("</br>"));
    result.replace(QLatin1Char('\r'), QStringLiteral("</br>"));
    return result;
}

namespace {

// The text of an element's first child: leading text up to the first tag, or, when the content
// starts with an element, that element's own text.
QString firstChildText(const QString &inner) {
    if (inner.isEmpty())
        return {};
    // Leading text before the first tag is returned; "Hi <b>x</b>" gives "Hi ".
    if (!inner.startsWith(QLatin1Char('<'))) {
        const qsizetype tag = inner.indexOf(QLatin1Char('<'));
        return tag < 0 ? inner : inner.left(tag);
    }
    // The backreference requires a closing tag with the same name, and the lazy match stops at the
    // first such closing tag.
    static const QRegularExpression element(QStringLiteral("^<([A-Za-z][\\w-]*)[^>]*>(.*?)</\\1\\s*>"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = element.match(inner);
    // Content that starts with a tag but has no matching closing tag yields empty text.
    if (!match.hasMatch())
        return {};
    QString text = match.captured(2);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    // Markup nested inside the first element is stripped, leaving only its text.
    text.remove(tags);
    return text;
}

} // namespace

QString highlightToRichText(const QString &text, const QColor &highlightColor,
                            const std::optional<QColor> &linkColor) {
    QString html = withHtmlLineBreaks(text);
    // HTML parsing reads "</br>" as a line break; Qt's renderer wants it spelled <br/>.
    static const QRegularExpression brokenBreak(QStringLiteral("</br\\s*>|<br\\s*/?>"),
                                                QRegularExpression::CaseInsensitiveOption);
    // This makes "</br>", "<br>", "<br/>" and "<br />", in any case, into one "<br/>" form.
    html.replace(brokenBreak, QStringLiteral("<br/>"));

    // The pattern matches either a paired <colored> element or a self-closing one; the
    // self-closing form has no second capture and so gives empty text.
    static const QRegularExpression colored(
        QStringLiteral("<colored(\\s[^>]*)?>(.*?)</colored\\s*>|<colored(\\s[^>]*)?/>"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype last = 0;
    auto it = colored.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Text between matches is copied unchanged.
        out += html.mid(last, match.capturedStart() - last);
        const QString inner = firstChildText(match.captured(2));
        // An empty inner text drops the whole <colored> element from the output.
        if (!inner.isEmpty())
            out += QStringLiteral("<span style=\"color:%1\">%2</span>")
                       .arg(highlightColor.name(QColor::HexRgb), inner);
        last = match.capturedEnd();
    }
    out += html.mid(last);

    if (linkColor && linkColor->isValid()) {
        // Only anchors followed by whitespace match, so "<abbr" and a bare "<a>" are left alone;
        // the captured whitespace is put back through \1.
        static const QRegularExpression anchor(QStringLiteral("<a(\\s)"),
                                               QRegularExpression::CaseInsensitiveOption);
        out.replace(anchor, QStringLiteral("<a style=\"color:%1;text-decoration:none\"\\1")
                                .arg(linkColor->name(QColor::HexRgb)));
    }
    return out;
}

QVariantList ContentRules::columnWidths(double tableWidth, const QVariantList &widths) const {
    QList<std::optional<double>> fixed;
    fixed.reserve(widths.size());
    for (const QVariant &width : widths)
        fixed.append(GestureRules::optionalNumber(width));
    QVariantList result;
    for (double width : tableColumnWidths(tableWidth, fixed))
        result.append(width);
    return result;
}

QString ContentRules::richText(const QString &text, const QColor &highlightColor,
                               const QVariant &linkColor) const {
    std::optional<QColor> link;
    // A null or undefined QML value leaves the link colour absent, so anchors keep their default
    // style.
    if (linkColor.isValid() && !linkColor.isNull()) {
        const QColor colour = linkColor.value<QColor>();
        if (colour.isValid())
            link = colour;
    }
    return highlightToRichText(text, highlightColor, link);
}

double ContentRules::loaderDiameter(int size) const {
    switch (size) {
    case 0:
        return 56;
    case 1:
        return 36;
    case 2:
        return 22;
    case 3:
        return 12;
    default:
        // An unknown size warns and gives a diameter of zero.
        qWarning("Unknown loader size %d", size);
        return 0;
    }
}

} // namespace corvane::ui
