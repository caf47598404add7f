#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace corvane::popups {

// Lets a view raise an alert to assistive tools, which read the item's name and description at once
// wherever the focus is. Qt Quick has no way of its own to do that from QML before Qt 6.8.
class AccessibleAlert : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Nothing happens while no assistive tool listens: the item's accessibility objects are then not
    // built for nothing.
    Q_INVOKABLE void raise(QQuickItem *item) const;
};

} // namespace corvane::popups
