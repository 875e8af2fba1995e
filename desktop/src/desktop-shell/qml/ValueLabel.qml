import QtQuick
import QtQuick.Controls

// A value as the database holds it, in a monospaced font.
Label {
    font.family: Style.monoFamily
}
