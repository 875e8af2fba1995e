/*
 * Turns the text of a SQL batch into a list of Statement values and runs nothing. Tokenize cuts
 * the whole text into tokens first, so an unclosed quote or comment anywhere fails the batch
 * before a statement is parsed. Parser then walks the tokens with one cursor by recursive descent,
 * from statement to condition to operand. Any failure leaves as a thrown ServerError with a
 * server-style number, and no partial list is returned.
 */
#include "sql-server-stand-in/SqlParser.h"

#include <QSet>

namespace Tarvelin::StandIn {

namespace {

// Because this never returns, the parsing methods can end in a failure call without a return value
// after it.
[[noreturn]] void SyntaxError(const QString& near) {
    throw ServerError(102, 15, 1, QStringLiteral("Incorrect syntax near '%1'.").arg(near));
}

// A digit, $ or @ may continue a word but not start one; Tokenize handles a leading @ or digit in
// branches of its own.
bool IsWordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('#'); }
bool IsWordPart(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#') || c == QLatin1Char('$') ||
           c == QLatin1Char('@');
}

// Unquoted words that cannot serve as a name or alias. This is what stops the alias check after a
// table from swallowing the next clause: in FROM t WHERE, the word WHERE is not taken as an alias
// of t. The entries are upper-case, so callers convert before looking up; quoted names skip the
// check.
const QSet<QString>& Reserved() {
    static const QSet<QString> words = {
        "FROM",
        "INTO",
        "WHERE",
        "ORDER",
        "GROUP",
        "SELECT",
        "SET",
        "UPDATE",
        "INSERT",
        "DELETE",
        "DROP",
        "BEGIN",
        "COMMIT",
        "ROLLBACK",
        "BACKUP",
        "USE",
        "DISABLE",
        "ENABLE",
        "ALTER",
        "INNER",
        "JOIN",
        "ON",
        "AS",
        "WITH",
        "UNION",
        "OPTION",
        "AND",
        "OR",
        "NOT",
        "IS",
        "IN",
        "NULL",
        "EXEC",
        "EXECUTE",
        "DECLARE",
        "IF",
        "WHILE",
        "RETURN",
        "HAVING",
        "LEFT",
        "RIGHT",
        "OUTER",
        "CROSS",
        "VALUES",
        "TOP",
        "DISTINCT",
        "BY",
        "ASC",
        "DESC",
        "SAVE",
    };
    return words;
}

// Lets a statement end without a semicolon when the next one begins. Each word here is also in
// Reserved(), and must stay so, or an optional alias could consume the first word of the following
// statement.
bool StartsStatement(const Token& t) {
    if (t.K != Token::Word) return false;
    static const QSet<QString> starts = {"SELECT", "SET", "UPDATE", "INSERT", "DELETE", "DROP", "BEGIN",
                                         "COMMIT", "ROLLBACK", "BACKUP", "USE", "DISABLE", "ENABLE", "ALTER"};
    return starts.contains(t.Text.toUpper());
}

// Holds the tokens and the cursor i_ for one batch. Methods named Is... only look; Word and Symbol
// consume on a match and leave the cursor alone otherwise; the Expect forms throw when there is no
// match.
class Parser {
public:
    Parser(const QString& sql, std::vector<Token> tokens) : sql_(sql), t_(std::move(tokens)) {}

