#pragma once

#include "core/device_info/device_info.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace corvane {

// The tab's geometry and what it shows when; the views bind to these.
class MyDevicesLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double cardInset READ cardInset CONSTANT FINAL)
    Q_PROPERTY(double cardRadius READ cardRadius CONSTANT FINAL)
    Q_PROPERTY(double systemColumnWidth READ systemColumnWidth CONSTANT FINAL)
    Q_PROPERTY(double systemIconSize READ systemIconSize CONSTANT FINAL)

public:
    enum Page { Loader, Error, Content, Empty };
    Q_ENUM(Page)

    static constexpr double kRowHeight = 60;
    static constexpr double kCardInset = 36;
    static constexpr double kCardRadius = 10;
    static constexpr double kSystemColumnWidth = 54;
    static constexpr double kSystemIconSize = 38;

    using QObject::QObject;

    static double cardInset() { return kCardInset; }
    static double cardRadius() { return kCardRadius; }
    static double systemColumnWidth() { return kSystemColumnWidth; }
    static double systemIconSize() { return kSystemIconSize; }

    // Loading wins over an error, an error over the list; no devices is the empty page.
    Q_INVOKABLE static corvane::MyDevicesLayout::Page pageFor(bool isLoading, bool hasError, int deviceCount);
    // One header row and a row per device, or the available height when that is less (the rows then
    // scroll under the header). Never negative.
    Q_INVOKABLE static double cardHeight(int deviceCount, double availableHeight);
    static QString systemIcon(OperatingSystem system);
    // Whether a row's serial number is this computer's (already trimmed): blanks around the row's are
    // ignored, letter case too, and a blank or unknown serial number matches nothing.
    static bool isThisComputer(const QString &serialNumber, const QString &thisComputerSerialNumber);
};

} // namespace corvane
