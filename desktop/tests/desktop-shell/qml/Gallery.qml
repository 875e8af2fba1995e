import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop

// Every shared component and icon, for the screenshots in Light and Dark.
TarvelinWindow {
    id: window
    objectName: "Gallery"
    width: 720
    height: 640
    title: "Gallery"

    header: HeaderBar {
        RowLayout {
            anchors.fill: parent
            spacing: 4

            IconButton { shape: Icons.assistant; toolTip: "Assistant" }
            IconButton { shape: Icons.copy; toolTip: "Copy" }
            IconButton { shape: Icons.clear; toolTip: "Clear" }
            IconButton { shape: Icons.settings; toolTip: "Settings" }
            IconButton { shape: Icons.popOut; toolTip: "Pop out" }
            IconButton { shape: Icons.dock; toolTip: "Dock" }
            IconButton { shape: Icons.copy; enabled: false; toolTip: "Disabled" }
            Item { Layout.fillWidth: true }
            AccountButton { text: "AB" }
        }
    }

    footer: StatusBarFrame {
        RowLayout {
            anchors.fill: parent
            Label { text: "Ready"; Layout.fillWidth: true }
            StatusButton { text: "Show log" }
            SmallButton { text: "Stop" }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 10

        TabBar {
            Layout.fillWidth: true
            TabItem { text: "Tables" }
            TabItem { text: "Columns" }
            TabItem { text: "Preview" }
        }

        HeadingLabel { text: "Heading of a window" }
        MutedLabel { text: "A muted note under a field, in the theme's medium colour." }
        ErrorLabel { text: "Could not save the settings: the disk is full." }

        Row {
            spacing: 12
            Repeater {
                model: [Icons.assistant, Icons.copy, Icons.clear, Icons.settings, Icons.popOut, Icons.dock, Icons.reveal]
                PathIcon { required property var modelData; icon: modelData; size: 32 }
            }
        }

        Card {
            Layout.fillWidth: true
            ColumnLayout {
                anchors.fill: parent
                spacing: 6
                ColumnLabel { text: "COLUMN" }
                ValueLabel { text: "2024-05-01 12:30:00.000  42.50  NULL" }
                Row {
                    spacing: 8
                    Tag { text: "plain" }
                    Tag { text: "warn"; kind: "warn" }
                    Tag { text: "differs"; kind: "differs" }
                    Tag { text: "source"; kind: "source" }
                    Tag { text: "target"; kind: "target" }
                    Tag { text: "failed"; kind: "failed" }
                }
            }
        }

        RowFrame {
            Layout.fillWidth: true
            Label { text: "dbo.Customers — a row of a list" }
        }
        RowFrame {
            Layout.fillWidth: true
            Label { text: "dbo.Orders — another row" }
        }

        RowLayout {
            spacing: 10
            PasswordBox { text: "secret"; Layout.preferredWidth: 200 }
            ElidedLabel {
                Layout.preferredWidth: 220
                text: "/home/someone/.local/share/Tarvelin/logs/a-very-long-file-name.log"
            }
        }

        RowLayout {
            spacing: 10
            Button { text: "Save"; highlighted: true }
            Button { text: "Cancel" }
            LinkLabel { text: "https://tarvelin.example" }
        }

        Item { Layout.fillHeight: true }
    }
}