    std::vector<Statement> Batch() {
        std::vector<Statement> all;
        while (true) {
            // Stray semicolons are skipped, so an empty batch, or one of semicolons alone, gives
            // an empty list and not an error.
            while (Symbol(";")) {
            }
            if (Peek().K == Token::End) break;
            qsizetype start = Peek().Pos;
            Statement s = One();
            Symbol(";");
            // The text runs from the first token to the end of the last one consumed, including a
            // closing semicolon. For "SELECT 1; SELECT 2" the first statement starts at 0 and its
            // semicolon ends at 9, giving "SELECT 1;". Comments inside that span are kept.
            s.Text = sql_.mid(start, t_[i_ - 1].EndPos - start);
            all.push_back(std::move(s));
        }
        return all;
    }

private:
    // Looking past the end yields the last token, which is the End token that Tokenize appends, so
    // lookahead needs no bounds check. The token list must therefore never be empty.
    const Token& Peek(int ahead = 0) const { return t_[std::min(i_ + ahead, t_.size() - 1)]; }
    // The cursor stops on the End token, so repeated calls there keep returning it. The reference
    // stays valid after further calls because t_ is not changed during parsing.
    const Token& Next() {
        const Token& t = t_[i_];
        if (i_ + 1 < t_.size()) ++i_;
        return t;
    }
    // At the end of the text there is nothing to quote, so the message names the token before it:
    // a lone SELECT gives near 'SELECT'. Otherwise the source is shown as written, with the
    // brackets of a quoted name, except that a string appears without its quotes.
    [[noreturn]] void Fail() {
        const Token& t = Peek();
        if (t.K == Token::End) SyntaxError(i_ > 0 ? t_[i_ - 1].Text : QString());
        SyntaxError(t.K == Token::String ? t.Text : sql_.mid(t.Pos, t.EndPos - t.Pos));
    }
    // Only unquoted words match, so [from] is a name and never the keyword.
    bool IsWord(const char* kw, int ahead = 0) const {
        const Token& t = Peek(ahead);
        return t.K == Token::Word && t.Text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }
    bool Word(const char* kw) {
        if (!IsWord(kw)) return false;
        Next();
        return true;
    }
    void ExpectWord(const char* kw) {
        if (!Word(kw)) Fail();
    }
    bool IsSymbol(const char* s, int ahead = 0) const {
        const Token& t = Peek(ahead);
        return t.K == Token::Symbol && t.Text == QLatin1String(s);
    }
    bool Symbol(const char* s) {
        if (!IsSymbol(s)) return false;
        Next();
        return true;
    }
    void ExpectSymbol(const char* s) {
        if (!Symbol(s)) Fail();
    }
    // Checks without consuming. The statement methods use it both to reject leftovers and to tell
    // whether an optional name follows.
    bool AtStatementEnd() const {
        const Token& t = Peek();
        return t.K == Token::End || (t.K == Token::Symbol && t.Text == QLatin1String(";")) || StartsStatement(t);
    }
    QString Identifier() {
        const Token& t = Peek();
        if (t.K == Token::Quoted || (t.K == Token::Word && !Reserved().contains(t.Text.toUpper()))) return Next().Text;
        Fail();
    }

    // Reads one to three dotted parts and assigns them from the right, so the last is always the
    // name. For db..t the second dot adds an empty part, giving database db, an empty schema and
    // name t, with Written as "db..t".
    ObjectName Object() {
        QStringList parts;
        parts << Identifier();
        while (IsSymbol(".")) {
            Next();
            if (IsSymbol(".")) {
                parts << QString();  // db..table
                continue;
            }
            parts << Identifier();
        }
        if (parts.size() > 3) Fail();
        ObjectName n;
        n.Name = parts.back();
        if (parts.size() >= 2) n.Schema = parts[parts.size() - 2];
        if (parts.size() == 3) n.Database = parts[0];
        n.Written = parts.join(QLatin1Char('.'));
        return n;
    }

    // Rebuilds the type without its spacing before handing it to SqlType::Parse, so "decimal ( 10
    // , 2 )" becomes "decimal(10,2)". The first argument may be a number or max, the second only a
    // number.
    SqlType Type() {
        QString text = Identifier();
        if (Symbol("(")) {
            text += QLatin1Char('(');
            const Token& a = Next();
            if (a.K != Token::Number && !(a.K == Token::Word && a.Text.compare(QLatin1String("max"), Qt::CaseInsensitive) == 0))
                SyntaxError(a.Text);
            text += a.Text;
            if (Symbol(",")) {
                const Token& b = Next();
                if (b.K != Token::Number) SyntaxError(b.Text);
                text += QLatin1Char(',') + b.Text;
            }
            ExpectSymbol(")");
            text += QLatin1Char(')');
        }
        auto type = SqlType::Parse(text);
        if (!type) {
            // The error names the type without its arguments, so the text is cut at the first
            // parenthesis.
            QString name = text.section(QLatin1Char('('), 0, 0);
            throw ServerError(243, 16, 2, QStringLiteral("Type %1 is not a defined system type.").arg(name));
        }
        return *type;
    }

