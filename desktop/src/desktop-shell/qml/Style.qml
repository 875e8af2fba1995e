pragma Singleton
import QtQuick
import QtQuick.Controls.Universal
import Tarvelin.Desktop

// The shared look of every window: the theme's named colours (they follow Light and Dark), the
// fixed colours of tags, sizes and fonts. Components and windows take their looks from here.
QtObject {
    id: style

    readonly property bool dark: Theme.dark
    readonly property int universalTheme: dark ? Universal.Dark : Universal.Light

    // Carries the Universal theme, so the colours below are the theme's own.
    readonly property Item probe: Item {
        Universal.theme: style.universalTheme
    }

    readonly property color background: probe.Universal.background
    readonly property color foreground: probe.Universal.foreground
    readonly property color accent: probe.Universal.accent
    readonly property color chromeMediumLow: probe.Universal.chromeMediumLowColor
    readonly property color baseLow: probe.Universal.baseLowColor
    readonly property color baseMediumLow: probe.Universal.baseMediumLowColor
    readonly property color baseMedium: probe.Universal.baseMediumColor
    readonly property color errorText: dark ? "#FF99A4" : "#C50500"
    // The ring round what has the keyboard's focus: at least 7:1 against the window in each theme.
    readonly property color focusRing: dark ? "#99CCFF" : "#0050C8"

    // Tags that mark a state keep their colours in both themes.
    readonly property color warnBackground: "#D9A300"
    readonly property color warnForeground: "#000000"
    readonly property color sourceBackground: "#2E9E4F"
    readonly property color sourceForeground: "#FFFFFF"
    readonly property color targetBackground: "#D64545"
    readonly property color targetForeground: "#FFFFFF"
    // The stripe beside the database a scramble changes: the warning amber, in both themes.
    readonly property color databaseStripe: "#D9A300"
    // A splitter's handle takes room but shows nothing.
    readonly property color splitterHandle: "#00FFFFFF"

    readonly property string fontFamily: "Inter"
    // The first of Cascadia Mono, Consolas, Menlo, DejaVu Sans Mono that Linux has.
    readonly property string monoFamily: "DejaVu Sans Mono"
    readonly property int bodySize: 14
    readonly property int headingSize: 20
    readonly property int smallSize: 12
    readonly property int tagSize: 11
    readonly property int tabSize: 16
}
