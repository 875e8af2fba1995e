// The token stream of a server reply, parsed whole and fed in small pieces as the connection
// feeds it packet by packet: both give the same tokens, or both fail with the same kind of
// error; neither crashes, hangs or allocates without bound.
#include "FuzzSupport.h"

#include "base/Error.h"
#include "tds/TokenReader.h"
#include "tds/Wire.h"

#include <algorithm>
#include <cmath>
#include <optional>

using namespace Tarvelin;
using namespace Tarvelin::Tds;

namespace {

struct Outcome {
    QList<Token> Tokens;
    std::optional<QString> Failure;  // the error's kind
};

template <typename Parse>
Outcome Run(Parse parse) {
    Outcome outcome;
    try {
        parse(outcome.Tokens);
    } catch (const Error& e) {
        outcome.Failure = e.TypeName();
    }
    return outcome;
}

// A NaN is never equal to itself; tokens holding one are compared by everything else.
bool HoldsNaN(const Token& token) {
    const auto nan = [](const CellValue& v) {
        if (const auto* d = std::get_if<double>(&v)) return std::isnan(*d);
        if (const auto* f = std::get_if<float>(&v)) return std::isnan(*f);
        return false;
    };
    if (const auto* row = std::get_if<RowToken>(&token)) {
        for (const CellValue& v : row->Values)
            if (nan(v)) return true;
    }
    if (const auto* value = std::get_if<ReturnValueToken>(&token)) return nan(value->Value);
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte shapes the pieces; the rest is the message.
    const std::uint8_t shape = data[0];
    const QByteArray message = Fuzz::Bytes(data + 1, size - 1);

    const Outcome whole = Run([&](QList<Token>& tokens) {
        WireReader wire(message);
        TokenReader reader(wire);
        while (auto t = reader.Next()) tokens.append(std::move(*t));
    });

    const Outcome pieces = Run([&](QList<Token>& tokens) {
        qsizetype at = 0;
        std::uint32_t state = shape | 1u;
        WireReader wire(QByteArray(), [&](QByteArray& piece) {
            if (at >= message.size()) return false;
            state = state * 1103515245u + 12345u;
            const qsizetype n = std::min<qsizetype>(1 + (state >> 16) % 37, message.size() - at);
            piece = message.mid(at, n);
            at += n;
            return true;
        });
        TokenReader reader(wire);
        while (auto t = reader.Next()) tokens.append(std::move(*t));
    });

    if (whole.Failure != pieces.Failure) Fuzz::Finding("whole and piecewise parsing end differently");
    if (whole.Tokens.size() != pieces.Tokens.size()) Fuzz::Finding("whole and piecewise parsing give different token counts");
    for (qsizetype i = 0; i < whole.Tokens.size(); ++i) {
        if (whole.Tokens[i] == pieces.Tokens[i]) continue;
        if (HoldsNaN(whole.Tokens[i]) && HoldsNaN(pieces.Tokens[i])) continue;
        Fuzz::Finding("whole and piecewise parsing give different tokens");
    }
    return 0;
}