    // Reads a single value: variable, literal, star, function call, conversion or column. There
    // are no arithmetic operators, and a minus is accepted only directly before a number. The
    // order of the tests matters, since NULL, CONVERT, CAST and function names are words too and
    // must be tried before the column case.
    Expr Operand() {
        const Token& t = Peek();
        Expr e;
        if (t.K == Token::Variable) {
            Next();
            // Two at-signs mark a server global and one a parameter. The name keeps its at-signs,
            // in line with Parameter::Name.
            e.K = t.Text.startsWith(QLatin1String("@@")) ? Expr::Global : Expr::Param;
            e.Name = t.Text;
            return e;
        }
        if (t.K == Token::String) {
            Next();
            e.K = Expr::Literal;
            e.Value = t.Text;
            // An empty string has no characters but its type still needs a length, so the minimum
            // is 1.
            e.Type = SqlType::Of(t.Unicode ? SqlTypeKind::NVarChar : SqlTypeKind::VarChar,
                                 std::max<int>(1, static_cast<int>(t.Text.size())));
            return e;
        }
        if (t.K == Token::Number || IsSymbol("-")) {
            // The sign is joined to the digits before the range check. That way -2147483648 is
            // still an int, while 2147483648 without the sign is one too large and becomes a
            // numeric.
            bool negative = Symbol("-");
            const Token& n = Next();
            if (n.K != Token::Number) SyntaxError(n.Text);
            e.K = Expr::Literal;
            QString text = (negative ? QStringLiteral("-") : QString()) + n.Text;
            // Hex must be tested before the exponent, since e is also a hex digit and 0x1e would
            // otherwise be read as a float. The byte length is half the text less one for the
            // prefix: 0xAB12 has 6 characters, and 6 / 2 - 1 = 2 bytes.
            if (n.Text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
                e.Value = QByteArray::fromHex(n.Text.mid(2).toLatin1());
                e.Type = SqlType::Of(SqlTypeKind::VarBinary, std::max<int>(1, static_cast<int>(n.Text.size() / 2 - 1)));
            } else if (n.Text.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
                e.Value = text.toDouble();
                e.Type = SqlType::Of(SqlTypeKind::Float);
            } else if (n.Text.contains(QLatin1Char('.'))) {
                auto d = Decimal::Parse(text);
                if (!d) SyntaxError(n.Text);
                e.Value = *d;
                // A numeric type cannot have a scale above its precision, so the precision is
                // raised to the scale where the digits alone would give less.
                e.Type = SqlType::Of(SqlTypeKind::Numeric, 0, std::max(d->Precision(), d->Scale()), d->Scale());
            } else {
                bool ok = false;
                qlonglong v = text.toLongLong(&ok);
                if (ok && v >= INT32_MIN && v <= INT32_MAX) {
                    e.Value = static_cast<std::int32_t>(v);
                    e.Type = SqlType::Of(SqlTypeKind::Int);
                } else {
                    auto d = Decimal::Parse(text);
                    if (!d) SyntaxError(n.Text);
                    e.Value = *d;
                    e.Type = SqlType::Of(SqlTypeKind::Numeric, 0, d->Precision(), 0);
                }
            }
            return e;
        }
        if (IsSymbol("*")) {
            Next();
            e.K = Expr::Star;
            return e;
        }
        if (IsSymbol("(")) {
            Next();
            Expr inner = Operand();
            ExpectSymbol(")");
            return inner;
        }
        // The value is left at its default, and int stands in as the type because a bare NULL has
        // none of its own.
        if (IsWord("NULL")) {
            Next();
            e.K = Expr::Literal;
            e.Type = SqlType::Of(SqlTypeKind::Int);
            return e;
        }
        // The parenthesis is checked as well, so a column that happens to be called convert still
        // parses as a column; CAST below works the same way.
        if (IsWord("CONVERT") && IsSymbol("(", 1)) {
            Next();
            Next();
            e.K = Expr::Convert;
            e.Type = Type();
            ExpectSymbol(",");
            e.Args.push_back(Operand());
            // The style is parsed only to move the cursor past it; its value is not kept in the
            // expression.
            if (Symbol(",")) Operand();  // style
            ExpectSymbol(")");
            return e;
        }
        // CAST has the value before the type and CONVERT after it, but both produce the same
        // Convert expression, so later code needs to handle only one form.
        if (IsWord("CAST") && IsSymbol("(", 1)) {
            Next();
            Next();
            e.K = Expr::Convert;
            e.Args.push_back(Operand());
            ExpectWord("AS");
            e.Type = Type();
            ExpectSymbol(")");
            return e;
        }
        // Any unreserved word before a parenthesis counts as a function, whether or not it exists.
        // The name is stored in upper case, and COUNT(*) works because a star is itself an
        // operand.
        if (t.K == Token::Word && IsSymbol("(", 1) && !Reserved().contains(t.Text.toUpper())) {
            e.K = Expr::Function;
            e.Name = Next().Text.toUpper();
            Next();
            if (!IsSymbol(")")) {
                e.Args.push_back(Operand());
                while (Symbol(",")) e.Args.push_back(Operand());
            }
            ExpectSymbol(")");
            return e;
        }
        if (t.K == Token::Word || t.K == Token::Quoted) {
            e.K = Expr::Column;
            e.Name = Identifier();
            // At most one qualifier is read, so t.a gives qualifier t and name a, and t.* gives a
            // star limited to t.
            if (IsSymbol(".")) {
                Next();
                e.Qualifier = e.Name;
                if (IsSymbol("*")) {
                    Next();
                    e.K = Expr::Star;
                    return e;
                }
                e.Name = Identifier();
            }
            return e;
        }
        Fail();
    }

