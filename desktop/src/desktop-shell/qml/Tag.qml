import QtQuick
import QtQuick.Controls

// A small rounded marker beside a name. kind: "" (plain), "warn", "differs", "source", "target"
// or "failed"; the marked kinds keep their colours in both themes.
Control {
    id: root

    property string text
    property string kind: ""

    readonly property color fill: kind === "warn" || kind === "differs" ? Style.warnBackground
                                  : kind === "source" ? Style.sourceBackground
                                  : kind === "target" || kind === "failed" ? Style.targetBackground
                                  : Style.baseLow
    readonly property color ink: kind === "warn" || kind === "differs" ? Style.warnForeground
                                 : kind === "source" ? Style.sourceForeground
                                 : kind === "target" || kind === "failed" ? Style.targetForeground
                                 : Style.foreground

    leftPadding: 6
    rightPadding: 6
    topPadding: 1
    bottomPadding: 1

    background: Rectangle {
        radius: 8
        color: root.fill
    }

    contentItem: Label {
        text: root.text
        textFormat: Text.PlainText
        color: root.ink
        font.pixelSize: Style.tagSize
    }
}
