#include "base/ServerMessageValues.h"

#include "common/QtPrinters.h"

#include <gtest/gtest.h>

namespace Tarvelin {
namespace {

TEST(ServerMessageValues, KnownPhrasesLoseTheirValuesMaskedOrCut) {
    const struct {
        QString message;
        QString masked;
        QString cut;
    } cases[] = {
        {QStringLiteral("Verletzung der PRIMARY KEY-Einschr\u00e4nkung \"PK_P\". Der doppelte Schl\u00fcsselwert ist "
                        "(Amalie (Kr\u00fcger)).\nDie Anweisung wurde beendet."),
         QStringLiteral("Verletzung der PRIMARY KEY-Einschr\u00e4nkung \"PK_P\". Der doppelte Schl\u00fcsselwert ist "
                        "(...).\nDie Anweisung wurde beendet."),
         QStringLiteral("Verletzung der PRIMARY KEY-Einschr\u00e4nkung \"PK_P\". \nDie Anweisung wurde beendet.")},
        {QStringLiteral("Arithmetic overflow error for data type tinyint, value = 300."),
         QStringLiteral("Arithmetic overflow error for data type tinyint, value = ...."),
         QStringLiteral("Arithmetic overflow error for data type tinyint.")},
        {QStringLiteral("Arithmetic overflow error for data type smallint, value = -40000.5."),
         QStringLiteral("Arithmetic overflow error for data type smallint, value = ...."),
         QStringLiteral("Arithmetic overflow error for data type smallint.")},
        {QStringLiteral("The duplicate key value is (7, a)."), QStringLiteral("The duplicate key value is (...)."), QString()},
        {QStringLiteral("Invalid object name 'dbo.T'."), QStringLiteral("Invalid object name 'dbo.T'."),
         QStringLiteral("Invalid object name 'dbo.T'.")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServerMessageValues::Masked(c.message), c.masked) << c.message.toStdString();
        EXPECT_EQ(ServerMessageValues::Cut(c.message), c.cut) << c.message.toStdString();
    }
}

TEST(ServerMessageValues, ALogHoldsOnlyTextsKnownToBeFreeOfValuesOrMaskedWhereTheyQuoteOne) {
    const struct {
        int number;
        QString text;
        std::optional<QString> logged;
    } cases[] = {
        {208, QStringLiteral("Invalid object name 'dbo.T'."), QStringLiteral("Invalid object name 'dbo.T'.")},
        {208, QStringLiteral("Ung\u00fcltiger Objektname 'dbo.T'."), QStringLiteral("Ung\u00fcltiger Objektname 'dbo.T'.")},
        {2627, QStringLiteral("Cannot insert duplicate key in object 'dbo.T'. The duplicate key value is (Ann)."),
         QStringLiteral("Cannot insert duplicate key in object 'dbo.T'. The duplicate key value is (...).")},
        {220, QStringLiteral("Arithmetic overflow error for data type tinyint, value = 300."),
         QStringLiteral("Arithmetic overflow error for data type tinyint, value = ....")},
        // A value-quoting number in words the masking does not know keeps its value: withheld.
        {220, QStringLiteral("Arithmetischer \u00dcberlauffehler f\u00fcr den tinyint-Datentyp, Wert = 300."), std::nullopt},
        {245, QStringLiteral("Fehler beim Konvertieren des nvarchar-Werts \"Ann\" in den int-Datentyp."), std::nullopt},
        {2628, QStringLiteral("Zeichenfolgen- oder Bin\u00e4rdaten w\u00fcrden abgeschnitten. Abgeschnittener Wert: \"Ann\"."),
         std::nullopt},
        // Raised by the database's own code, or a number not known here: withheld whatever it says.
        {50000, QStringLiteral("Invalid object name 'dbo.T'."), std::nullopt},
        {62000, QStringLiteral("Kunde Ann ist gesperrt."), std::nullopt},
        {8672, QStringLiteral("The MERGE statement attempted to UPDATE the same row more than once."), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServerMessageValues::Loggable(c.number, c.text), c.logged) << c.number << ": " << c.text.toStdString();
    }
}

}  // namespace
}  // namespace Tarvelin
