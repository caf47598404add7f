import QtQuick
import Corvane.AppTheme
import Corvane.CoreUi
import Corvane.Features.Auth
import Corvane.UiKit

// The button, or while the flow runs in the browser, the texts that say to finish there.
Item {
    id: content

    required property SignInBloc bloc
    readonly property bool waiting: content.bloc ? content.bloc.isWaitingForBrowser : false
    // The running flow's link went to the clipboard; a new flow starts without.
    property bool linkCopied: false

    // The keyboard goes to the one control, so Return signs in. A hidden button keeps the keyboard
    // unless it is taken away: Return would then start another flow behind the browser texts.
    function takeKeyboard() {
        if (content.waiting)
            content.forceActiveFocus()
        else
            googleButton.forceActiveFocus()
    }

    Component.onCompleted: content.takeKeyboard()
    onWaitingChanged: {
        content.linkCopied = false
        content.takeKeyboard()
    }

    Column {
        objectName: "signInButtonColumn"
        anchors.centerIn: parent
        width: Math.min(content.width - 48, 560)
        spacing: 40
        visible: !content.waiting

        WelcomeTextWidget {
            anchors.horizontalCenter: parent.horizontalCenter
        }

        GoogleAuthButton {
            id: googleButton
            objectName: "googleAuthButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(360, parent.width)
            label: qsTrId("signInScreen.googleAuth")
            action: function() {
                if (content.bloc)
                    content.bloc.signInAction()
            }
        }
    }

    Column {
        objectName: "completeInBrowser"
        anchors.centerIn: parent
        width: Math.min(content.width - 48, 560)
        spacing: 12
        visible: content.waiting

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: qsTrId("signInScreen.completeBrowser.title")
            font: AppTheme.font(18, 800)
            color: AppTheme.colors.secondaryText
        }

        TextWithHighlight {
            objectName: "completeInBrowserDescription"
            width: parent.width
            text: qsTrId("signInScreen.completeBrowser.description")
            textStyle: AppTheme.font(14, 400)
            textColor: AppTheme.colors.secondaryText
            textAlign: Text.AlignHCenter
            linkColor: AppTheme.colors.link
            linkTapAction: function(link) {
                if (content.bloc)
                    content.bloc.goBackToTryAgain()
            }
        }

        // For a browser that did not open, or a user who gives up on it.
        Row {
            objectName: "browserFallbackActions"
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 8
            spacing: 16

            SignInTextAction {
                id: copyLink
                objectName: "copySignInLink"
                // Only a flow that still waits has an address that leads anywhere.
                visible: content.bloc ? content.bloc.canCopySignInLink : false
                // The keyboard stays on the page's actions when this one goes.
                onVisibleChanged: {
                    if (!copyLink.visible && copyLink.activeFocus && content.waiting)
                        cancelLink.forceActiveFocus()
                }
                title: content.linkCopied ? qsTrId("signInScreen.completeBrowser.linkCopied")
                                          : qsTrId("signInScreen.completeBrowser.copyLink")
                widestTitle: qsTrId("signInScreen.completeBrowser.copyLink")
                accessibleName: qsTrId("signInScreen.completeBrowser.copyLink")
                action: function() {
                    if (content.bloc)
                        content.linkCopied = content.bloc.copySignInLink()
                }
            }

            SignInTextAction {
                id: cancelLink
                objectName: "cancelSignIn"
                title: qsTrId("signInScreen.completeBrowser.cancel")
                accessibleName: qsTrId("signInScreen.completeBrowser.cancelDescription")
                action: function() {
                    if (content.bloc)
                        content.bloc.cancelSignIn()
                }
            }
        }
    }
}
