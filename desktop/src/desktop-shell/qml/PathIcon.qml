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
    // SVG takes no alpha in a hex colour: the colour goes as rgb() with its own opacity.
    source: "data:image/svg+xml;utf8," + encodeURIComponent(
                "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path fill='rgb("
                + Math.round(root.color.r * 255) + "," + Math.round(root.color.g * 255) + "," + Math.round(root.color.b * 255)
                + ")' fill-opacity='" + root.color.a + "' fill-rule='" + (root.icon.evenOdd ? "evenodd" : "nonzero")
                + "' d='" + root.icon.path + "'/></svg>")
}
