#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace corvane {

// Makes the bloc of each screen, so a screen gets its state holder without knowing how it is built:
// the application's factory reads the service locator, a test's hands in fakes. Every screen asks it
// the same way, when it is first built, and owns what it gets: it closes the bloc when it goes, and
// the bloc then deletes itself once its running handlers are done.
class BlocFactory : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application at start")

public:
    enum class Screen { Splash, SignIn, Home, General, MyDevices };
    Q_ENUM(Screen)

    using QObject::QObject;

    // A new bloc for the screen; null, with a warning, when a service it needs is missing.
    Q_INVOKABLE virtual QObject *blocFor(corvane::BlocFactory::Screen screen) = 0;
};

} // namespace corvane
