#pragma once

#include <QMarginsF>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace corvane::ui {

// Where a menu goes: insets from the window's edges and an alignment (-1 start, 0 centre, +1 end).
struct MenuPlacement {
    QMarginsF insets;
    int horizontalAlign = 0;
    int verticalAlign = 0;
    bool operator==(const MenuPlacement &) const = default;
};

// _calculateMenuMarginAndAlign: fixed arithmetic over the anchor's box (window coordinates, absent
// while it is not laid out), the window size, the menu width (also taken as its height) and margins.
MenuPlacement calculateMenuMarginAndAlign(std::optional<QRectF> anchor, QSizeF window, double menuWidth,
                                          QMarginsF margins);

// The menu's box inside the window for a placement and the menu's real size.
QRectF placeMenu(const MenuPlacement &placement, QSizeF window, QSizeF menu);

class MenuRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // {left, top, right, bottom, horizontal, vertical}; an invalid or empty anchor means not laid out.
    Q_INVOKABLE QVariantMap calculate(const QRectF &anchor, const QSizeF &window, double menuWidth,
                                      double marginLeft, double marginTop, double marginRight,
                                      double marginBottom) const;
    // The menu's top-left corner for a placement returned by calculate().
    Q_INVOKABLE QPointF menuPosition(const QVariantMap &placement, const QSizeF &window,
                                     const QSizeF &menu) const;
};

} // namespace corvane::ui
