import QtQuick
import QtQuick.Controls

// A number box that may be empty. It shows the model's value as it is, even outside its limits,
// and hands a value back only when the user changed the text: an empty box gives null, a typed
// number is held to the limits and passed on as typed, fraction and all, so the model's rounding
// rule is the one that applies. Only digits, signs and separators can be typed or pasted; text
// that still is no number is refused and the box shows the model's value again. Up and Down step
// by stepSize.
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

    // The typed number; null for an empty box; undefined for text that is no number.
    function typed() {
        const digits = box.text.split(Qt.locale().groupSeparator).join("").replace(/\s/g, "")
        if (digits === "")
            return null
        let number = NaN
        try {
            number = Number.fromLocaleString(Qt.locale(), digits)
        } catch (error) {
            // Not a number in the user's culture, or too long for it: plain digits still count,
            // so a pasted number of thousands of digits is held to the limit, not dropped.
            if (/^[+-]?[0-9]+$/.test(digits))
                number = Number(digits)
        }
        return isNaN(number) ? undefined : number
    }

    function hold(number) {
        return Math.min(box.to, Math.max(box.from, number))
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
    validator: RegularExpressionValidator {
        regularExpression: /[0-9\s.,'\x{00A0}\x{202F}+-]*/
    }
    onEditingFinished: box.commit()
    // Leaving the box also ends an edit that the validator did not let finish.
    onActiveFocusChanged: {
        if (!box.activeFocus)
            box.commit()
    }
    Keys.onUpPressed: box.step(1)
    Keys.onDownPressed: box.step(-1)
}
