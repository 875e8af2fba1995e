/*
 * Checks that QML controls are tied to their commands, in the live object tree and in the source
 * text. The walk goes through child objects and child items from a root, notes the controls whose
 * action carries a command, and reports an action without a command or an enabled control whose
 * command cannot execute. The text search lists the lines of QML files that run or query a command
 * by hand. Both return sorted lists, so tests can compare them whole.
 */
#include "CommandBindings.h"

#include "desktop-shell/Command.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>

namespace Tarvelin::Desktop::Testing {
namespace {

// A CommandAction: an Action with a command property.
bool IsCommandAction(const QObject* object) {
    // The class is matched by name, since Qt keeps QQuickAction in its private headers.
    return object && object->inherits("QQuickAction") && object->metaObject()->indexOfProperty("command") >= 0;
}

QString NameOf(const QObject* object) {
    if (!object->objectName().isEmpty()) return object->objectName();
    QString type = QString::fromLatin1(object->metaObject()->className());
    // A QML type's class name can carry a suffix, so MenuItem_QMLTYPE_12 becomes MenuItem; without
    // an underscore indexOf gives -1, and left(-1) keeps the whole name.
    type = type.left(type.indexOf(u'_'));
    const QString text = object->property("text").toString();
    return text.isEmpty() ? type : type + QStringLiteral(" \"") + text + u'"';
}

void Visit(QObject* object, CommandBindings& found, QSet<QObject*>& seen) {
    if (!object || seen.contains(object)) return;
    // Marked before going deeper, because an item can be reached both as a child object and as a
    // child item and would be listed twice.
    seen.insert(object);
    if (IsCommandAction(object)) {
        if (!object->property("command").value<Command*>())
            found.faults << QStringLiteral("The action \"%1\" has no command.").arg(object->property("text").toString());
    } else if (object->metaObject()->indexOfProperty("action") >= 0 && object->metaObject()->indexOfProperty("enabled") >= 0) {
        auto* action = object->property("action").value<QObject*>();
        if (IsCommandAction(action)) {
            found.bound << NameOf(object);
            auto* command = action->property("command").value<Command*>();
            if (command && object->property("enabled").toBool() && !command->canExecute())
                found.faults << NameOf(object) + QStringLiteral(" is enabled, but its command cannot execute.");
            // The action itself is walked too, for a missing command.
            Visit(action, found, seen);
        }
    }
    for (QObject* child : object->children()) Visit(child, found, seen);
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        for (QQuickItem* child : item->childItems()) Visit(child, found, seen);
    }
}

}  // namespace

CommandBindings WalkCommandBindings(QObject* root) {
    CommandBindings found;
    QSet<QObject*> seen;
    // A window's popups hang their items on its content item; its actions and menus are children.
    if (auto* window = qobject_cast<QQuickWindow*>(root)) Visit(window->contentItem(), found, seen);
    Visit(root, found, seen);
    found.bound.sort();
    return found;
}

QStringList HandWiredCommands(const QString& moduleFolder) {
    // The two running calls need an opening bracket, so ".execute (" matches and ".executed" does
    // not; ".canExecute" counts even when it is just read.
    static const QRegularExpression byHand(QStringLiteral(R"(\.(execute|executeWith)\s*\(|\.canExecute\b)"));
    QStringList lines;
    QDirIterator files(moduleFolder, {QStringLiteral("*.qml")}, QDir::Files);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString name = QFileInfo(path).fileName();
        // The one place that runs commands.
        if (name == u"CommandAction.qml") continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            lines << name + QStringLiteral(": could not be read");
            continue;
        }
        const QStringList text = QString::fromUtf8(file.readAll()).split(u'\n');
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (byHand.match(text[i]).hasMatch())
                lines << QStringLiteral("%1:%2: %3").arg(name).arg(i + 1).arg(text[i].trimmed());
        }
    }
    // QDirIterator promises no order of files.
    lines.sort();
    return lines;
}

}  // namespace Tarvelin::Desktop::Testing
