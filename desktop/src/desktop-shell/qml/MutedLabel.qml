import QtQuick
import QtQuick.Controls

// A secondary line: notes under fields, paths, counts.
Label {
    color: Style.baseMedium
    wrapMode: Text.Wrap
}
