import QtQuick

// One of the shared icons (Icons.*), drawn in a colour at a size.
Image {
    id: root

    property var icon: Icons.assistant
    property color color: Style.foreground
    property int size: 14

    width: size
    height: size
    sourceSize.width: size * 2
    sourceSize.height: size * 2
    fillMode: Image.PreserveAspectFit
    smooth: true
    source: "data:image/svg+xml;utf8," + encodeURIComponent(
                "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path fill='" + root.color
                + "' fill-rule='" + (root.icon.evenOdd ? "evenodd" : "nonzero") + "' d='" + root.icon.path + "'/></svg>")
}
