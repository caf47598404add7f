#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace corvane::ui {

// UnbreakableStringExtension.nonBreaking: every blank (U+0020) becomes a no-break space (U+00A0).
QString nonBreaking(const QString &text);

// Collapses an extended side bar when the window gets noticeably narrower; never extends it.
class WindowWidthWatch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasBaseline READ hasBaseline NOTIFY baselineChanged FINAL)
    Q_PROPERTY(double baseline READ baselineOrZero NOTIFY baselineChanged FINAL)

public:
    static constexpr double threshold = 10.0;

    using QObject::QObject;

    // One window-metrics change: the window's width in physical pixels, the larger end of the side
    // bar's width range and whether it is extended now. True when the side bar must collapse.
    Q_INVOKABLE bool update(double physicalWidth, double maxSideBarWidth, bool extended);

    // Forgets the baseline; the next change stores a new one.
    Q_INVOKABLE void reset() { setBaseline(std::nullopt); }

    bool hasBaseline() const { return m_baseline.has_value(); }
    std::optional<double> baselineWidth() const { return m_baseline; }
    double baselineOrZero() const { return m_baseline.value_or(0.0); }

Q_SIGNALS:
    void baselineChanged();

private:
    void setBaseline(std::optional<double> value);
    std::optional<double> m_baseline;
};

// Helpers for the side bar views.
class SideBarRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double collapsedWidth READ collapsedWidth CONSTANT FINAL)
    Q_PROPERTY(double extendedWidth READ extendedWidth CONSTANT FINAL)
    Q_PROPERTY(int duration READ duration CONSTANT FINAL)

public:
    using QObject::QObject;

    double collapsedWidth() const { return 76; }
    double extendedWidth() const { return 246; }
    int duration() const { return 300; }

    Q_INVOKABLE QString nonBreaking(const QString &text) const { return corvane::ui::nonBreaking(text); }
    // SideBarController.ofRequired: the nearest controller above `item`; a missing one is a
    // programming error and raises a QML error.
    Q_INVOKABLE QObject *ofRequired(QQuickItem *item) const;
    // The label fade (ease-in) and the arrow turn (ease-out) of the side bar.
    Q_INVOKABLE double easeIn(double t) const;
    Q_INVOKABLE double easeOut(double t) const;
    // Lookup without the error, for views that can live without a controller.
    Q_INVOKABLE QObject *of(QQuickItem *item) const;
};

} // namespace corvane::ui
