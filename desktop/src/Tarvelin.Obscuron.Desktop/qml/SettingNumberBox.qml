import QtQuick
import Tarvelin.Desktop
import Tarvelin.Obscuron.Desktop

// A column setting's number box, held to the range the view model gives and showing its default
// as the placeholder, with the words that say what the number is.
Flow {
    id: setting

    required property NumberRangeViewModel range
    // The box's objectName.
    property alias boxName: box.objectName
    property alias value: box.value
    property alias stepSize: box.stepSize
    property alias grouped: box.grouped
    property string label

    signal valueModified(var value)

    spacing: 8

    NumberBox {
        id: box
        width: 110
        from: setting.range.from
        to: setting.range.to
        placeholderText: setting.range.placeholder
        onValueModified: value => setting.valueModified(value)
    }

    // As wide as its words on one line, at most the setting's width, where it wraps. The width is
    // measured apart: a wrapping label's own implicit width changes as its width is set, which
    // fed back into this binding.
    MutedLabel {
        id: words
        width: Math.min(Math.ceil(oneLine.advanceWidth) + 1, setting.width)
        height: Math.max(implicitHeight, box.height)
        verticalAlignment: Text.AlignVCenter
        text: setting.label
    }

    TextMetrics {
        id: oneLine
        font: words.font
        text: setting.label
    }
}
