#pragma once

#include "base/CellValue.h"
#include "tds/Reader.h"
#include "tds/TypeInfo.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <stop_token>

namespace Tarvelin::Tds {

class Connection;
class Transaction;

struct Parameter {
    QString Name;  // "@name"
    CellValue Value;
    // The declared type; when none, the value's kind decides (TypeForValue).
    std::optional<TypeInfo> Type;
    bool operator==(const Parameter&) const = default;
};

// A T-SQL text run as a batch, or through sp_executesql when it has parameters.
class Command {
public:
    static constexpr int DefaultTimeoutSeconds = 30;

    explicit Command(Connection& connection, QString text = {}, Transaction* transaction = nullptr);

    QString Text;
    // Seconds the command may take, counted from when its request is handed to the connection
    // (it is made as it goes out; a server that stops reading it holds it no longer) until its
    // reply has been read (not reset when a packet arrives; the caller's time between reads
    // counts too), before it is cancelled; 0 waits forever, as long reads that work on each row
    // should.
    int TimeoutSeconds = DefaultTimeoutSeconds;
    Transaction* InTransaction = nullptr;
    QList<Parameter> Parameters;

    void AddParameter(const QString& name, const CellValue& value) { Parameters.append({name, value, std::nullopt}); }
    void AddParameter(const QString& name, const CellValue& value, const TypeInfo& type) {
        Parameters.append({name, value, type});
    }

    // Rows affected, or -1 when no statement reported a count.
    int64_t ExecuteNonQuery(const std::stop_token& stop = {});
    std::unique_ptr<Reader> ExecuteReader(const std::stop_token& stop = {});
    // The first column of the first row of the first result set; null when there is none.
    CellValue ExecuteScalar(const std::stop_token& stop = {});

private:
    void Send(const std::stop_token& stop);
    Connection& connection_;
};

}  // namespace Tarvelin::Tds
