import QtQuick
import QtQuick.Controls

// A row of radio buttons that is one Tab stop, as on every desktop: Tab reaches the chosen
// button, and the arrow keys choose the next or previous one (wrapping at the ends) as a click
// does.
Row {
    id: row
    spacing: 16

    // The row's buttons, in order.
    function buttons(): list<RadioButton> {
        const found = []
        for (let i = 0; i < row.children.length; ++i) {
            if (row.children[i] instanceof RadioButton)
                found.push(row.children[i])
        }
        return found
    }

    // The buttons that can be chosen now.
    function choices(): list<RadioButton> {
        return row.buttons().filter(button => button.visible && button.enabled)
    }

    function step(by: int) {
        const buttons = row.choices()
        const at = buttons.findIndex(button => button.activeFocus)
        if (at < 0)
            return false
        const next = buttons[(at + by + buttons.length) % buttons.length]
        next.forceActiveFocus(Qt.TabFocusReason)
        if (!next.checked) {
            // As a click: checked, then the signal the buttons act on.
            next.toggle()
            next.toggled()
        }
        return true
    }

    Component.onCompleted: {
        // Every button, also those of a row not on show yet.
        for (const button of row.buttons())
            button.activeFocusOnTab = Qt.binding(() => button.checked)
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Right || event.key === Qt.Key_Down)
            event.accepted = row.step(1)
        else if (event.key === Qt.Key_Left || event.key === Qt.Key_Up)
            event.accepted = row.step(-1)
    }
}
