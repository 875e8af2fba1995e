#pragma once

// Characters as a reader sees them that take more than one UTF-16 unit, and every way a length
// limit can fall inside one of them: a text cut short must keep each of them whole or leave it out.
#include <QString>

#include <string>
#include <vector>

namespace Tarvelin::Testing {

struct ReaderCharacter {
    const char* Name;
    QString Text;
};

inline const std::vector<ReaderCharacter>& ReaderCharacters() {
    static const std::vector<ReaderCharacter> characters = {
        {"a flag", QStringLiteral("\U0001F1EB\U0001F1EE")},
        {"a joined family emoji", QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466")},
        {"a skin-tone emoji", QStringLiteral("\U0001F44D\U0001F3FD")},
        {"a letter with a combining mark", QStringLiteral("e\u0301")},
        {"Arabic with marks", QStringLiteral("\u0628\u0650\u0651")},
        {"Hebrew with points", QStringLiteral("\u05E9\u05C1\u05B8")},
        {"a Devanagari conjunct", QStringLiteral("\u0915\u094D\u0937")},
        {"a Devanagari conjunct with a vowel sign", QStringLiteral("\u0915\u094D\u0937\u093F")},
        {"a flag of a region", QStringLiteral("\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F")},
    };
    return characters;
}

// A limit falling inside a character: the text holds Kept units of filler before the character,
// and the limit falls after the character's first unit and before its last.
struct CutAcross {
    std::string Name;
    qsizetype Kept = 0;
    QString Character;
};

// Every place where `limit` falls inside one of the characters.
inline std::vector<CutAcross> CutsAcross(qsizetype limit) {
    std::vector<CutAcross> cuts;
    for (const ReaderCharacter& c : ReaderCharacters()) {
        for (qsizetype inside = 1; inside < c.Text.size(); ++inside)
            cuts.push_back({std::string(c.Name) + ", " + std::to_string(inside) + " units in", limit - inside, c.Text});
    }
    return cuts;
}

}  // namespace Tarvelin::Testing
