// The protocol client's own speed with no server and no socket: rows of (int, nvarchar(50),
// datetime2, decimal(18,2)) decoded from a token stream recorded in memory and handed over in
// packet-sized pieces, and the same rows encoded as bulk-load ROW tokens.
#include "tds/TokenReader.h"
#include "tds/TokenWriter.h"

#include <benchmark/benchmark.h>

using namespace Tarvelin;
using namespace Tarvelin::Tds;

namespace {

constexpr int RowCount = 1'000'000;
constexpr qsizetype PieceBytes = 8000 - 8;  // a packet's payload

QList<ColumnInfo> Columns() {
    return {
        {0, 0x00, Types::Int(), QStringLiteral("Id")},
        {0, 0x01, Types::NVarChar(50), QStringLiteral("Name")},
        {0, 0x01, Types::DateTime2(7), QStringLiteral("Changed")},
        {0, 0x01, Types::Decimal(18, 2), QStringLiteral("Amount")},
    };
}

QList<CellValue> RowValues(int i) {
    return {
        CellValue(static_cast<int32_t>(i)),
        CellValue(QStringLiteral("Customer name %1").arg(i)),
        CellValue(DateTime::FromParts(2026, 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60)),
        CellValue(Decimal::FromParts(i % 7 == 0, static_cast<Decimal::UInt128>(i) * 37 + 5, 2)),
    };
}

// COLMETADATA, the rows, DONE: what the server sends for the SELECT.
const QByteArray& Stream() {
    static const QByteArray stream = [] {
        const QList<ColumnInfo> columns = Columns();
        ByteWriter w;
        TokenWriter::ColMetadata(w, columns);
        for (int i = 0; i < RowCount; ++i) TokenWriter::Row(w, columns, RowValues(i));
        TokenWriter::Done(w, DoneToken{TokenType::Done, DoneStatus::Count, 0, RowCount});
        return w.Data();
    }();
    return stream;
}

// Arg 1 hands each row's values back to the token reader as the Reader does, so the next row
// decodes over them; arg 0 lets every row go, as a caller that keeps its rows would.
void Decode(benchmark::State& state) {
    const bool handBack = state.range(0) == 1;
    const QByteArray& stream = Stream();
    int64_t rows = 0;
    for (auto _ : state) {
        qsizetype at = 0;
        WireReader wire(QByteArray(), [&](QByteArray& piece) {
            if (at >= stream.size()) return false;
            piece = stream.mid(at, PieceBytes);
            at += piece.size();
            return true;
        });
        TokenReader tokens(wire);
        int64_t seen = 0;
        while (auto token = tokens.Next())
            if (auto* row = std::get_if<RowToken>(&*token)) {
                benchmark::DoNotOptimize(row->Values.data());
                ++seen;
                if (handBack) tokens.Recycle(std::move(row->Values));
            }
        if (seen != RowCount) state.SkipWithError("not every row was decoded");
        rows += seen;
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    state.counters["wire bytes/s"] =
        benchmark::Counter(static_cast<double>(stream.size()) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
    state.counters["bytes/row"] = static_cast<double>(stream.size()) / RowCount;
}

void Encode(benchmark::State& state) {
    const QList<ColumnInfo> columns = Columns();
    QList<QList<CellValue>> values;
    values.reserve(RowCount);
    for (int i = 0; i < RowCount; ++i) values.append(RowValues(i));
    int64_t rows = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const QList<CellValue>& row : values) {
            // One ROW token at a time, as the bulk copy streams them.
            ByteWriter w;
            TokenWriter::Row(w, columns, row);
            bytes += w.Size();
            benchmark::DoNotOptimize(w.Data().constData());
        }
        rows += RowCount;
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    state.counters["wire bytes/s"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
}

}  // namespace

BENCHMARK(Decode)->ArgName("handBack")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Encode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