    // Or calls And, And calls Not, and Not calls Predicate, which gives the operators their
    // precedence. Equal operators share one node: a = 1 OR b = 2 AND c = 3 becomes an Or with two
    // children, the second an And of two. A lone condition is returned without a wrapper.
    Condition Or() {
        Condition first = And();
        if (!IsWord("OR")) return first;
        Condition c;
        c.K = Condition::Or;
        c.Children.push_back(std::move(first));
        while (Word("OR")) c.Children.push_back(And());
        return c;
    }
    Condition And() {
        Condition first = Not();
        if (!IsWord("AND")) return first;
        Condition c;
        c.K = Condition::And;
        c.Children.push_back(std::move(first));
        while (Word("AND")) c.Children.push_back(Not());
        return c;
    }
    Condition Not() {
        if (Word("NOT")) {
            Condition c;
            c.K = Condition::Not;
            c.Children.push_back(Not());
            return c;
        }
        // A parenthesis may open a nested condition, as in (a = 1 OR b = 2), or just an operand,
        // as in (a) = 1. The condition is tried first; if it throws, the cursor goes back and
        // Predicate reads the parenthesis as part of an operand.
        if (IsSymbol("(")) {
            std::size_t saved = i_;
            try {
                Next();
                Condition inner = Or();
                ExpectSymbol(")");
                return inner;
            } catch (const ServerError&) {
                i_ = saved;
            }
        }
        return Predicate();
    }
    Condition Predicate() {
        Condition c;
        c.Left = Operand();
        if (Word("IS")) {
            c.K = Condition::IsNull;
            c.Negated = Word("NOT");
            ExpectWord("NULL");
            return c;
        }
        bool negated = Word("NOT");
        if (Word("IN")) {
            c.K = Condition::In;
            c.Negated = negated;
            ExpectSymbol("(");
            c.List.push_back(Operand());
            while (Symbol(",")) c.List.push_back(Operand());
            ExpectSymbol(")");
            return c;
        }
        // A NOT after the left operand belongs only to IN, so anything else following it is an
        // error.
        if (negated) Fail();
        const Token& op = Peek();
        static const QSet<QString> ops = {"=", "<>", "!=", "<", ">", "<=", ">="};
        if (op.K != Token::Symbol || !ops.contains(op.Text)) Fail();
        c.K = Condition::Compare;
        // Both spellings of "not equal" are stored as <>. Next() has already moved the cursor when
        // the other branch runs, so t_[i_ - 1] is the operator just read.
        c.Op = Next().Text == QLatin1String("!=") ? QStringLiteral("<>") : t_[i_ - 1].Text;
        c.Right = Operand();
        return c;
    }

