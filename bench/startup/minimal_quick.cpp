// The smallest Qt Quick program: shows one QML file and ends the process at its first frame, or with
// --stay keeps running, as the reference for what a window costs in memory while it is shown.
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <cstdlib>

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QQuickView view;
    if (!QCoreApplication::arguments().contains(QStringLiteral("--stay")))
        QObject::connect(
            &view, &QQuickWindow::frameSwapped, &view, [] { std::_Exit(0); }, Qt::DirectConnection);
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Bench/Minimal/Minimal.qml")));
    view.show();
    return QGuiApplication::exec();
}
