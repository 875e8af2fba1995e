// A stand-in SQL Server for manual runs: sql-server-stand-in --port N --data FILE
// It prints the test CA certificate (PEM) that signed its certificate, then serves until stdin closes.
#include "sql-server-stand-in/DataFile.h"
#include "sql-server-stand-in/StandInServer.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <iostream>
#include <string>

using namespace Tarvelin::StandIn;

// Returns 2 for wrong arguments, 1 when the data file cannot be read or an exception is caught,
// and 0 after standard input has ended.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int port = 0;
    QString data;
    QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        // An option given last, without a value, fails the size check and ends in the usage
        // message.
        if (args[i] == QLatin1String("--port") && i + 1 < args.size()) port = args[++i].toInt();
        else if (args[i] == QLatin1String("--data") && i + 1 < args.size()) data = args[++i];
        else {
            std::fprintf(stderr, "usage: sql-server-stand-in --port N --data FILE\n");
            return 2;
        }
    }
    try {
        auto certificates = TestCertificates::Generate();
        StandInOptions options;
        options.Certificate = certificates.Trusted;
        StandInServer server(options);
        if (!data.isEmpty()) {
            QFile file(data);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(data));
                return 1;
            }
            // The data is loaded before Start, so no client sees a partly filled server.
            LoadData(server, file.readAll());
        }
        server.Start(static_cast<std::uint16_t>(port));
        // Prints the server's own port, since with --port 0 the requested number says nothing
        // about where to connect.
        std::printf("listening on 127.0.0.1:%u\n%s", server.Port(), certificates.Authority.CertificatePem.constData());
        // Output to a pipe is buffered in full, so without the flush a parent process would wait
        // for a line that never arrives.
        std::fflush(stdout);
        std::string line;
        // The lines read are thrown away; the loop only blocks until standard input closes.
        while (std::getline(std::cin, line)) {
        }
        server.Stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sql-server-stand-in: %s\n", e.what());
        return 1;
    }
    return 0;
}
