/*
 * Supplies the fixed list of fake-data languages, pairing the code that is kept with the name that
 * is shown, and the text form of a single entry.
 */
#include "Tarvelin.Obscuron.Desktop/ViewModels/LocaleChoice.h"

#include "base/RecordText.h"

namespace Tarvelin::Obscuron::Desktop::ViewModels {

QString LocaleChoice::ToString() const {
    return RecordText(u"LocaleChoice").Field(u"Key", Key).Field(u"Label", Label).Done();
}

const std::vector<LocaleChoice>& LocaleChoice::All() {
    // Built on the first call and shared by later ones; the language makes this initialization
    // happen once even when several threads arrive together.
    static const std::vector<LocaleChoice> all = {
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("en_GB"), QStringLiteral("English (UK)")},
        {QStringLiteral("en_US"), QStringLiteral("English (US)")},
        {QStringLiteral("en_AU"), QStringLiteral("English (Australia)")},
        {QStringLiteral("en_CA"), QStringLiteral("English (Canada)")},
        {QStringLiteral("en_IE"), QStringLiteral("English (Ireland)")},
        {QStringLiteral("en_ZA"), QStringLiteral("English (South Africa)")},
        {QStringLiteral("de"), QStringLiteral("German")},
        {QStringLiteral("fr"), QStringLiteral("French")},
        {QStringLiteral("es"), QStringLiteral("Spanish")},
        {QStringLiteral("it"), QStringLiteral("Italian")},
        {QStringLiteral("nl"), QStringLiteral("Dutch")},
        {QStringLiteral("pt_BR"), QStringLiteral("Portuguese (Brazil)")},
        {QStringLiteral("sv"), QStringLiteral("Swedish")},
        {QStringLiteral("nb_NO"), QStringLiteral("Norwegian")},
        {QStringLiteral("pl"), QStringLiteral("Polish")},
        {QStringLiteral("ja"), QStringLiteral("Japanese")},
        {QStringLiteral("zh_CN"), QStringLiteral("Chinese (Simplified)")},
    };
    // Callers get the shared list, not a copy. Some keys are a bare language (de) and some carry a
    // region (pt_BR), so a lookup must compare the whole key: en and en_GB are separate entries.
    return all;
}

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
