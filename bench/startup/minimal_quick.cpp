// The smallest Qt Quick program: shows one QML file and quits at its first frame.
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QQuickView view;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Bench/Minimal/Minimal.qml")));
    view.show();
    return QGuiApplication::exec();
}
