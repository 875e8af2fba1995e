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
        // A value holding the closing text, a quote or a line break leaves nothing of itself.
        {QStringLiteral("The duplicate key value is (Ann). (O'Hara\nSmith).\nThe statement has been terminated."),
         QStringLiteral("The duplicate key value is (...).\nThe statement has been terminated."),
         QStringLiteral("\nThe statement has been terminated.")},
        {QStringLiteral("Truncated value: 'Jo'. 'hn\nx'."), QStringLiteral("Truncated value: '...'."), QString()},
        {QStringLiteral("converting the nvarchar value 'a' to 'b\nc' to data type int."),
         QStringLiteral("converting the nvarchar value '...' to data type int."),
         QStringLiteral("converting the nvarchar value to data type int.")},
        {QStringLiteral("from character string '31.02.' 'x\ny'."), QStringLiteral("from character string '...'."),
         QStringLiteral("from character string.")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServerMessageValues::Masked(c.message), c.masked) << c.message.toStdString();
        EXPECT_EQ(ServerMessageValues::Cut(c.message), c.cut) << c.message.toStdString();
    }
}

TEST(ServerMessageValues, AFailureRecordKeepsItsOwnSentencesAroundMaskedPhrasesAndStillMasksAnyValueInIt) {
    // The record of a failed table: the server's words already masked where they stand, then the
    // outcome and one line for each failure inside it, with quotes and parentheses of their own.
    const QString record = QStringLiteral(
        "Scrambling dbo.Customer failed: SQL Server error 2627, state 1, class 16, line 1: Cannot insert duplicate key "
        "in object 'dbo.Customer'. The duplicate key value is (...). SQL Server error 3621, state 0, class 0, line 1: "
        "its text is withheld (33 characters). dbo.Customer was left as it was. 2 tables were scrambled before it: "
        "dbo.Person, dbo.Orders.\r\n"
        "  Inner: Tarvelin::Tds::SqlError: SQL Server error 2628, state 1, class 16, line 1: String or binary data "
        "would be truncated in table 'Shop.dbo.Customer', column 'Name'. Truncated value: '...'. Nothing was changed.\r\n"
        "  Inner: Tarvelin::Tds::SqlError: SQL Server error 245, state 1, class 16, line 1: Conversion failed when "
        "converting the nvarchar value '...' to data type int. (see 'dbo.Customer') Nothing was changed.\r\n"
        "  Inner: Tarvelin::Tds::SqlError: SQL Server error 241, state 1, class 16, line 1: Conversion failed when "
        "converting date and/or time from character string '...'. See 'x'.\r\n"
        "  Inner: Tarvelin::Tds::SqlError: SQL Server error 2601, state 1, class 16, line 1: Der doppelte "
        "Schl\u00fcsselwert ist (...). Die Anweisung wurde beendet (2).\r\n"
        "  Inner: Tarvelin::Tds::SqlError: SQL Server error 220, state 1, class 16, line 1: Arithmetic overflow error "
        "for data type tinyint, value = .... (1 row)");
    EXPECT_EQ(ServerMessageValues::Masked(record), record);

    // A value that reached the record unmasked is masked there, to the last closing text, and a
    // masked phrase before it keeps the words between them.
    const QString mixed = QStringLiteral(
        "The duplicate key value is (...). dbo.Customer was left as it was.\r\n  Inner: The duplicate key value is "
        "(Ann (x)). Nothing was changed (1).");
    EXPECT_EQ(ServerMessageValues::Masked(mixed),
              QStringLiteral("The duplicate key value is (...). dbo.Customer was left as it was.\r\n  Inner: The "
                             "duplicate key value is (...)."));
}

