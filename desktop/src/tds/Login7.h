#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>

namespace Tarvelin::Tds {

constexpr uint32_t TdsVersion74 = 0x74000004;

namespace LoginFlags {
// OptionFlags1
constexpr uint8_t UseDb = 0x20;
constexpr uint8_t InitDbFatal = 0x40;
constexpr uint8_t SetLang = 0x80;
// OptionFlags2
constexpr uint8_t InitLangFatal = 0x01;
constexpr uint8_t Odbc = 0x02;
constexpr uint8_t IntegratedSecurity = 0x80;
// OptionFlags3
constexpr uint8_t UnknownCollationHandling = 0x08;
constexpr uint8_t Extension = 0x10;
}  // namespace LoginFlags

enum class FeatureId : uint8_t { SessionRecovery = 0x01,
                                 FedAuth = 0x02,
                                 ColumnEncryption = 0x04,
                                 GlobalTransactions = 0x05,
                                 AzureSqlSupport = 0x08,
                                 Utf8Support = 0x0A,
                                 Terminator = 0xFF };

struct FeatureExt {
    uint8_t Id = 0;
    QByteArray Data;
    bool operator==(const FeatureExt&) const = default;
};

// The LOGIN7 message. The password is kept as given and scrambled only while encoding.
struct Login7 {
    uint32_t TdsVersion = TdsVersion74;
    uint32_t PacketSize = 4096;
    uint32_t ClientProgramVersion = 0;
    uint32_t ClientPid = 0;
    uint32_t ConnectionId = 0;
    uint8_t OptionFlags1 = LoginFlags::UseDb | LoginFlags::InitDbFatal | LoginFlags::SetLang;
    uint8_t OptionFlags2 = LoginFlags::InitLangFatal | LoginFlags::Odbc;
    uint8_t TypeFlags = 0;
    uint8_t OptionFlags3 = 0;
    int32_t ClientTimeZone = 0;
    uint32_t ClientLcid = 0x0409;
    QString HostName;
    QString UserName;
    QString Password;
    QString AppName;
    QString ServerName;
    QString ClientInterfaceName;
    QString Language;
    QString Database;
    std::array<uint8_t, 6> ClientId{};
    QByteArray Sspi;
    QString AttachDbFile;
    QString ChangePassword;
    // Written after the variable data; setting any sets the extension flag.
    QList<FeatureExt> Features;

    bool operator==(const Login7&) const = default;
};

QByteArray EncodeLogin7(const Login7& login);
// Reads a LOGIN7 message (the stand-in and tests); the password comes back unscrambled.
Login7 DecodeLogin7(const QByteArray& payload);

// The password scrambling of LOGIN7: each byte's nibbles swapped, then XOR 0xA5.
QByteArray ScramblePassword(const QString& password);
QString UnscramblePassword(const QByteArray& bytes);

// FEDAUTH feature data for the ADAL library with the given workflow.
QByteArray FedAuthFeatureData(bool echoFedAuthRequired, uint8_t workflow = 0x01);
// The FEDAUTH token message (packet type 0x08) carrying an access token.
QByteArray EncodeFedAuthToken(const QString& accessToken, const QByteArray& nonce = {});

}  // namespace Tarvelin::Tds
