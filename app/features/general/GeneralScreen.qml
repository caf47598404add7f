import QtQuick

// Stand-in until the General tab arrives.
Item {
    required property QtObject bloc

    objectName: "GeneralScreen"
}
