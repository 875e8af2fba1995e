import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// Every window of the application: the theme follows the application's theme at once. The
// palette follows it too, for what Qt draws from the palette rather than the Universal theme,
// such as its file picker drawn inside the window.
ApplicationWindow {
    id: window

    Universal.theme: Style.universalTheme
    font.family: Style.fontFamily
    font.pixelSize: Style.bodySize

    palette.window: Style.background
    palette.windowText: Style.foreground
    palette.base: Style.background
    palette.text: Style.foreground
    palette.button: Style.baseLow
    palette.buttonText: Style.foreground
    palette.light: Style.chromeMediumLow
    palette.midlight: Style.baseLow
    palette.mid: Style.baseMediumLow
    palette.dark: Style.baseMedium
    palette.highlight: Style.accent
    palette.highlightedText: "#FFFFFF"
    palette.placeholderText: Style.baseMedium

    // A ring round what the keys reach: a control reached by the keys (its visual focus), a text
    // box with the focus, or a list with the focus, which its arrow keys move through. Drawn by
    // the window, not by each control, so every control shows it alike in Light and Dark.
    Rectangle {
        id: focusRing
        objectName: "FocusRing"

        // Where the ring stands; moved after the focus has settled, never while a control is
        // still handing the focus on (a menu choosing its current entry).
        property Item host: null

        function follow() {
            // Menus and drop-downs mark their own current entry.
            const focused = focusRing.inPopup(window.activeFocusItem) ? null : window.activeFocusItem
            const list = focusRing.listOf(focused)
            focusRing.host = list !== null ? list : (focusRing.controlShows(focused) ? focused : null)
        }

        Timer {
            id: settle
            interval: 0
            onTriggered: focusRing.follow()
        }

        Connections {
            target: window

            function onActiveFocusItemChanged() {
                settle.restart()
            }
        }

        // A control's keyboard focus shows once its focus reason is known.
        Connections {
            target: window.activeFocusItem
            ignoreUnknownSignals: true

            function onVisualFocusChanged() {
                settle.restart()
            }
        }

        function inPopup(item: Item): bool {
            for (let at = item; at !== null; at = at.parent) {
                if (at === window.overlay)
                    return true
            }
            return false
        }

        // Read by name, as Item declares neither: a list's currentIndex, a control's visualFocus.
        // qmllint disable
        function isList(item: Item): bool {
            return item !== null && item.currentIndex !== undefined && item.highlightFollowsCurrentItem !== undefined
        }

        function listOf(item: Item): Item {
            if (focusRing.isList(item))
                return item
            const row = item === null ? null : item.parent
            const list = row === null ? null : row.parent
            return list !== null && focusRing.isList(list) && list.contentItem === row ? list : null
        }

        // A text box with the focus takes the keys however it got it: it wears the ring too.
        function controlShows(item: Item): bool {
            return item !== null && (item.visualFocus === true || (item.cursorPosition !== undefined && item.activeFocus))
        }
        // qmllint enable

        parent: focusRing.host
        visible: focusRing.host !== null
        anchors.fill: parent
        // Inside a list, which clips what lies outside it.
        anchors.margins: focusRing.host !== null && focusRing.host.clip ? 0 : -2
        z: 10000
        radius: 3
        color: "transparent"
        border.width: 2
        border.color: Style.focusRing
    }
}
