import QtQuick
import QtQuick.Controls

// A secondary line: notes under fields, paths, counts.
Label {
    // Texts shown here can come from outside (server messages, file paths): never read them as markup.
    textFormat: Text.PlainText
    color: Style.baseMedium
    wrapMode: Text.Wrap
}
