#pragma once

#include <QString>

namespace Tarvelin::Core {

class TarvelinPaths {
public:
    // The per-user folder for every file the application keeps for itself: "Tarvelin" under the
    // XDG data home ($XDG_DATA_HOME, else ~/.local/share). Not created here; writers create it.
    static QString AppDataFolder();
};

}  // namespace Tarvelin::Core
