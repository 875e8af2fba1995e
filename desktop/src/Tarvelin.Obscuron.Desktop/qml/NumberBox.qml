import QtQuick
import QtQuick.Controls

// A whole-number box that may be empty. It shows the model's value as it is, even outside its
// limits, and hands a value back only when the user changed the text: an empty box gives null,
// a typed number is held to the limits. Up and Down step by stepSize.
TextField {
    id: box

    // A number, or null (empty).
    property var value: null
    property real from: 0
    property real to: 2147483647
    property real stepSize: 1
    // "N0": digit groups of the user's culture; otherwise digits only ("0").
    property bool grouped: false

    signal valueModified(var value)

    function shown(number) {
        if (number === null || number === undefined)
            return ""
        return box.grouped ? Number(number).toLocaleString(Qt.locale(), "f", 0) : Number(number).toFixed(0)
    }

    function typed() {
        const digits = box.text.split(Qt.locale().groupSeparator).join("").replace(/\s/g, "")
        if (digits === "")
            return null
        const number = Number.fromLocaleString(Qt.locale(), digits)
        return isNaN(number) ? undefined : number
    }

    function hold(number) {
        return Math.min(box.to, Math.max(box.from, Math.round(number)))
    }

    function commit() {
        if (box.text !== box.shown(box.value)) {
            const number = box.typed()
            if (number !== undefined)
                box.valueModified(number === null ? null : box.hold(number))
        }
        box.text = Qt.binding(() => box.shown(box.value))
    }

    function step(direction) {
        const start = box.typed()
        const base = start === null || start === undefined ? (box.value === null || box.value === undefined ? box.from : box.value) : start
        box.valueModified(box.hold(base + direction * box.stepSize))
        box.text = Qt.binding(() => box.shown(box.value))
    }

    text: box.shown(box.value)
    inputMethodHints: Qt.ImhFormattedNumbersOnly
    selectByMouse: true
    onEditingFinished: box.commit()
    Keys.onUpPressed: box.step(1)
    Keys.onDownPressed: box.step(-1)
}
