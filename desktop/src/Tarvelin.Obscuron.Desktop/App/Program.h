#pragma once

#include <QGuiApplication>

#include <memory>

namespace Tarvelin::Obscuron::Desktop {

// The program entry.
class Program {
public:
    // Builds the application, runs the composition root and the event loop until the last window
    // has closed; gives the loop's exit code. The program reads no argument of its own; Qt gets
    // them as they are.
    static int Main(int argc, char** argv);

    // The configured GUI application: the toolkit's own trace log at warning level, the Universal
    // style, Inter, the icon, and every worker told to stop when the application quits.
    static std::unique_ptr<QGuiApplication> BuildApp(int& argc, char** argv);
};

}  // namespace Tarvelin::Obscuron::Desktop
