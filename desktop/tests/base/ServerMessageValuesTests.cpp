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

}  // namespace
}  // namespace Tarvelin
