/*
 * Imports the statically linked QML plugins the program needs, then leaves everything else to
 * Program::Main.
 */
#include "Tarvelin.Obscuron.Desktop/App/Program.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tarvelin_DesktopPlugin)
Q_IMPORT_QML_PLUGIN(Tarvelin_AssistantPlugin)
Q_IMPORT_QML_PLUGIN(Tarvelin_Obscuron_DesktopPlugin)

int main(int argc, char** argv) { return Tarvelin::Obscuron::Desktop::Program::Main(argc, argv); }
