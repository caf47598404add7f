#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace corvane::ui {

// The arithmetic behind GestureArea: opacity range, animation targets, curves and colour blends.
class GestureRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList emphasizedCurve READ emphasizedCurveList CONSTANT FINAL)
    Q_PROPERTY(QVariantList easeOutCubicCurve READ easeOutCubicCurveList CONSTANT FINAL)
    Q_PROPERTY(int forwardDuration READ forwardDurationMs CONSTANT FINAL)
    Q_PROPERTY(int reverseDuration READ reverseDurationMs CONSTANT FINAL)

public:
    enum HoverEffect { Fade, Color, FadeAndColor, Custom };
    Q_ENUM(HoverEffect)

    enum class Curve { Emphasized, EaseOutCubic };

    struct Step {
        double target = 0;
        int durationMs = 0;
        Curve curve = Curve::EaseOutCubic;
        bool operator==(const Step &) const = default;
    };

    static constexpr int forwardMs = 120;
    static constexpr int reverseMs = 180;

    using QObject::QObject;

    // The floor opacity m: the smaller of the tap opacity and the hover opacity (tap when absent).
    static double floorOpacity(double tapOpacity, std::optional<double> hoverOpacity);
    // Opacity shown while hovered and not pressed, before clamping into the range.
    static double hoverTarget(double tapOpacity, std::optional<double> hoverOpacity);
    // Fade progress that shows opacity v in the range [m, 1]; 0 when no range is set yet.
    static double progressFor(double v, std::optional<double> floor);
    static double shownOpacity(double progress, double floor) { return 1.0 - progress * (1.0 - floor); }

    static Step fadeStep(bool pressed, bool hovered, HoverEffect effect, double tapOpacity,
                         std::optional<double> hoverOpacity);
    static Step colorStep(bool hovered);

    // Two cubic segments through (0.166666, 0.4), the emphasized ease-in-out.
    static QEasingCurve emphasized();
    static QEasingCurve easeOutCubic();
    static QEasingCurve curve(Curve c) { return c == Curve::Emphasized ? emphasized() : easeOutCubic(); }

    // Linear blend in ARGB; an invalid colour blends as transparent.
    static QColor blend(const QColor &from, const QColor &to, double t);

    // QML side: an absent hover opacity is NaN or undefined.
    Q_INVOKABLE double floorOpacityOf(double tapOpacity, const QVariant &hoverOpacity) const;
    Q_INVOKABLE double hoverTargetOf(double tapOpacity, const QVariant &hoverOpacity) const;
    Q_INVOKABLE double progressOf(double v, double floor) const { return progressFor(v, floor); }
    // {target, duration, emphasized}
    Q_INVOKABLE QVariantMap fadeStepOf(bool pressed, bool hovered, int effect, double tapOpacity,
                                       const QVariant &hoverOpacity) const;
    Q_INVOKABLE QVariantMap colorStepOf(bool hovered) const;
    Q_INVOKABLE QColor blendOf(const QVariant &from, const QVariant &to, double t) const;

    static QVariantList emphasizedCurveList();
    static QVariantList easeOutCubicCurveList();
    int forwardDurationMs() const { return forwardMs; }
    int reverseDurationMs() const { return reverseMs; }

    static std::optional<double> optionalNumber(const QVariant &value);
};

} // namespace corvane::ui
