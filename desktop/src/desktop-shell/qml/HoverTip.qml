import QtQuick
import QtQuick.Templates as T

// Whether the control it is declared in shows its tooltip: while the pointer rests on the
// control, but not once the control (or what holds it) has moved, or the control has been hidden
// or disabled, since the pointer came onto it. Qt keeps a control hovered until the pointer itself
// moves, so a button that shifts under a still pointer (Cancel appearing before it) would keep a
// tooltip that no longer points at it. The tooltip comes back when the pointer next comes onto
// the control.
Item {
    id: tip

    // Any control of any style: the style's own Control type is not the base of its buttons.
    readonly property T.Control control: tip.parent as T.Control
    readonly property bool shown: tip.control !== null && tip.control.hovered && tip.control.enabled
                                  && tip.control.visible && !tip.stale
    property bool stale: false
    // The control and what holds it, heard while the pointer rests on the control.
    property var watched: []

    function moved() {
        tip.stale = true
    }

    function watch() {
        tip.unwatch()
        const items = []
        for (let at = tip.control; at !== null; at = at.parent) {
            at.xChanged.connect(tip.moved)
            at.yChanged.connect(tip.moved)
            items.push(at)
        }
        tip.watched = items
    }

    function unwatch() {
        for (const at of tip.watched) {
            // An item may be gone already; it then calls nothing any more.
            if (at) {
                at.xChanged.disconnect(tip.moved)
                at.yChanged.disconnect(tip.moved)
            }
        }
        tip.watched = []
    }

    visible: false
    width: 0
    height: 0

    Connections {
        target: tip.control

        function onHoveredChanged() {
            tip.stale = false
            if (tip.control.hovered)
                tip.watch()
            else
                tip.unwatch()
        }
    }

    // Heard through bindings: Connections has an enabled property of its own.
    readonly property bool controlEnabled: tip.control !== null && tip.control.enabled
    readonly property bool controlShown: tip.control !== null && tip.control.visible
    onControlEnabledChanged: {
        if (!tip.controlEnabled)
            tip.moved()
    }
    onControlShownChanged: {
        if (!tip.controlShown)
            tip.moved()
    }

    Component.onDestruction: tip.unwatch()
}
