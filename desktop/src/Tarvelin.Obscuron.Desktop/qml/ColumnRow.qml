import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvelin.Desktop
import Tarvelin.Obscuron.Desktop

// One column of the picked table: its name and type, how it changes, the setting of that rule
// and why. Each control hands the user's edit to the column's view model. In a narrow pane the
// setting stands under the rule rather than in a column of its own.
Pane {
    id: row

    required property ScrambleColumnViewModel column
    property bool wide: true

    leftPadding: 8
    rightPadding: 8
    topPadding: 6
    bottomPadding: 6

    background: Rectangle {
        color: "transparent"

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Style.baseLow
        }
    }

    GridLayout {
        width: row.availableWidth
        columns: row.wide ? 3 : 2
        columnSpacing: 10
        rowSpacing: 4

        ElidedLabel {
            objectName: "ColumnName"
            Layout.row: 0
            Layout.column: 0
            Layout.preferredWidth: 150
            Layout.maximumWidth: 150
            Layout.alignment: Qt.AlignVCenter
            text: row.column.name
            font.weight: row.column.isChosen ? Font.Bold : Font.Normal
        }

        ElidedLabel {
            Layout.row: 1
            Layout.column: 0
            Layout.preferredWidth: 150
            Layout.maximumWidth: 150
            text: row.column.typeText
            color: Style.baseMedium
            font.pixelSize: Style.smallSize
        }

        Item {
            Layout.row: 0
            Layout.column: 1
            Layout.preferredWidth: 180
            Layout.maximumWidth: 180
            implicitHeight: Math.max(ruleBox.implicitHeight, fixedText.implicitHeight)

            ComboBox {
                id: ruleBox
                objectName: "RuleBox"
                anchors.fill: parent
                visible: row.column.canChoose
                // qmllint disable
                model: row.column.ruleChoices
                // qmllint enable
                textRole: "label"
                currentIndex: row.column.selectedRuleIndex
                onActivated: index => row.column.selectedRuleIndex = index

                // A long rule ("Automatic: Date shift") is cut with "…" and shown whole as its tooltip.
                contentItem: ElidedLabel {
                    leftPadding: 12
                    rightPadding: 1
                    verticalAlignment: Text.AlignVCenter
                    text: ruleBox.displayText
                }
            }

            ElidedLabel {
                id: fixedText
                objectName: "FixedText"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                visible: !row.column.canChoose
                text: row.column.fixedText
            }
        }

        Item {
            Layout.row: row.wide ? 0 : 1
            Layout.column: row.wide ? 2 : 1
            Layout.fillWidth: true
            implicitHeight: Math.max(automatic.implicitHeight, generatorBox.visible ? generatorBox.implicitHeight : 0,
                                     valueBox.visible ? valueBox.implicitHeight : 0, keep.visible ? keep.implicitHeight : 0,
                                     percent.visible ? percent.implicitHeight : 0, days.visible ? days.implicitHeight : 0)

            ElidedLabel {
                id: automatic
                objectName: "AutomaticSetting"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                visible: row.column.showsAutomatic
                color: Style.baseMedium
                text: row.column.automaticSetting
            }

            ComboBox {
                id: generatorBox
                objectName: "GeneratorBox"
                anchors.left: parent.left
                anchors.right: parent.right
                visible: row.column.showsGenerator
                // qmllint disable
                model: row.column.generatorChoices
                // qmllint enable
                textRole: "label"
                currentIndex: row.column.selectedGeneratorIndex
                popup.height: Math.min(420, generatorBox.popup.contentItem.implicitHeight + 2)
                // The cell is narrow at the window's first size: the list is at least wide enough for
                // the catalogue's labels with their groups, and grows to the left, over the row.
                popup.width: Math.max(generatorBox.width, 320)
                popup.x: generatorBox.width - generatorBox.popup.width
                onActivated: index => row.column.selectedGeneratorIndex = index

                // The cell is narrow: a long label is cut with "…" and shown whole as its tooltip.
                contentItem: ElidedLabel {
                    leftPadding: 12
                    rightPadding: 1
                    verticalAlignment: Text.AlignVCenter
                    text: generatorBox.displayText
                }

                // qmllint disable unqualified
                delegate: ItemDelegate {
                    id: choice
                    required property GeneratorChoiceViewModel modelData
                    required property int index
                    width: generatorBox.popup.availableWidth
                    highlighted: generatorBox.highlightedIndex === choice.index

                    contentItem: RowLayout {
                        spacing: 12

                        ElidedLabel {
                            Layout.fillWidth: true
                            text: choice.modelData.label
                        }

                        Label {
                            Layout.alignment: Qt.AlignVCenter
                            color: Style.baseMedium
                            font.pixelSize: 11
                            text: choice.modelData.group
                        }
                    }
                }
                // qmllint enable unqualified
            }

            TextField {
                id: valueBox
                objectName: "ValueBox"
                anchors.left: parent.left
                anchors.right: parent.right
                visible: row.column.showsValue
                text: row.column.value
                placeholderText: "The value every row gets"
                onEditingFinished: {
                    if (valueBox.text !== row.column.value)
                        row.column.value = valueBox.text
                    valueBox.text = Qt.binding(() => row.column.value)
                }
            }

            SettingNumberBox {
                id: keep
                width: parent.width
                visible: row.column.showsKeep
                boxName: "KeepBox"
                range: row.column.keepRange
                value: row.column.keep
                label: "characters kept at the end"
                onValueModified: value => row.column.keep = value
            }

            SettingNumberBox {
                id: percent
                width: parent.width
                visible: row.column.showsPercent
                boxName: "PercentBox"
                range: row.column.percentRange
                value: row.column.percent
                label: "in a hundred, at most"
                onValueModified: value => row.column.percent = value
            }

            SettingNumberBox {
                id: days
                width: parent.width
                visible: row.column.showsDays
                boxName: "DaysBox"
                range: row.column.daysRange
                stepSize: 30
                grouped: true
                value: row.column.days
                label: "days, at most"
                onValueModified: value => row.column.days = value
            }
        }

        MutedLabel {
            objectName: "Why"
            Layout.row: 2
            Layout.column: 0
            Layout.columnSpan: row.wide ? 3 : 2
            Layout.fillWidth: true
            font.pixelSize: Style.smallSize
            text: row.column.why
        }
    }
}