    // After AS a name is required; without it, a reserved word means there is no alias and stays
    // unread. An empty result stands for no alias.
    QString OptionalAlias() {
        if (Word("AS")) return Identifier();
        const Token& t = Peek();
        if (t.K == Token::Quoted || (t.K == Token::Word && !Reserved().contains(t.Text.toUpper()))) return Next().Text;
        return {};
    }

    // Picks the statement by its first words. Word has already consumed the keyword when a
    // dedicated method such as Select runs, so those methods start at the token after it. Two-word
    // forms are checked by lookahead first, so nothing is consumed unless both words match.
    Statement One() {
        if (Word("SET")) return SetStatement();
        if (Word("SELECT")) return Select();
        if (Word("UPDATE")) return Update();
        if (Word("INSERT")) return Insert();
        if (Word("DELETE")) return Delete();
        if (Word("USE")) {
            Statement s;
            s.K = Statement::Use;
            s.Database = Identifier();
            return s;
        }
        if (IsWord("DROP") && IsWord("TABLE", 1)) {
            Next();
            Next();
            Statement s;
            s.K = Statement::DropTable;
            s.Target = Object();
            return s;
        }
        if ((IsWord("DISABLE") || IsWord("ENABLE")) && IsWord("TRIGGER", 1)) {
            Statement s;
            s.K = Statement::Trigger;
            s.Enable = IsWord("ENABLE");
            Next();
            Next();
            // With ALL, TriggerName stays at its default. The ALTER TABLE form below yields the
            // same kind of statement, with table and trigger written in the opposite order.
            if (!Word("ALL")) s.TriggerName = Object();
            ExpectWord("ON");
            s.Target = Object();
            return s;
        }
        if (IsWord("ALTER") && IsWord("TABLE", 1)) {
            Next();
            Next();
            Statement s;
            s.K = Statement::Trigger;
            s.Target = Object();
            if (Word("ENABLE")) s.Enable = true;
            else if (!Word("DISABLE")) Fail();
            ExpectWord("TRIGGER");
            if (!Word("ALL")) s.TriggerName = Object();
            return s;
        }
        if (IsWord("BEGIN") && (IsWord("TRAN", 1) || IsWord("TRANSACTION", 1))) {
            Next();
            Next();
            Statement s;
            s.K = Statement::Begin;
            // A transaction name is accepted and dropped. In BEGIN TRAN UPDATE t ... the word
            // UPDATE starts a statement, so it is not mistaken for a name.
            if (!AtStatementEnd()) Identifier();
            return s;
        }
        if (IsWord("COMMIT") || IsWord("ROLLBACK")) {
            Statement s;
            s.K = IsWord("COMMIT") ? Statement::Commit : Statement::Rollback;
            Next();
            if (Word("TRAN") || Word("TRANSACTION") || Word("WORK")) {
                if (!AtStatementEnd()) Identifier();
            }
            return s;
        }
        if (Word("BACKUP")) {
            ExpectWord("DATABASE");
            Statement s;
            s.K = Statement::Backup;
            s.Database = Identifier();
            ExpectWord("TO");
            ExpectWord("DISK");
            ExpectSymbol("=");
            s.Disk = Operand();
            if (Word("WITH")) {
                do {
                    QString option = Identifier().toUpper();
                    // A value given as a variable is recorded by the variable's name, not its
                    // content, so NAME = @n becomes "NAME=@n".
                    if (Symbol("=")) option += QLatin1Char('=') + Operand().Name;
                    s.BackupOptions << option;
                } while (Symbol(","));
            }
            return s;
        }
        Fail();
    }

