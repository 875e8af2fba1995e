import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop

// A window whose view places two busy notes and two status notes, with or without a status bar.
TarvelinWindow {
    id: window
    width: 520
    height: 220

    property bool withBar: true
    property bool firstShown: false
    property string firstText: "Reading Shop"
    property bool secondShown: false
    property string secondText: "Reading dbo.Person"
    property bool secondMade: true
    property string readText: ""
    property string scrambleText: ""

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        BusyNote {
            objectName: "FirstNote"
            Layout.fillWidth: true
            visible: window.firstShown
            text: window.firstText
        }
        Loader {
            Layout.fillWidth: true
            active: window.secondMade
            sourceComponent: BusyNote {
                objectName: "SecondNote"
                visible: window.secondShown
                text: window.secondText
            }
        }
        StatusNote {
            objectName: "ReadNote"
            Layout.fillWidth: true
            text: window.readText
        }
        StatusNote {
            objectName: "ScrambleNote"
            Layout.fillWidth: true
            text: window.scrambleText
        }
        TextField {
            objectName: "Box"
            Layout.fillWidth: true
            text: "A text box keeps its own pointer."
        }
        Item {
            Layout.fillHeight: true
        }
    }

    footer: Loader {
        active: window.withBar
        sourceComponent: StatusBar {
            tools: StatusButton {
                text: "Assistant"
            }
        }
    }
}
