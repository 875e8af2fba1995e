import QtQuick
import QtQuick.Controls

// The round button of the account menu, with the account's initials or an icon inside.
RoundButton {
    width: 34
    height: 34
    radius: 17
    padding: 0
}