TEST(ServerMessageValues, ALogHoldsOnlyTextsKnownToBeFreeOfValuesOrMaskedWhereTheyQuoteOne) {
    const struct {
        int number;
        QString text;
        std::optional<QString> logged;
    } cases[] = {
        {547, QStringLiteral("The UPDATE statement conflicted with the FOREIGN KEY constraint \"FK_P\"."),
         QStringLiteral("The UPDATE statement conflicted with the FOREIGN KEY constraint \"FK_P\".")},
        {2627, QStringLiteral("Cannot insert duplicate key in object 'dbo.T'. The duplicate key value is (Ann)."),
         QStringLiteral("Cannot insert duplicate key in object 'dbo.T'. The duplicate key value is (...).")},
        {2601, QStringLiteral("Cannot insert duplicate key row in object 'dbo.T' with unique index 'IX'. The duplicate key "
                              "value is (Ann (Jr.)).\n(x)."),
         QStringLiteral("Cannot insert duplicate key row in object 'dbo.T' with unique index 'IX'. The duplicate key "
                        "value is (...).")},
        // A value that begins as the mask does is masked whole in the server's own text.
        {2627, QStringLiteral("The duplicate key value is (...). Ann)."), QStringLiteral("The duplicate key value is (...).")},
        {2627, QStringLiteral("Verletzung der PRIMARY KEY-Einschr\u00e4nkung \"PK\". Der doppelte Schl\u00fcsselwert ist (Ann)."),
         QStringLiteral("Verletzung der PRIMARY KEY-Einschr\u00e4nkung \"PK\". Der doppelte Schl\u00fcsselwert ist (...).")},
        {2628, QStringLiteral("String or binary data would be truncated in table 'db.dbo.T', column 'N'. Truncated value: 'A'n'."),
         QStringLiteral("String or binary data would be truncated in table 'db.dbo.T', column 'N'. Truncated value: '...'.")},
        {245, QStringLiteral("Conversion failed when converting the nvarchar value 'Ann' to data type int."),
         QStringLiteral("Conversion failed when converting the nvarchar value '...' to data type int.")},
        {241, QStringLiteral("Conversion failed when converting date and/or time from character string '1.2.'3'."),
         QStringLiteral("Conversion failed when converting date and/or time from character string '...'.")},
        {220, QStringLiteral("Arithmetic overflow error for data type tinyint, value = 300."),
         QStringLiteral("Arithmetic overflow error for data type tinyint, value = ....")},
        // A value-quoting number in words the masking does not know keeps its value: withheld, also
        // where another phrase the masking knows was found in it.
        {220, QStringLiteral("Arithmetischer \u00dcberlauffehler f\u00fcr den tinyint-Datentyp, Wert = 300."), std::nullopt},
        {245, QStringLiteral("Fehler beim Konvertieren des nvarchar-Werts \"Ann\" in den int-Datentyp."), std::nullopt},
        {2628, QStringLiteral("Zeichenfolgen- oder Bin\u00e4rdaten w\u00fcrden abgeschnitten. Abgeschnittener Wert: \"Ann\"."),
         std::nullopt},
        {2627, QStringLiteral("Violation de la contrainte PRIMARY KEY \u00ab PK \u00bb. La valeur de cl\u00e9 dupliqu\u00e9e est "
                              "(Ann, value = 5)."),
         std::nullopt},
        {2601, QStringLiteral("La valeur de cl\u00e9 dupliqu\u00e9e est (Ann). Truncated value: 'x'."), std::nullopt},
        {245, QStringLiteral("\u00c9chec de la conversion de la valeur nvarchar 'Ann' from character string 'x'."), std::nullopt},
        // A value-quoting number whose text quotes no value at all is not known to be free of one.
        {241, QStringLiteral("Conversion failed when converting date and/or time from character string."), std::nullopt},
        // Statement text and the names in it, which dynamic SQL may have built from a row value:
        // masked from the first quote to the last, in any language, or withheld when nothing is quoted.
        {102, QStringLiteral("Incorrect syntax near 'Brien'."), QStringLiteral("Incorrect syntax near '...'.")},
        {102, QStringLiteral("Incorrect syntax near 's'. Expecting ID."), QStringLiteral("Incorrect syntax near '...'. Expecting ID.")},
        {105, QStringLiteral("Unclosed quotation mark after the character string 'O'Ann\n'."),
         QStringLiteral("Unclosed quotation mark after the character string '...'.")},
        {105, QStringLiteral("Unclosed quotation mark after the character string 'Ann"),
         QStringLiteral("Unclosed quotation mark after the character string '...'")},
        {207, QStringLiteral("Invalid column name 'Ann'."), QStringLiteral("Invalid column name '...'.")},
        {208, QStringLiteral("Invalid object name 'dbo.Ann'."), QStringLiteral("Invalid object name '...'.")},
        {208, QStringLiteral("Ung\u00fcltiger Objektname 'dbo.Ann'."), QStringLiteral("Ung\u00fcltiger Objektname '...'.")},
        {208, QStringLiteral("Nom d'objet \u00ab dbo.Ann \u00bb non valide."), QStringLiteral("Nom d'...\u00bb non valide.")},
        {2812, QStringLiteral("Could not find stored procedure 'sp_Ann'."), QStringLiteral("Could not find stored procedure '...'.")},
        {4104, QStringLiteral("The multi-part identifier \"a.Ann\" could not be bound."),
         QStringLiteral("The multi-part identifier \"...\" could not be bound.")},
        {208, QStringLiteral("Invalid object name dbo.Ann."), std::nullopt},
        // Raised by the database's own code, or a number not known here: withheld whatever it says.
        {50000, QStringLiteral("Invalid object name 'dbo.T'."), std::nullopt},
        {62000, QStringLiteral("Kunde Ann ist gesperrt."), std::nullopt},
        {8672, QStringLiteral("The MERGE statement attempted to UPDATE the same row more than once."), std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<QString> logged = ServerMessageValues::Loggable(c.number, c.text);
        EXPECT_EQ(logged, c.logged) << c.number << ": " << c.text.toStdString();
        // What is logged passes the log's own masking unchanged, so the record around it keeps its words.
        if (logged) {
            EXPECT_EQ(ServerMessageValues::Masked(*logged + QStringLiteral(" Nothing was changed.")),
                      *logged + QStringLiteral(" Nothing was changed."));
        }
    }
}

}  // namespace
}  // namespace Tarvelin
