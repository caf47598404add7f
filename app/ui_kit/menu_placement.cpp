/*
 * Positions a popup menu next to an anchor box in two steps. calculateMenuMarginAndAlign turns the
 * anchor, window size, menu width and margins into insets plus a start or end alignment on each
 * axis. placeMenu then places a menu of known size in the space those insets leave. MenuRules
 * hands the first result to QML as a map and menuPosition reads the same keys back, so the key
 * names in both methods must match. The menu width stands in for the height when deciding above or
 * below.
 */
#include "ui_kit/menu_placement.h"

#include <QVariantMap>

namespace corvane::ui {

MenuPlacement calculateMenuMarginAndAlign(std::optional<QRectF> anchor, QSizeF window, double menuWidth,
                                          QMarginsF margins) {
    // Without an anchor the result is zero insets with both alignments at 0, which centres the
    // menu in the whole window.
    if (!anchor)
        return {};
    const double x = anchor->x();
    const double y = anchor->y();
    const double w = anchor->width();
    const double h = anchor->height();
    const double W = window.width();
    const double H = window.height();
    const double M = menuWidth;

    MenuPlacement result;
    // c is the shift that centres the menu over the anchor; an anchor at x 100 with width 40 and a
    // menu 200 wide gives c = 80.
    const double c = M / 2 - w / 2;
    // With a window 400 wide and a right margin of 8, this gives 400 - 140 - 80 - 8 = 172, which
    // is at least 0, so the menu is start-aligned at left = 20.
    const double roomRight = W - (x + w) - c - margins.right();
    double left = 0;
    // When the centred menu would pass the right margin, it is aligned to the right edge instead,
    // with only the margin as its left inset.
    if (roomRight < 0) {
        result.horizontalAlign = 1;
        left = margins.left();
    } else {
        result.horizontalAlign = -1;
        // A centred position that would cross the left margin is pulled in to the margin.
        left = (x - c - margins.left() < 0) ? margins.left() : x - c;
    }

    // The menu's height is not known before it is built; its width stands in for it.
    const double roomBelow = H - (y + h) - M - margins.bottom();
    const double roomAbove = y - M - margins.top();
    double top = 0;
    // The menu is aligned to the bottom only when there is not enough room below and there is less
    // room below than above.
    if (roomBelow < 0 && roomBelow < roomAbove) {
        result.verticalAlign = 1;
        top = margins.top();
    } else {
        result.verticalAlign = -1;
        // The menu starts just under the anchor only when it fits neither above nor below and
        // there is more space below the anchor than above it; otherwise the top inset is just the
        // top margin.
        top = (roomAbove < 0 && H - (y + h) > y) ? y + h + margins.top() : margins.top();
    }
    // The right and bottom insets are always the margins themselves.
    result.insets = QMarginsF(left, top, margins.right(), margins.bottom());
    return result;
}

QRectF placeMenu(const MenuPlacement &placement, QSizeF window, QSizeF menu) {
    const QMarginsF &in = placement.insets;
    // The space the insets leave; the menu is aligned inside it.
    const QRectF space(in.left(), in.top(), window.width() - in.left() - in.right(),
                       window.height() - in.top() - in.bottom());
    const auto position = [](double start, double extent, double size, int align) {
        // An align of -1 puts the menu at the start, 0 centres it and +1 puts it at the end; for
        // example, start 20, extent 372, size 200 and align 1 give 20 + 172 = 192.
        return start + (extent - size) * (align + 1) / 2.0;
    };
    return {position(space.left(), space.width(), menu.width(), placement.horizontalAlign),
            position(space.top(), space.height(), menu.height(), placement.verticalAlign), menu.width(),
            menu.height()};
}

QVariantMap MenuRules::calculate(const QRectF &anchor, const QSizeF &window, double menuWidth,
                                 double marginLeft, double marginTop, double marginRight,
                                 double marginBottom) const {
    std::optional<QRectF> box;
    // QRectF::isValid needs a positive width and height, so an empty anchor counts as not laid
    // out.
    if (anchor.isValid())
        box = anchor;
    const MenuPlacement p = calculateMenuMarginAndAlign(
        box, window, menuWidth, QMarginsF(marginLeft, marginTop, marginRight, marginBottom));
    return {{QStringLiteral("left"), p.insets.left()},         {QStringLiteral("top"), p.insets.top()},
            {QStringLiteral("right"), p.insets.right()},       {QStringLiteral("bottom"), p.insets.bottom()},
            {QStringLiteral("horizontal"), p.horizontalAlign}, {QStringLiteral("vertical"), p.verticalAlign}};
}

QPointF MenuRules::menuPosition(const QVariantMap &placement, const QSizeF &window,
                                const QSizeF &menu) const {
    MenuPlacement p;
    // Missing keys convert to 0, so an empty map gives zero insets and a centred menu.
    p.insets = QMarginsF(placement.value(QStringLiteral("left")).toDouble(),
                         placement.value(QStringLiteral("top")).toDouble(),
                         placement.value(QStringLiteral("right")).toDouble(),
                         placement.value(QStringLiteral("bottom")).toDouble());
    p.horizontalAlign = placement.value(QStringLiteral("horizontal")).toInt();
    p.verticalAlign = placement.value(QStringLiteral("vertical")).toInt();
    return placeMenu(p, window, menu).topLeft();
}

} // namespace corvane::ui
