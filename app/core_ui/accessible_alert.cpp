/*
 * Posts an accessibility Alert event for a QML item, skipping a null item or when no assistive
 * tool is active.
 */
#include "accessible_alert.h"

#include <QAccessible>
#include <QQuickItem>

namespace corvane::popups {

void AccessibleAlert::raise(QQuickItem *item) const {
    if (!item || !QAccessible::isActive())
        return;
    QAccessibleEvent event(item, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

} // namespace corvane::popups
