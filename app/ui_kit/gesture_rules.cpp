/*
 * Computes the opacity, animation and colour arithmetic for a press and hover area, exposed to QML
 * through the GestureRules singleton. Opacity runs from 1 at progress 0 toward a floor m, the
 * smaller of the tap and hover opacities. fadeStep picks a target progress, a duration and a curve
 * from the pressed and hovered state and the hover effect, and colorStep does the same for the
 * colour change. The Q_INVOKABLE wrappers turn QML values into optionals through optionalNumber
 * and return steps as maps. Each curve exists both as a QEasingCurve and as a flat list of control
 * points for QML.
 */
#include "ui_kit/gesture_rules.h"

#include <QPointF>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

namespace corvane::ui {

double GestureRules::floorOpacity(double tapOpacity, std::optional<double> hoverOpacity) {
    // With tap 0.6 and hover 0.8 the floor is 0.6; with no hover opacity the floor is the tap
    // opacity.
    return std::min(tapOpacity, hoverOpacity.value_or(tapOpacity));
}

double GestureRules::hoverTarget(double tapOpacity, std::optional<double> hoverOpacity) {
    // With no hover opacity the target is 1.3 times the tap opacity, so tap 0.6 gives 0.78.
    return hoverOpacity.value_or(1.3 * tapOpacity);
}

double GestureRules::progressFor(double v, std::optional<double> floor) {
    if (!floor)
        return 0.0;
    const double d = v - *floor;
    // A value exactly at the floor gives progress 1; this is checked before the span, so a floor
    // of 1 with v equal to 1 also gives 1.
    if (d == 0.0)
        return 1.0;
    const double span = 1.0 - *floor;
    // A floor of 1 leaves no span, so any value above it gives 1 and any value below it gives 0.
    if (span == 0.0)
        return d > 0 ? 1.0 : 0.0;
    // With floor 0.6 and v 0.78: d is 0.18, the span is 0.4 and progress is 0.45; values above 1
    // clamp to 1 and values below the floor clamp to 0.
    const double progress = d / span;
    // A NaN value or floor passes both equality checks and ends here as 0.
    if (std::isnan(progress))
        return 0.0;
    return std::clamp(progress, 0.0, 1.0);
}

GestureRules::Step GestureRules::fadeStep(bool pressed, bool hovered, HoverEffect effect, double tapOpacity,
                                          std::optional<double> hoverOpacity) {
    const double floor = floorOpacity(tapOpacity, hoverOpacity);
    // Pressing takes priority over hovering, and the tap opacity is at or above the floor it is
    // measured against.
    if (pressed)
        return {progressFor(tapOpacity, floor), forwardMs, Curve::Emphasized};
    // Only Fade and FadeAndColor fade on hover; every other case returns to 0 with the slower
    // reverse duration.
    if (!hovered || (effect != Fade && effect != FadeAndColor))
        return {0.0, reverseMs, Curve::EaseOutCubic};
    return {progressFor(hoverTarget(tapOpacity, hoverOpacity), floor), forwardMs, Curve::Emphasized};
}

GestureRules::Step GestureRules::colorStep(bool hovered) {
    if (hovered)
        return {1.0, forwardMs, Curve::Emphasized};
    return {0.0, reverseMs, Curve::EaseOutCubic};
}

QEasingCurve GestureRules::emphasized() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.05, 0), QPointF(0.133333, 0.06), QPointF(0.166666, 0.4));
    curve.addCubicBezierSegment(QPointF(0.208333, 0.82), QPointF(0.25, 1), QPointF(1, 1));
    return curve;
}

QEasingCurve GestureRules::easeOutCubic() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0), QPointF(1, 1));
    return curve;
}

QVariantList GestureRules::emphasizedCurveList() {
    // These are the same six control points as emphasized(), in the same order, and the two must
    // stay in step.
    return {0.05, 0.0, 0.133333, 0.06, 0.166666, 0.4, 0.208333, 0.82, 0.25, 1.0, 1.0, 1.0};
}

QVariantList GestureRules::easeOutCubicCurveList() {
    return {0.215, 0.61, 0.355, 1.0, 1.0, 1.0};
}

QColor GestureRules::blend(const QColor &from, const QColor &to, double t) {
    // An invalid colour becomes transparent black, so blending toward it moves the colour channels
    // toward 0 as well as the alpha.
    const QColor a = from.isValid() ? from : QColor(Qt::transparent);
    const QColor b = to.isValid() ? to : QColor(Qt::transparent);
    const double k = std::clamp(t, 0.0, 1.0);
    const auto mix = [k](int x, int y) {
        // Each channel is rounded separately: 0 to 255 at t = 0.5 gives 128, because lround rounds
        // halves away from zero.
        return static_cast<int>(std::lround(x + (y - x) * k));
    };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  mix(a.alpha(), b.alpha()));
}

std::optional<double> GestureRules::optionalNumber(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Non-numeric values such as "abc" fail the conversion, and NaN is treated as absent in the
    // same way as undefined.
    if (!ok || std::isnan(number))
        return std::nullopt;
    return number;
}

double GestureRules::floorOpacityOf(double tapOpacity, const QVariant &hoverOpacity) const {
    return floorOpacity(tapOpacity, optionalNumber(hoverOpacity));
}

double GestureRules::hoverTargetOf(double tapOpacity, const QVariant &hoverOpacity) const {
    return hoverTarget(tapOpacity, optionalNumber(hoverOpacity));
}

namespace {
QVariantMap toMap(const GestureRules::Step &step) {
    // The curve is reduced to a bool, which is enough because the Curve enum has two values.
    return {{QStringLiteral("target"), step.target},
            {QStringLiteral("duration"), step.durationMs},
            {QStringLiteral("emphasized"), step.curve == GestureRules::Curve::Emphasized}};
}
} // namespace

QVariantMap GestureRules::fadeStepOf(bool pressed, bool hovered, int effect, double tapOpacity,
                                     const QVariant &hoverOpacity) const {
    // The int is cast without a check, so any value other than Fade or FadeAndColor acts as a
    // non-fading effect.
    return toMap(fadeStep(pressed, hovered, static_cast<HoverEffect>(effect), tapOpacity,
                          optionalNumber(hoverOpacity)));
}

QVariantMap GestureRules::colorStepOf(bool hovered) const {
    return toMap(colorStep(hovered));
}

QColor GestureRules::blendOf(const QVariant &from, const QVariant &to, double t) const {
    return blend(from.value<QColor>(), to.value<QColor>(), t);
}

} // namespace corvane::ui
