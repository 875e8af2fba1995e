import QtQuick
import QtQuick.Controls
import Tarvelin.Obscuron.Desktop

// How the scramble runs: the seed, the language of fake values, the rows at a time and the
// triggers. Each box hands the user's edit to the view model.
Flow {
    id: settings
    objectName: "Settings"

    required property ScrambleViewModel model

    enabled: !settings.model.isBusy

    Row {
        spacing: 8
        rightPadding: 20
        bottomPadding: 6

        Label {
            text: "Seed"
            anchors.verticalCenter: parent.verticalCenter
        }

        NumberBox {
            objectName: "SeedBox"
            width: 190
            from: 0
            to: 2147483647
            value: settings.model.seed
            placeholderText: "New each run"
            ToolTip.text: "The number every scrambled value is worked out from: the same seed turns the same value into the same result each run. Leave it empty for a new one each run, so nobody can check a guess against the copy."
            ToolTip.visible: hovered
            ToolTip.delay: 500
            onValueModified: value => settings.model.seed = value
        }
    }

    Row {
        spacing: 8
        rightPadding: 20
        bottomPadding: 6

        Label {
            text: "Language"
            anchors.verticalCenter: parent.verticalCenter
        }

        ComboBox {
            objectName: "LanguageBox"
            width: 200
            model: settings.model.locales
            currentIndex: settings.model.selectedLocale
            ToolTip.text: "The language fake names, addresses and phone numbers are made in"
            ToolTip.visible: hovered
            ToolTip.delay: 500
            onActivated: index => settings.model.selectedLocale = index
        }
    }

    Row {
        spacing: 8
        rightPadding: 20
        bottomPadding: 6

        Label {
            text: "Rows at a time"
            anchors.verticalCenter: parent.verticalCenter
        }

        NumberBox {
            objectName: "BatchSizeBox"
            width: 140
            from: 1
            to: 1000000
            stepSize: 1000
            grouped: true
            value: settings.model.batchSize
            ToolTip.text: "The rows read and worked out at a time. Each table still changes in one go at the end."
            ToolTip.visible: hovered
            ToolTip.delay: 500
            onValueModified: value => settings.model.batchSize = value
        }
    }

    CheckBox {
        id: triggersBox
        objectName: "TriggersBox"
        text: "Let triggers fire"
        checked: settings.model.fireTriggers
        ToolTip.text: "Let the tables' triggers fire as rows change. By default they are turned off while their tables change."
        ToolTip.visible: hovered
        ToolTip.delay: 500
        onToggled: {
            settings.model.fireTriggers = triggersBox.checked
            triggersBox.checked = Qt.binding(() => settings.model.fireTriggers)
        }
    }
}
