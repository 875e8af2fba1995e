import QtQuick
import QtQuick.Controls

// A view model's error text; takes no room while there is none.
Label {
    color: Style.errorText
    wrapMode: Text.Wrap
    visible: text !== ""
}
