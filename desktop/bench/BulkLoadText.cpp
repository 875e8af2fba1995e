// Our side of the bulk-load comparison as a program of its own, doing what freebcp does in
// character mode: it reads a text file of rows (fields split by tabs, rows by line feeds), parses
// each field as the destination column's kind and bulk-loads the rows with our BulkCopy in one
// batch. The side-by-side bench runs it as a whole process beside freebcp on the same file.
//
//   tarvelin-bench-bulk-load-text FILE PORT USER PASSWORD DATABASE TABLE
//
// Prints the number of rows the server took; exits 1 on any failure.
#include "base/DateTime.h"
#include "base/Decimal.h"
#include "base/Error.h"
#include "base/Text.h"
#include "tds/BulkCopy.h"
#include "tds/Command.h"
#include "tds/Connection.h"
#include "tds/Reader.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace Tarvelin;

namespace {

// A field's text as a value of the destination's kind; an empty field is null, as for freebcp.
CellValue FromText(CellKind kind, QStringView text) {
    if (text.isEmpty()) return std::monostate{};
    std::optional<CellValue> value;
    switch (kind) {
        case CellKind::Int32:
            if (auto v = Text::ParseInt32(text)) value = *v;
            break;
        case CellKind::Int64:
            if (auto v = Text::ParseInt64(text)) value = *v;
            break;
        case CellKind::Decimal:
            if (auto v = Decimal::Parse(text)) value = *v;
            break;
        case CellKind::DateTime:
            if (auto v = DateTime::Parse(text)) value = *v;
            break;
        case CellKind::Text:
            value = text.toString();
            break;
        default:
            throw ArgumentError(QStringLiteral("The loader reads no values of this kind from text."));
    }
    if (!value) throw ArgumentError(QStringLiteral("\"%1\" is not a value of its column.").arg(text));
    return *value;
}

// The rows of the file, one line at a time, parsed as the destination's columns.
class TextRows : public Tds::BulkRowSource {
public:
    TextRows(std::FILE* file, std::vector<CellKind> kinds) : file_(file), kinds_(std::move(kinds)), row_(kinds_.size()) {}
    ~TextRows() override { std::free(line_); }
    TextRows(const TextRows&) = delete;
    TextRows& operator=(const TextRows&) = delete;

    int FieldCount() const override { return static_cast<int>(kinds_.size()); }
    QString GetName(int ordinal) const override { return QString::number(ordinal); }
    CellKind GetFieldType(int ordinal) const override { return kinds_[static_cast<std::size_t>(ordinal)]; }
    bool Read() override {
        const ssize_t n = getline(&line_, &capacity_, file_);
        if (n <= 0) return false;
        const qsizetype end = line_[n - 1] == '\n' ? n - 1 : n;
        text_ = QString::fromUtf8(line_, end);
        const QStringView rest(text_);
        qsizetype from = 0;
        for (std::size_t i = 0; i < kinds_.size(); ++i) {
            qsizetype to = i + 1 < kinds_.size() ? rest.indexOf(u'\t', from) : rest.size();
            if (to < 0) throw ArgumentError(QStringLiteral("A line has too few fields."));
            row_[i] = FromText(kinds_[i], rest.mid(from, to - from));
            from = to + 1;
        }
        return true;
    }
    CellValue GetValue(int ordinal) const override { return row_[static_cast<std::size_t>(ordinal)]; }

private:
    std::FILE* file_;
    std::vector<CellKind> kinds_;
    std::vector<CellValue> row_;
    char* line_ = nullptr;
    std::size_t capacity_ = 0;
    QString text_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s FILE PORT USER PASSWORD DATABASE TABLE\n", argv[0]);
        return 2;
    }
    try {
        std::FILE* file = std::fopen(argv[1], "rb");
        if (!file) throw Error(QStringLiteral("The file of rows can not be opened."));
        const QString table = QString::fromUtf8(argv[6]);
        Tds::Connection connection(Tds::ConnectionString::Parse(
            QStringLiteral("Data Source=127.0.0.1,%1;Initial Catalog=%2;Encrypt=True;TrustServerCertificate=True")
                .arg(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[5]))));
        connection.SetCredential(Tds::SqlCredential{QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4])});
        connection.Open();
        std::vector<CellKind> kinds;
        {
            Tds::Command columns(connection, QStringLiteral("SELECT TOP (0) * FROM ") + table);
            auto reader = columns.ExecuteReader();
            for (int i = 0; i < reader->FieldCount(); ++i) kinds.push_back(reader->GetFieldType(i));
            reader->Close();
        }
        TextRows rows(file, std::move(kinds));
        Tds::BulkCopy copy(connection, Tds::BulkCopyOptions::Default, nullptr);
        copy.DestinationTableName = table;
        copy.TimeoutSeconds = 0;
        const std::int64_t loaded = copy.WriteToServer(rows);
        std::fclose(file);
        std::printf("%lld\n", static_cast<long long>(loaded));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bulk load failed: %s\n", e.what());
        return 1;
    }
}
