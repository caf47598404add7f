#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace corvane::theme {

// The palette carried by a theme. Views read it through AppTheme.colors; the two concrete palettes
// below are the only ones.
class AppColorsTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Palettes come with a theme")
    Q_PROPERTY(QColor primary READ primary CONSTANT FINAL)
    Q_PROPERTY(QColor shadow READ shadow CONSTANT FINAL)
    Q_PROPERTY(QColor tertiaryInterface READ tertiaryInterface CONSTANT FINAL)
    Q_PROPERTY(QColor onSelected READ onSelected CONSTANT FINAL)
    Q_PROPERTY(QColor table READ table CONSTANT FINAL)
    Q_PROPERTY(QColor accent READ accent CONSTANT FINAL)
    Q_PROPERTY(QColor primaryText READ primaryText CONSTANT FINAL)
    Q_PROPERTY(QColor secondaryText READ secondaryText CONSTANT FINAL)
    Q_PROPERTY(QColor border READ border CONSTANT FINAL)
    Q_PROPERTY(QColor hoverFill READ hoverFill CONSTANT FINAL)
    Q_PROPERTY(QColor link READ link CONSTANT FINAL)
    Q_PROPERTY(QColor divider READ divider CONSTANT FINAL)
    Q_PROPERTY(QColor raisedShadow READ raisedShadow CONSTANT FINAL)
    Q_PROPERTY(QColor success READ success CONSTANT FINAL)
    Q_PROPERTY(QColor heading READ heading CONSTANT FINAL)
    Q_PROPERTY(QColor pending READ pending CONSTANT FINAL)
    Q_PROPERTY(QColor error READ error CONSTANT FINAL)
    Q_PROPERTY(QColor button READ button CONSTANT FINAL)
    Q_PROPERTY(QColor onAccent READ onAccent CONSTANT FINAL)
    Q_PROPERTY(QColor accentHovered READ accentHovered CONSTANT FINAL)
    Q_PROPERTY(QColor accentPressed READ accentPressed CONSTANT FINAL)
    Q_PROPERTY(QColor buttonHoverTint READ buttonHoverTint CONSTANT FINAL)
    Q_PROPERTY(QColor menuHoverTint READ menuHoverTint CONSTANT FINAL)
    Q_PROPERTY(QColor dialogText READ dialogText CONSTANT FINAL)
    Q_PROPERTY(QColor dialogOutline READ dialogOutline CONSTANT FINAL)
    Q_PROPERTY(QColor dialogOutlineBusy READ dialogOutlineBusy CONSTANT FINAL)
    Q_PROPERTY(QColor modalScrim READ modalScrim CONSTANT FINAL)
    Q_PROPERTY(QColor pageStateText READ pageStateText CONSTANT FINAL)
    Q_PROPERTY(QColor progressTrack READ progressTrack CONSTANT FINAL)
    Q_PROPERTY(QColor solidShadow READ solidShadow CONSTANT FINAL)
    Q_PROPERTY(QColor floatingButtonShadow READ floatingButtonShadow CONSTANT FINAL)
    Q_PROPERTY(QColor stackFadeNear READ stackFadeNear CONSTANT FINAL)
    Q_PROPERTY(QColor stackFadeMiddle READ stackFadeMiddle CONSTANT FINAL)
    Q_PROPERTY(QColor stackFadeEdge READ stackFadeEdge CONSTANT FINAL)

public:
    using QObject::QObject;

    static QColor argb(quint32 value) { return QColor::fromRgba(value); }

    QColor primary() const { return argb(0xFFFFFFFF); }
    QColor shadow() const { return argb(0x07000000); }
    QColor tertiaryInterface() const { return argb(0xFF868686); }
    QColor onSelected() const { return argb(0xFFFCF4F4); }
    QColor table() const { return argb(0xFFFAFAFA); }
    QColor accent() const { return argb(0xFFC63031); }
    QColor primaryText() const { return argb(0xFF353535); }
    QColor secondaryText() const { return argb(0xFF767676); }
    QColor border() const { return argb(0xFFE1E1E1); }
    QColor hoverFill() const { return argb(0xFFF6F6F6); }
    QColor link() const { return argb(0xFF3EA2FF); }
    QColor divider() const { return argb(0xFFEBEBEB); }
    QColor raisedShadow() const { return argb(0x14000000); }
    QColor success() const { return argb(0xFF26BF6A); }
    QColor heading() const { return argb(0xFF030303); }
    // The grey of a connection that is still being set up.
    virtual QColor pending() const = 0;
    // Error marks (failed footer version, error outlines) use the accent red.
    QColor error() const { return accent(); }
    // Background of enabled elevated buttons; no view uses one, so it simply follows the accent.
    QColor button() const { return accent(); }

    // Roles of single views, kept here so that no view carries a colour of its own.
    // Text and marks drawn on an accent fill.
    QColor onAccent() const { return argb(0xFFFFFFFF); }
    QColor accentHovered() const { return argb(0xFFD34547); }
    QColor accentPressed() const { return argb(0xFFA5282A); }
    // Over a white button (the Google sign-in button).
    QColor buttonHoverTint() const { return argb(0x07000000); }
    QColor menuHoverTint() const { return argb(0x66F6F6F6); }
    // The update dialog's message, outline (stronger while it works) and the dimming behind it.
    QColor dialogText() const { return argb(0xFF5A5A5A); }
    QColor dialogOutline() const { return argb(0x14000000); }
    QColor dialogOutlineBusy() const { return argb(0x26000000); }
    QColor modalScrim() const { return argb(0x66000000); }
    // The description of an empty or failed page.
    QColor pageStateText() const { return argb(0x89000000); }
    QColor progressTrack() const { return argb(0xFFECECEC); }
    // A box shadow's default: black, at full strength.
    QColor solidShadow() const { return argb(0xFF000000); }
    // Under the pop-ups' "remove all" pill.
    QColor floatingButtonShadow() const { return argb(0x4C000000); }
    // The shade towards the window's edge behind the pop-up stack, from a third of the way to the edge.
    QColor stackFadeNear() const { return QColor::fromRgbF(0, 0, 0, 0.04f); }
    QColor stackFadeMiddle() const { return QColor::fromRgbF(0, 0, 0, 0.07f); }
    QColor stackFadeEdge() const { return QColor::fromRgbF(0, 0, 0, 0.10f); }
};

class AppLightColors : public AppColorsTheme {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Palettes come with a theme")
public:
    using AppColorsTheme::AppColorsTheme;
    QColor pending() const override { return argb(0xFF868686); }
};

class AppDarkColors : public AppColorsTheme {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Palettes come with a theme")
public:
    using AppColorsTheme::AppColorsTheme;
    QColor pending() const override { return argb(0xFF767676); }
};

} // namespace corvane::theme
