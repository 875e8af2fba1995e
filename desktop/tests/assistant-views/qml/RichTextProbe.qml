import QtQuick

// Rich text that the text engine reads as markup: shows that an image source in it is fetched.
Item {
    property string html
    width: 200
    height: 100

    Text {
        textFormat: Text.RichText
        text: parent.html
    }
}
