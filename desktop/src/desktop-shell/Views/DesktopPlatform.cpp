#include "desktop-shell/Views/DesktopPlatform.h"

#include "desktop-shell/FilePicker.h"
#include "desktop-shell/Views/PlatformFilePicker.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlFileSelector>
#include <QQuickStyle>

#include <memory>

#ifndef TARVELIN_VERSION
#error "TARVELIN_VERSION must be set by the build"
#endif

namespace Tarvelin::Desktop {

void DesktopPlatform::Prepare(QGuiApplication& application) {
    QGuiApplication::setApplicationVersion(QStringLiteral(TARVELIN_VERSION));
    QQuickStyle::setStyle(QStringLiteral("Universal"));
    for (const char* face : {"Inter-Regular.otf", "Inter-SemiBold.otf", "Inter-Bold.otf"})
        QFontDatabase::addApplicationFont(QStringLiteral(":/tarvelin/fonts/") + QLatin1String(face));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/tarvelin/icons/tarvelin.svg")));
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(14);
    application.setFont(font);
    FilePicker::Install(std::make_shared<PlatformFilePicker>());
}

void DesktopPlatform::PrepareEngine(QQmlEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Qt's own windows drawn in ours (the file picker) come in one variant per style, chosen by
    // file selectors; a bare engine has none and would draw the unstyled variant, whose palette
    // colours ignore our theme.
    new QQmlFileSelector(&engine, &engine);
    PlainToolTips(engine);
}

void DesktopPlatform::PlainToolTips(QQmlEngine& engine) {
    // Every ToolTip.text of every window is drawn by the engine's one shared tooltip, whose text
    // item reads markup by default: a name or value holding <img src=...> would be drawn as an
    // image fetched from anywhere. The tooltip is made here, before any window, as plain text.
    QQmlComponent maker(&engine);
    maker.setData(
        "import QtQuick\nimport QtQuick.Controls\n"
        "Item { Component.onCompleted: ToolTip.toolTip.contentItem.textFormat = Text.PlainText }\n",
        QUrl());
    const std::unique_ptr<QObject> made(maker.create());
    if (!made) qWarning("The shared tooltip could not be made plain text: %s", qPrintable(maker.errorString()));
}

}  // namespace Tarvelin::Desktop
