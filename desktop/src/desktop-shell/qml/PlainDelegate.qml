import QtQuick
import QtQuick.Controls

// A row of a list or drop-down whose text comes from data (a provider's model names, names from
// a server): shown as written, never read as markup, which the stock delegate would do.
ItemDelegate {
    id: root

    contentItem: Label {
        text: root.text
        font: root.font
        textFormat: Text.PlainText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
}
