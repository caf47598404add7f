#pragma once

#include <QJSEngine>
#include <QObject>
#include <QVariant>

namespace corvane {

// The application's one object of a kind, for the QML singleton that shows it. The application hands
// it to its engine before any view loads; the singleton's create() takes it back from there. An engine
// sees only what it was handed, so a test's engine gets its own objects and no process-wide static is
// needed.
template <typename T>
void handToEngine(QJSEngine &engine, T &object) {
    // The engine must never delete what the application owns.
    QJSEngine::setObjectOwnership(&object, QJSEngine::CppOwnership);
    engine.setProperty(T::staticMetaObject.className(), QVariant::fromValue<QObject *>(&object));
}

// What handToEngine() gave this engine; null when nothing was.
template <typename T>
T *handedToEngine(const QJSEngine *engine) {
    if (!engine)
        return nullptr;
    return qobject_cast<T *>(engine->property(T::staticMetaObject.className()).template value<QObject *>());
}

// For a QML singleton's create(): what the engine was handed, else an object of the engine's own that is
// attached to nothing (so the views offer nothing of it).
template <typename T>
T *handedToEngineOrUnattached(QJSEngine *engine) {
    if (T *handed = handedToEngine<T>(engine))
        return handed;
    return new T(nullptr);
}

} // namespace corvane
