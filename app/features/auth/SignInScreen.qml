import QtQuick

// Empty until its screen is built.
Item {
    property string routeName

    objectName: "SignInScreen"
}
