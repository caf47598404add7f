// ui-gallery: shows the controls of the theme and the UI kit in their states.
//   ui-gallery [--page controls|shell|collapsed] [--screenshot FILE.png] [--delay MS]
#include "core/async/timer_source.h"
#include "core/localization/app_localization.h"
#include "popup_notification_stack/stack_clock.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>

// Returns 1 if the QML root fails to load or is not a QQuickWindow; otherwise returns the event
// loop's exit code.
int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("ui-gallery"));
    // The style is set before the engine loads any QML, because Quick Controls pick their style
    // when they are first created.
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption pageOption(QStringLiteral("page"),
                                        QStringLiteral("controls, shell or collapsed"),
                                        QStringLiteral("name"), QStringLiteral("controls"));
    const QCommandLineOption shotOption(QStringLiteral("screenshot"), QStringLiteral("Save a PNG and quit"),
                                        QStringLiteral("file"));
    const QCommandLineOption delayOption(QStringLiteral("delay"),
                                         QStringLiteral("Milliseconds before the screenshot"),
                                         QStringLiteral("ms"), QStringLiteral("1500"));
    parser.addOptions({pageOption, shotOption, delayOption});
    // process() prints help or a parse error and ends the program itself, so the code below sees
    // only valid options.
    parser.process(app);

    corvane::AppLocalization localization;
    // A failed load is only reported. The gallery still runs, with no translator installed.
    try {
        localization.load(QLocale::system());
        QCoreApplication::installTranslator(&localization);
    } catch (const corvane::LocalizationError &error) {
        std::fprintf(stderr, "ui-gallery: %s\n", error.what());
    }

    corvane::SystemTimerSource timers;
    // timers and popupClock are declared before the engine, so they outlive it and the pointer
    // handed to QML stays valid.
    corvane::popups::StackClock popupClock(timers);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Initial properties apply when the root object is created, so they must be set before load().
    engine.setInitialProperties({{QStringLiteral("page"), parser.value(pageOption)},
                                 {QStringLiteral("popupClock"), QVariant::fromValue(&popupClock)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Corvane/Tools/Gallery/Gallery.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 1;

    if (parser.isSet(shotOption)) {
        const QString file = parser.value(shotOption);
        // If --delay is not a number, toInt() gives 0 and the grab runs as soon as the event loop
        // starts. Passing window as the context cancels the timer if the window is destroyed
        // first.
        QTimer::singleShot(parser.value(delayOption).toInt(), window, [window, file] {
            const QImage image = window->grabWindow();
            // A null grab and a failed write, such as an unwritable path, both end the program
            // with exit code 1.
            if (image.isNull() || !image.save(file)) {
                std::fprintf(stderr, "ui-gallery: could not save %s\n", qUtf8Printable(file));
                QCoreApplication::exit(1);
                return;
            }
            QCoreApplication::quit();
        });
    }
    return QGuiApplication::exec();
}
