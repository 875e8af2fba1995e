import QtQuick
import QtQuick.Controls

// A view model's error text; takes no room while there is none.
Label {
    // Texts shown here can come from outside (server messages, file paths): never read them as markup.
    textFormat: Text.PlainText
    color: Style.errorText
    wrapMode: Text.Wrap
    visible: text !== ""
}
