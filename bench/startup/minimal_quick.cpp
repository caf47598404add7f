// The smallest Qt Quick program: shows one QML file and ends the process at its first frame.
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <cstdlib>

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QQuickView view;
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &view, [] { std::_Exit(0); }, Qt::DirectConnection);
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Bench/Minimal/Minimal.qml")));
    view.show();
    return QGuiApplication::exec();
}
