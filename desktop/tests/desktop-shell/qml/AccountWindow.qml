import QtQuick
import QtQuick.Controls
import Tarvelin.Desktop

// A window with the account menu in its top right corner, as the main window places it.
TarvelinWindow {
    id: window
    width: 420
    height: 260

    required property AccountViewModel model

    AccountMenu {
        x: window.width - width - 12
        y: 12
        model: window.model
    }
}