    Statement SetStatement() {
        Statement s;
        s.K = Statement::Set;
        if (Word("TRANSACTION")) {
            ExpectWord("ISOLATION");
            ExpectWord("LEVEL");
            QString level;
            while (!AtStatementEnd()) level += Next().Text + QLatin1Char(' ');
            // The level can be several words, so all tokens up to the statement's end are joined:
            // read committed is stored as "READ COMMITTED".
            s.Options.push_back({QStringLiteral("TRANSACTION ISOLATION LEVEL"), level.trimmed().toUpper()});
            return s;
        }
        if (Word("IDENTITY_INSERT")) {
            s.Target = Object();
            // The state is checked before it is read because ON is a reserved word and could not
            // pass through Identifier().
            if (!IsWord("ON") && !IsWord("OFF")) Fail();
            s.Options.push_back({QStringLiteral("IDENTITY_INSERT"), Next().Text.toUpper()});
            return s;
        }
        const Token& first = Peek();
        if (first.K != Token::Word) Fail();
        QStringList names;
        names << Next().Text.toUpper();
        while (Symbol(",")) {
            const Token& t = Next();
            if (t.K != Token::Word) SyntaxError(t.Text);
            names << t.Text.toUpper();
        }
        const Token& value = Next();
        if (value.K == Token::End) Fail();
        // One value applies to each listed option: SET ANSI_NULLS, QUOTED_IDENTIFIER ON gives two
        // entries, both ON. The value is a single token.
        for (const auto& n : names) s.Options.push_back({n, value.Text.toUpper()});
        return s;
    }

    Statement Select() {
        Statement s;
        s.K = Statement::Select;
        if (Word("TOP")) {
            if (Symbol("(")) {
                s.Top = Operand();
                ExpectSymbol(")");
            } else {
                s.Top = Operand();
            }
        }
        do {
            SelectItem item;
            item.Value = Operand();
            // A star cannot be renamed, so no alias is looked for after it. Other items may also
            // take a string as alias, as in a 'Total'.
            if (item.Value.K != Expr::Star) {
                const Token& t = Peek();
                if (t.K == Token::String) item.Alias = Next().Text;
                else item.Alias = OptionalAlias();
            }
            s.Items.push_back(std::move(item));
        } while (Symbol(","));
        if (Word("INTO")) s.Into = Object();
        if (Word("FROM")) {
            s.From = Object();
            s.SourceAlias = OptionalAlias();
        }
        if (Word("WHERE")) s.Where = Or();
        if (Word("ORDER")) {
            ExpectWord("BY");
            do {
                Expr e = Operand();
                bool desc = false;
                if (Word("DESC")) desc = true;
                else Word("ASC");
                s.OrderBy.push_back({std::move(e), desc});
            } while (Symbol(","));
        }
        // Clauses not handled above are refused here: since GROUP is reserved it cannot become an
        // alias, and SELECT a FROM t GROUP BY a fails near 'GROUP'.
        if (!AtStatementEnd()) Fail();
        return s;
    }

    // Handles a plain update with an optional WHERE, and an update through a single inner join. In
    // the joined form the first name may be only an alias, so the real target is known only after
    // FROM has been read.
    Statement Update() {
        Statement s;
        s.Target = Object();
        ExpectWord("SET");
        do {
            Expr column = Operand();
            if (column.K != Expr::Column) Fail();
            ExpectSymbol("=");
            // Only the column's name is kept, so SET t.a = 1 and SET a = 1 store the same target
            // column.
            s.Sets.push_back({column.Name, Operand()});
        } while (Symbol(","));
        if (Word("FROM")) {
            s.K = Statement::JoinedUpdate;
            // Until the tables are matched, this holds the name written after UPDATE, for the
            // comparison below.
            s.TargetAlias = s.Target.Name;
            ObjectName first = Object();
            QString firstAlias = OptionalAlias();
            Word("INNER");
            ExpectWord("JOIN");
            ObjectName second = Object();
            QString secondAlias = OptionalAlias();
            ExpectWord("ON");
            s.On = Or();
            // The target is the side whose alias or name the UPDATE names.
            auto names = [&](const ObjectName& o, const QString& alias) {
                // An alias hides the table's own name, so the name is compared only where no alias
                // was given. For UPDATE t ... FROM dbo.Orders t JOIN #s s, the alias t matches and
                // the target becomes dbo.Orders.
                return alias.compare(s.TargetAlias, Qt::CaseInsensitive) == 0 ||
                       (alias.isEmpty() && o.Name.compare(s.TargetAlias, Qt::CaseInsensitive) == 0);
            };
            if (names(first, firstAlias)) {
                s.Target = first;
                // Both aliases are filled with the table name when absent, so a joined update
                // leaves here with neither of them empty.
                s.TargetAlias = firstAlias.isEmpty() ? first.Name : firstAlias;
                s.Source = second;
                s.SourceAlias = secondAlias.isEmpty() ? second.Name : secondAlias;
            } else if (names(second, secondAlias)) {
                s.Target = second;
                s.TargetAlias = secondAlias.isEmpty() ? second.Name : secondAlias;
                s.Source = first;
                s.SourceAlias = firstAlias.isEmpty() ? first.Name : firstAlias;
            } else {
                throw ServerError(208, 16, 1, QStringLiteral("Invalid object name '%1'.").arg(s.TargetAlias));
            }
        } else {
            s.K = Statement::Update;
            if (Word("WHERE")) s.Where = Or();
        }
        if (!AtStatementEnd()) Fail();
        return s;
    }

