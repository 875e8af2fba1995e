import QtQuick

// Two widths that follow each other: setting the first sets it again, which Qt reports as a
// binding loop.
Item {
    id: root

    property real room: 100

    width: inner.width + root.room

    Item {
        id: inner
        width: root.width - root.room + 1
    }
}
