#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace corvane {

class MyDevicesBloc;

// The tab's actions for its pages.
class MyDevicesHelper : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Shows the loader at once and fetches the list again.
    static void refresh(MyDevicesBloc &bloc);
    // Does nothing without a bloc (the tab could not build one).
    Q_INVOKABLE void refresh(corvane::MyDevicesBloc *bloc) const;
};

} // namespace corvane
