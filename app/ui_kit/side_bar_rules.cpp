/*
 * Backs the side bar's QML with a no-break-space helper, fixed ease-in and ease-out curves, and a
 * lookup of the nearest sideBarController property up the item tree. WindowWidthWatch holds an
 * optional baseline width. The first update only stores it. A later change of more than threshold
 * in either direction clears the baseline and may call for a collapse.
 */
#include "ui_kit/side_bar_rules.h"

#include <QEasingCurve>
#include <QPointF>
#include <QQmlEngine>
#include <algorithm>
#include <cmath>

namespace corvane::ui {

QString nonBreaking(const QString &text) {
    QString result = text;
    result.replace(QChar(0x0020), QChar(0x00A0));
    return result;
}

// Baseline 1200, new width 1185: the delta is -15, 246/1185 ≈ 0.21 > 0.1, and an extended bar
// yields true. The next update stores a fresh baseline.
bool WindowWidthWatch::update(double physicalWidth, double maxSideBarWidth, bool extended) {
    if (maxSideBarWidth == 0)
        return false;
    if (!m_baseline) {
        setBaseline(physicalWidth);
        return false;
    }
    const double delta = physicalWidth - *m_baseline;
    // Small steps accumulate against the same baseline: 1200, then 1195, then 1192 stay within the
    // threshold, and 1189 triggers.
    if (std::abs(delta) <= threshold)
        return false;
    // A window of zero width leaves the ratio infinite: narrower all the same.
    const bool collapse =
        delta < 0 && (physicalWidth <= 0 || maxSideBarWidth / physicalWidth > 0.1) && extended;
    setBaseline(std::nullopt);
    return collapse;
}

void WindowWidthWatch::setBaseline(std::optional<double> value) {
    // Emits only on a real change, so QML bindings do not churn.
    if (m_baseline == value)
        return;
    m_baseline = value;
    Q_EMIT baselineChanged();
}

double SideBarRules::easeIn(double t) const {
    // Built once on first use. The control points are those of the CSS ease-in curve, as the ones
    // below are of ease-out.
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(1.0, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

double SideBarRules::easeOut(double t) const {
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

QObject *SideBarRules::of(QQuickItem *item) const {
    // Starts at the item itself. The first non-null QObject wins; items lacking the property are
    // passed over.
    for (QQuickItem *current = item; current; current = current->parentItem()) {
        const QVariant controller = current->property("sideBarController");
        if (QObject *object = controller.value<QObject *>())
            return object;
    }
    return nullptr;
}

QObject *SideBarRules::ofRequired(QQuickItem *item) const {
    QObject *controller = of(item);
    if (!controller) {
        // Raises an error in the calling QML code when this singleton has an engine, but still
        // returns null.
        if (QQmlEngine *engine = qmlEngine(this))
            engine->throwError(QStringLiteral("No SideBarController above this view"));
        else
            qWarning("No SideBarController above this view");
    }
    return controller;
}

} // namespace corvane::ui