    Statement Insert() {
        Statement s;
        if (Word("BULK")) {
            s.K = Statement::InsertBulk;
            s.Target = Object();
            ExpectSymbol("(");
            do {
                ColumnDef c;
                c.Name = Identifier();
                c.Type = Type();
                // The collation is read past and not stored with the column.
                if (Word("COLLATE")) Identifier();
                if (Word("NOT")) {
                    ExpectWord("NULL");
                    c.Nullable = false;
                } else {
                    Word("NULL");
                }
                s.BulkColumns.push_back(c);
            } while (Symbol(","));
            ExpectSymbol(")");
            if (Word("WITH")) {
                ExpectSymbol("(");
                do {
                    QString option = Identifier().toUpper();
                    if (Symbol("=")) Next();
                    if (Symbol("(")) {
                        int depth = 1;
                        // Skips a parenthesised option value of any nesting. The opening
                        // parenthesis is already consumed, so depth starts at 1, and the one that
                        // brings it to 0 is consumed too. The End check stops the loop on unclosed
                        // text, where the ExpectSymbol below then throws.
                        while (depth > 0 && Peek().K != Token::End) {
                            if (IsSymbol("(")) ++depth;
                            if (IsSymbol(")")) --depth;
                            Next();
                        }
                    }
                    // Only the option's name is stored: ROWS_PER_BATCH = 100 is kept as
                    // "ROWS_PER_BATCH".
                    s.BulkOptions << option;
                } while (Symbol(","));
                ExpectSymbol(")");
            }
            if (!AtStatementEnd()) Fail();
            return s;
        }
        s.K = Statement::Insert;
        Word("INTO");
        s.Target = Object();
        if (Symbol("(")) {
            do s.Columns << Identifier();
            while (Symbol(","));
            ExpectSymbol(")");
        }
        ExpectWord("VALUES");
        // Each parenthesised list becomes one row, so VALUES (1, 2), (3, 4) gives two rows of two
        // expressions. Row lengths are not compared with the column list at this stage.
        do {
            ExpectSymbol("(");
            std::vector<Expr> row;
            do row.push_back(Operand());
            while (Symbol(","));
            ExpectSymbol(")");
            s.Values.push_back(std::move(row));
        } while (Symbol(","));
        if (!AtStatementEnd()) Fail();
        return s;
    }

    Statement Delete() {
        Statement s;
        s.K = Statement::Delete;
        Word("FROM");
        s.Target = Object();
        if (Word("WHERE")) s.Where = Or();
        if (!AtStatementEnd()) Fail();
        return s;
    }

    // A reference, not a copy: the batch text must outlive the parser, since statement texts and
    // error messages are cut from it.
    const QString& sql_;
    std::vector<Token> t_;
    std::size_t i_ = 0;
};

}  // namespace

// Splits the text into tokens and always appends an End token, even for empty input. Pos and
// EndPos are offsets into the original text, with EndPos just past the token; Text holds the
// content with quotes removed and doubled quotes reduced. Keywords are not told apart from names
// here.
std::vector<Token> Tokenize(const QString& sql) {
    std::vector<Token> out;
    qsizetype i = 0, n = sql.size();
    while (i < n) {
        QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n')) ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0) throw ServerError(113, 15, 1, QStringLiteral("Missing end comment mark '*/'."));
            i = end + 2;
            continue;
        }
        Token t;
        t.Pos = i;
        if (c == QLatin1Char('[') || c == QLatin1Char('"')) {
            QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
            QString text;
            qsizetype j = i + 1;
            for (;;) {
                if (j >= n)
                    throw ServerError(105, 15, 1,
                                      QStringLiteral("Unclosed quotation mark after the character string '%1'.").arg(text));
                if (sql[j] == close) {
                    // A doubled closing mark stands for one character of the name, so [a]]b]
                    // yields a]b. Only a single one ends the token.
                    if (j + 1 < n && sql[j + 1] == close) {
                        text += close;
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += sql[j++];
            }
            t.K = Token::Quoted;
            t.Text = text;
            i = j + 1;
        } else if (c == QLatin1Char('\'') ||
                   ((c == QLatin1Char('N') || c == QLatin1Char('n')) && i + 1 < n && sql[i + 1] == QLatin1Char('\''))) {
            // The N prefix is recognised only when a quote follows directly, and this branch must
            // come before the word branch, which would otherwise take the N as a word.
            t.Unicode = c != QLatin1Char('\'');
            qsizetype j = i + (t.Unicode ? 2 : 1);
            QString text;
            for (;;) {
                if (j >= n)
                    throw ServerError(105, 15, 1,
                                      QStringLiteral("Unclosed quotation mark after the character string '%1'.").arg(text));
                if (sql[j] == QLatin1Char('\'')) {
                    if (j + 1 < n && sql[j + 1] == QLatin1Char('\'')) {
                        text += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += sql[j++];
            }
            t.K = Token::String;
            t.Text = text;
            i = j + 1;
        } else if (c == QLatin1Char('@')) {
            qsizetype j = i + 1;
            if (j < n && sql[j] == QLatin1Char('@')) ++j;
            while (j < n && IsWordPart(sql[j])) ++j;
            t.K = Token::Variable;
            t.Text = sql.mid(i, j - i);
            i = j;
        } else if (IsWordStart(c)) {
            qsizetype j = i + 1;
            while (j < n && IsWordPart(sql[j])) ++j;
            t.K = Token::Word;
            t.Text = sql.mid(i, j - i);
            i = j;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && sql[i + 1].isDigit())) {
            qsizetype j = i;
            // Hex has its own scan, since the decimal one would stop at the x and split 0x1F into
            // the number 0 and the word x1F.
            if (c == QLatin1Char('0') && i + 1 < n && (sql[i + 1] == QLatin1Char('x') || sql[i + 1] == QLatin1Char('X'))) {
                j = i + 2;
                while (j < n && (sql[j].isDigit() || QStringLiteral("abcdefABCDEF").contains(sql[j]))) ++j;
            } else {
                while (j < n && (sql[j].isDigit() || sql[j] == QLatin1Char('.'))) ++j;
                if (j < n && (sql[j] == QLatin1Char('e') || sql[j] == QLatin1Char('E'))) {
                    ++j;
                    // The exponent's sign belongs to the number, so 1e-5 is one token and not a
                    // subtraction.
                    if (j < n && (sql[j] == QLatin1Char('+') || sql[j] == QLatin1Char('-'))) ++j;
                    while (j < n && sql[j].isDigit()) ++j;
                }
            }
            t.K = Token::Number;
            t.Text = sql.mid(i, j - i);
            i = j;
        } else {
            static const char* two[] = {"<=", ">=", "<>", "!=", "!<", "!>"};
            t.K = Token::Symbol;
            t.Text = QString(c);
            // A two-character operator replaces the single character when the text matches, and
            // the cursor moves by the length chosen; otherwise <= would arrive as two symbols and
            // Predicate would reject it.
            for (const char* s : two) {
                if (sql.mid(i, 2) == QLatin1String(s)) t.Text = QLatin1String(s);
            }
            i += t.Text.size();
        }
        t.EndPos = i;
        out.push_back(std::move(t));
    }
    Token end;
    end.K = Token::End;
    // The End token is empty and sits at the end of the text, which gives the parser's lookahead a
    // fixed place to stop.
    end.Pos = end.EndPos = n;
    out.push_back(end);
    return out;
}

// The parser lives only within this call, so its reference to sql stays valid throughout; the
// returned statements carry their own text.
std::vector<Statement> ParseBatch(const QString& sql) {
    Parser p(sql, Tokenize(sql));
    return p.Batch();
}

}  // namespace Tarvelin::StandIn
