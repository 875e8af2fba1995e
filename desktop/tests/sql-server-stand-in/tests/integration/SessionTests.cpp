// The stand-in's protocol behaviour over a socket, driven by a bare client that shows every token.
#include "MiniClient.h"
#include "StandInFixture.h"

#include <QRegularExpression>

#include <thread>

namespace Tarvelin::StandIn::Testing {
namespace {

// Each test gets a new fixture object, and its clients talk to the inherited `server` over real
// sockets. Checks go two ways: through the tokens a client receives, and straight into the
// server's own tables and request log.
class Session : public StandInFixture {
protected:
    // Runs PRELOGIN, the TLS handshake and LOGIN7 in the order the protocol demands. The client
    // comes back even when the login was refused, so a caller that cares must pass `reply` and
    // look at LoginAck. The check is an EXPECT because a gtest ASSERT cannot be used in a function
    // that returns a value.
    std::unique_ptr<MiniClient> Connect(MiniClient::Login login = {}, MiniClient::Reply* reply = nullptr) {
        auto client = std::make_unique<MiniClient>(server->Port());
        EXPECT_EQ(client->PreLogin(0x01), 0x01);
        client->Handshake();
        // The default account is filled in when the login names no way of signing in at all.
        // Testing the user name alone would turn the integrated and federated cases, which leave
        // User empty, into ordinary password logins.
        if (login.User.isEmpty() && !login.FedAuthLibrary && !login.Integrated) {
            login.User = QString::fromLatin1(User);
            login.Password = QString::fromLatin1(Password);
        }
        auto r = client->SignIn(login);
        if (reply) *reply = r;
        return client;
    }
    // Reads the table inside the server rather than through a client, so it shows what was really
    // stored. Tests index the result by position: row 0 is Id 1 and row 1 is Id 2; column 1 is
    // Email and column 2 is Score.
    std::vector<Row> PersonRows() {
        return server->Database().Rows(QStringLiteral("Shop"), QStringLiteral("dbo"), QStringLiteral("Person"));
    }
};

// The values are those of the TDS ENCRYPTION option: 0x00 off, 0x01 on, 0x02 not supported, 0x03
// required. A client that already offers encryption (0x01 or 0x03) is answered "on"; one that does
// not is told it is required.
TEST_F(Session, EncryptionIsNegotiatedAsAServerThatForcesIt) {
    struct Case {
        uint8_t Client;
        uint8_t Server;
    } cases[] = {{0x00, 0x03}, {0x01, 0x01}, {0x03, 0x01}, {0x02, 0x03}};
    for (const auto& c : cases) {
        MiniClient client(server->Port());
        EXPECT_EQ(client.PreLogin(c.Client), c.Server) << int(c.Client);
        // Clients sending 0x00 and 0x02 get the same 0x03 answer, so the reply byte alone does not
        // show a refusal. The closed connection does.
        if (c.Client == 0x02) {
            EXPECT_TRUE(client.ServerClosed()) << "a client without encryption is turned away";
        }
    }
}

TEST_F(Session, LoginOnlyEncryptionWhenTheServerDoesNotForceIt) {
    // The client takes its port from `server` when it is built, so the server that does not force
    // encryption has to be started first.
    StartServer(Certificates().Trusted, false);
    MiniClient client(server->Port());
    ASSERT_EQ(client.PreLogin(0x00), 0x00);
    client.Handshake();
    // With both sides at 0x00, TLS covers the login message and the connection then goes on in
    // clear text. The batch below checks that client and server make that switch at the same
    // point; if they disagreed, its reply could not be read.
    auto reply = client.SignIn({QString::fromLatin1(User), QString::fromLatin1(Password)}, true);
    EXPECT_TRUE(reply.LoginAck);
    auto rows = client.Batch(QStringLiteral("SELECT DB_NAME()"));
    ASSERT_EQ(rows.Results.size(), 1u);
    EXPECT_EQ(rows.Results[0].Rows[0][0], CellValue(QStringLiteral("Shop")));
}

TEST_F(Session, SqlLoginReplyAndRefusals) {
    MiniClient::Reply reply;
    // The returned client is discarded, so this connection ends at once and only the login reply
    // is kept. ENVCHANGE type 1, expected first, reports the database: the login named none and
    // lands in Shop.
    Connect({}, &reply);
    EXPECT_TRUE(reply.LoginAck);
    ASSERT_FALSE(reply.Envs.empty());
    EXPECT_EQ(reply.Envs[0].Type, 1);
    EXPECT_EQ(reply.Envs[0].NewText, QStringLiteral("Shop"));
    EXPECT_TRUE(reply.Errors.empty());

    // Numbers holds every error of the reply in the order sent. A missing database gives two, 4060
    // for the database and then 18456 for the login, which is why the text and class are checked
    // on the last error.
    struct Case {
        MiniClient::Login Login;
        std::vector<int> Numbers;
        QString LastMessage;
    } cases[] = {
        {{QString::fromLatin1(User), QStringLiteral("nope")}, {18456}, QStringLiteral("Login failed for user 'app'.")},
        {{QStringLiteral("ghost"), QStringLiteral("x")}, {18456}, QStringLiteral("Login failed for user 'ghost'.")},
        {{QString::fromLatin1(User), QString::fromLatin1(Password), QStringLiteral("Missing")},
         {4060, 18456},
         QStringLiteral("Login failed for user 'app'.")},
        {{{}, {}, {}, true},
         {18452},
         QStringLiteral("Login failed. The login is from an untrusted domain and cannot be used with Integrated "
                        "authentication.")},
    };
    for (const auto& c : cases) {
        // Connect assigns the whole reply, so nothing from the previous case is left in it. Each
        // case has a user name or the integrated flag, so the default account is not put in its
        // place.
        Connect(c.Login, &reply);
        EXPECT_FALSE(reply.LoginAck);
        std::vector<int> numbers;
        for (const auto& e : reply.Errors) numbers.push_back(e.Number);
        EXPECT_EQ(numbers, c.Numbers) << c.Login.User.toStdString();
        ASSERT_FALSE(reply.Errors.empty());
        EXPECT_EQ(reply.Errors.back().Text, c.LastMessage);
        EXPECT_EQ(reply.Errors.back().Class, 14);
    }
    // Five logins were tried: the first succeeded and the four cases were refused. The count of 1
    // shows that refusals are not counted.
    EXPECT_EQ(server->LoginCount(), 1);
}

TEST_F(Session, FederatedSignInTellsAuthorityAndResourceAndAcceptsOnlyTestTokens) {
    server->SetFederated(QStringLiteral("https://login.stand-in.test/tenant-1"), QStringLiteral("https://sql.stand-in.test/"));
    server->AddFederatedToken(QStringLiteral("token-of-ann"), QStringLiteral("ann@stand-in.test"));
    // Library 2 sends its token after the server's FEDAUTHINFO message, library 1 inside the login
    // itself. Both must end in the same signed-in user.
    for (uint8_t library : {uint8_t(2), uint8_t(1)}) {
        MiniClient::Login login;
        login.FedAuthLibrary = library;
        login.Token = QStringLiteral("token-of-ann");
        login.Database = QStringLiteral("Shop");
        auto client = std::make_unique<MiniClient>(server->Port());
        bool answered = false;
        // This goes step by step instead of through Connect, because Connect neither sends the
        // FEDAUTHREQUIRED option nor reports whether it was answered.
        EXPECT_EQ(client->PreLogin(0x01, true, &answered), 0x01);
        EXPECT_TRUE(answered);
        client->Handshake();
        auto reply = client->SignIn(login);
        EXPECT_TRUE(reply.LoginAck) << int(library);
        EXPECT_EQ(reply.FeatureAcks, std::vector<uint8_t>{0x02});
        // The authority and resource are checked for library 2 alone: that client needs them to
        // fetch a token, while a library 1 client already has one when it logs in.
        if (library == 2) {
            EXPECT_EQ(reply.StsUrl, QStringLiteral("https://login.stand-in.test/tenant-1"));
            EXPECT_EQ(reply.Spn, QStringLiteral("https://sql.stand-in.test/"));
        }
        auto who = client->Batch(QStringLiteral("SELECT SUSER_SNAME()"));
        EXPECT_EQ(who.Results.at(0).Rows.at(0).at(0), CellValue(QStringLiteral("ann@stand-in.test")));

        login.Token = QStringLiteral("forged");
        MiniClient::Reply refused;
        // FedAuthLibrary is still set, so Connect keeps the forged token and does not fall back to
        // the default account. The refusal names a fixed placeholder, since an unknown token gives
        // no user to name.
        Connect(login, &refused);
        EXPECT_FALSE(refused.LoginAck);
        ASSERT_EQ(refused.Errors.size(), 1u);
        EXPECT_EQ(refused.Errors[0].Number, 18456);
        EXPECT_EQ(refused.Errors[0].Text, QStringLiteral("Login failed for user '<token-identified principal>'."));
    }
}

TEST_F(Session, ExecuteSqlReadsKeysetPagesWithTypedParameters) {
    auto client = Connect();
    // The key travels as a bigint and is converted to int in the statement. With Ids 1 and 2 in
    // the table, `Id > 1` leaves one row although @rows allows five.
    auto reply = client->ExecuteSql(
        QStringLiteral("SELECT TOP (@rows) [Id], [Email] FROM [dbo].[Person] WHERE ([Id] > CONVERT(int, @k0)) ORDER BY [Id];"),
        {{QStringLiteral("@rows"), std::int32_t(5), SqlType::Of(SqlTypeKind::Int)},
         {QStringLiteral("@k0"), std::int64_t(1), SqlType::Of(SqlTypeKind::BigInt)}});
    ASSERT_TRUE(reply.Errors.empty());
    ASSERT_EQ(reply.Results.size(), 1u);
    EXPECT_EQ(reply.Results[0].Rows, (std::vector<Row>{{std::int32_t(2), QStringLiteral("bob@example.test")}}));
    EXPECT_EQ(reply.Results[0].Columns[0].Name, QStringLiteral("Id"));
    EXPECT_FALSE(reply.Results[0].Columns[0].Nullable);
    EXPECT_TRUE(reply.Results[0].Columns[0].Identity);
    EXPECT_EQ(reply.ReturnStatus, 0);
    // A statement run through an RPC ends with DONEINPROC (0xFF), which carries its row count, and
    // the call as a whole ends with DONEPROC (0xFE).
    ASSERT_EQ(reply.Dones.size(), 2u);
    EXPECT_EQ(reply.Dones[0].Token, 0xFF);
    EXPECT_EQ(reply.Dones[0].Count, 1u);
    EXPECT_EQ(reply.Dones[1].Token, 0xFE);
    auto requests = server->Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().Parameters.size(), 2u);
}

TEST_F(Session, TransactionManagerRequestsCarryTheDescriptorAndRollBackEverything) {
    auto client = Connect();
    // Transaction manager request 5 begins, 7 commits and 8 rolls back. The descriptor is 0 here
    // because no transaction exists yet; the server hands out the real one in the begin ENVCHANGE,
    // and later requests must send it back.
    auto begin = client->TransactionRequest(5, 0);
    uint64_t descriptor = MiniClient::Descriptor(begin);
    ASSERT_NE(descriptor, 0u);
    client->Batch(QStringLiteral("SET XACT_ABORT ON; SET NOCOUNT ON;"), descriptor);
    client->Batch(QStringLiteral("DISABLE TRIGGER [dbo].[AuditPerson] ON [dbo].[Person];"), descriptor);
    client->ExecuteSql(QStringLiteral("UPDATE [dbo].[Person] SET [Score] = @v0; SELECT @@ROWCOUNT;"),
                       {{QStringLiteral("@v0"), *Decimal::Parse(u"9.99"), SqlType::Of(SqlTypeKind::Decimal, 0, 10, 2)}},
                       descriptor);
    client->Batch(QStringLiteral("SELECT TOP (0) [Id], [Email] INTO #scramble FROM [dbo].[Person];"), descriptor);
    // Looks at the server's record of the last request, to show that the descriptor arrived with
    // the batch and was not merely accepted.
    EXPECT_EQ(server->Requests().back().TransactionDescriptor, descriptor);
    auto rollback = client->TransactionRequest(8, descriptor);
    ASSERT_FALSE(rollback.Envs.empty());
    EXPECT_EQ(rollback.Envs[0].Type, 10);
    // Score is null again, so the 9.99 written inside the transaction is gone. The next check
    // shows that disabling the trigger was undone as well.
    EXPECT_TRUE(IsNull(PersonRows()[1][2]));
    EXPECT_TRUE(server->Database().Definition(QStringLiteral("Shop"), QStringLiteral("dbo"), QStringLiteral("Person"))->Triggers[0].Enabled);
    // Same connection, so the temporary table would still be visible had it survived. Error 3701
    // shows that its creation was rolled back along with the data.
    auto staged = client->Batch(QStringLiteral("DROP TABLE #scramble;"));
    ASSERT_EQ(staged.Errors.size(), 1u);
    EXPECT_EQ(staged.Errors[0].Number, 3701);
}

TEST_F(Session, BulkLoadIntoStagingAndJoinedUpdateAsTheProductSendsThem) {
    auto client = Connect();
    uint64_t descriptor = MiniClient::Descriptor(client->TransactionRequest(5, 0));
    client->Batch(QStringLiteral("SELECT TOP (0) [Id], [Email] INTO #scramble FROM [dbo].[Person];"), descriptor);
    // This batch only announces the load: it names the target and its columns. The rows follow in
    // a separate BULK LOAD message, which must come next on the same connection.
    auto insertBulk = client->Batch(
        QStringLiteral("insert bulk #scramble ([Id] Int, [Email] NVarChar(40) COLLATE SQL_Latin1_General_CP1_CI_AS) with "
                       "(KEEP_NULLS, KEEP_IDENTITY)"),
        descriptor);
    ASSERT_TRUE(insertBulk.Errors.empty());
    // The rows arrive out of key order, and Id 1 carries a null Email. KEEP_NULLS keeps that null,
    // and the join below copies it into Person.
    auto bulk = client->BulkLoad({{QStringLiteral("Id"), SqlType::Of(SqlTypeKind::Int)},
                                  {QStringLiteral("Email"), *SqlType::Parse(QStringLiteral("nvarchar(40)"))}},
                                 {{std::int32_t(2), QStringLiteral("new-bob@example.test")}, {std::int32_t(1), CellValue{}}});
    ASSERT_TRUE(bulk.Errors.empty()) << bulk.Errors[0].Text.toStdString();
    EXPECT_EQ(bulk.Dones.at(0).Count, 2u);
    auto update = client->Batch(QStringLiteral("UPDATE t SET [Email] = s.[Email] FROM [dbo].[Person] AS t INNER JOIN #scramble "
                                               "AS s ON t.[Id] = s.[Id];"),
                                descriptor);
    ASSERT_TRUE(update.Errors.empty());
    client->Batch(QStringLiteral("DROP TABLE #scramble;"), descriptor);
    auto commit = client->TransactionRequest(7, descriptor);
    EXPECT_EQ(commit.Envs.at(0).Type, 9);
    // Both staged rows must have matched on Id: the null went to Id 1 in row 0, and the new
    // address to Id 2 in row 1.
    EXPECT_TRUE(IsNull(PersonRows()[0][1]));
    EXPECT_EQ(PersonRows()[1][1], CellValue(QStringLiteral("new-bob@example.test")));
}

TEST_F(Session, LargeResultsSpanManyPackets) {
    std::vector<Row> rows;
    // Ids start at 3 because the table already holds 1 and 2. The 2998 rows added here bring it to
    // the 3000 expected below.
    for (int i = 3; i <= 3000; ++i) rows.push_back({std::int32_t(i), QStringLiteral("user%1@example.test").arg(i), CellValue{}});
    server->Database().InsertRows(QStringLiteral("Shop"), QStringLiteral("dbo"), QStringLiteral("Person"), rows);
    MiniClient::Login login;
    login.User = QString::fromLatin1(User);
    login.Password = QString::fromLatin1(Password);
    // 512 bytes is the smallest packet size TDS allows, so the reply has to be split across many
    // packets and joined again by the client.
    login.PacketSize = 512;
    auto client = Connect(login);
    auto reply = client->Batch(QStringLiteral("SELECT [Id], [Email] FROM [dbo].[Person]"));
    ASSERT_EQ(reply.Results.size(), 1u);
    EXPECT_EQ(reply.Results[0].Rows.size(), 3000u);
    // The query has no ORDER BY, so this check also relies on rows coming back in the order they
    // were inserted.
    EXPECT_EQ(reply.Results[0].Rows.back()[1], CellValue(QStringLiteral("user3000@example.test")));
}

TEST_F(Session, RowsGoOutAsSqlServerEncodesThem) {
    TableDef wide;
    wide.Name = QStringLiteral("Wide");
    wide.Columns = {{QStringLiteral("Id"), SqlType::Of(SqlTypeKind::Int), false},
                    {QStringLiteral("Amount"), SqlType::Of(SqlTypeKind::Float), false}};
    for (int i = 0; i < 10; ++i) wide.Columns.push_back({QStringLiteral("C%1").arg(i), SqlType::Of(SqlTypeKind::Int), true});
    server->Database().CreateTable(QStringLiteral("Shop"), wide);
    Row sparse{std::int32_t(1), 2.5};
    Row full{std::int32_t(2), -1.0};
    // Over these twelve columns a ROW spends one byte on each null: 4 + 8 + 10 = 22 bytes for
    // `sparse`. NBCROW has a 2-byte null bitmap and leaves nulls out: 2 + 4 + 8 = 14. For `full`
    // the bitmap is pure cost, 64 bytes against 62, so the two rows call for different encodings.
    for (int i = 0; i < 10; ++i) {
        sparse.push_back(CellValue{});
        full.push_back(std::int32_t(i));
    }
    server->Database().InsertRows(QStringLiteral("Shop"), QStringLiteral("dbo"), QStringLiteral("Wide"), {sparse, full});
    auto client = Connect();
    auto reply = client->Batch(QStringLiteral("SELECT * FROM dbo.Wide ORDER BY Id"));
    ASSERT_EQ(reply.Results.size(), 1u);
    EXPECT_EQ(reply.Results[0].Rows, (std::vector<Row>{sparse, full}));
    EXPECT_EQ(reply.CompressedRows, 1) << "the row of nulls is sent as NBCROW, the full one as ROW";
    ASSERT_GE(reply.ColumnCodes.size(), 3u);
    EXPECT_EQ(reply.ColumnCodes[0], 0x38) << "NOT NULL int is INT4";
    EXPECT_EQ(reply.ColumnCodes[1], 0x3E) << "NOT NULL float is FLT8";
    EXPECT_EQ(reply.ColumnCodes[2], 0x26) << "a nullable int is INTN";
}

TEST_F(Session, InjectedFaults) {
    // The last two arguments are how many times the fault fires, here once, and the error's State,
    // here 51. The identical batch further down must therefore succeed.
    server->FailStatements(QRegularExpression(QStringLiteral("INNER JOIN")), 1205, 13, QStringLiteral("Transaction (Process ID 51) was deadlocked."), 1, 51);
    auto client = Connect();
    auto failed = client->Batch(QStringLiteral(
        "UPDATE t SET [Email] = s.[Email] FROM [dbo].[Person] AS t INNER JOIN "
        "[dbo].[Person] AS s ON t.[Id] = s.[Id];"));
    ASSERT_EQ(failed.Errors.size(), 1u);
    EXPECT_EQ(failed.Errors[0].Number, 1205);
    EXPECT_EQ(failed.Errors[0].Class, 13);
    EXPECT_EQ(failed.Errors[0].State, 51);
    auto again = client->Batch(QStringLiteral(
        "UPDATE t SET [Email] = s.[Email] FROM [dbo].[Person] AS t INNER JOIN "
        "[dbo].[Person] AS s ON t.[Id] = s.[Id];"));
    EXPECT_TRUE(again.Errors.empty()) << "the fault was asked for once";

    // Signing in does not use up the allowance: the first two batches are let through and the
    // third meets the close. That one goes out with SendBatchOnly because no reply will come to be
    // read.
    server->DropConnectionsAfter(2);
    auto dropped = Connect();
    dropped->Batch(QStringLiteral("SELECT 1"));
    dropped->Batch(QStringLiteral("SELECT 2"));
    dropped->SendBatchOnly(QStringLiteral("SELECT 3"));
    EXPECT_TRUE(dropped->ServerClosed());
    // Ends the drop setting before the next client connects, since that client sends several
    // requests on one connection.
    server->ClearFaults();

    server->StallStatements(QRegularExpression(QStringLiteral("^UPDATE")), std::chrono::milliseconds(5000));
    auto stalled = Connect();
    stalled->Batch(QStringLiteral("SET XACT_ABORT ON; BEGIN TRAN;"));
    auto started = std::chrono::steady_clock::now();
    stalled->SendBatchOnly(QStringLiteral("UPDATE [dbo].[Person] SET [Score] = 1;"));
    // Gives the server time to start the UPDATE, so that the attention cuts a running statement
    // rather than one not yet begun.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stalled->SendAttention();
    // As SQL Server: the cut request's reply ends with the rollback notice, and the
    // acknowledgement comes in a message of its own.
    auto ended = stalled->ReadReply();
    ASSERT_FALSE(ended.Dones.empty());
    EXPECT_FALSE(ended.Dones.back().Status & DoneStatus::Attention);
    ASSERT_FALSE(ended.Envs.empty()) << "XACT_ABORT rolls the transaction back on an attention";
    EXPECT_EQ(ended.Envs[0].Type, 10);
    auto acknowledged = stalled->ReadReply();
    // The stall is 5000 ms, so finishing both replies within 3000 ms shows that the attention
    // ended the wait instead of sitting it out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(3000));
    ASSERT_EQ(acknowledged.Dones.size(), 1u);
    EXPECT_TRUE(acknowledged.Dones[0].Status & DoneStatus::Attention);
    EXPECT_TRUE(acknowledged.Envs.empty());
    EXPECT_TRUE(IsNull(PersonRows()[1][2]));
    // The connection must still work after the attention, and the session must agree that no
    // transaction is open.
    auto after = stalled->Batch(QStringLiteral("SELECT @@TRANCOUNT"));
    ASSERT_EQ(after.Results.size(), 1u);
    EXPECT_EQ(after.Results[0].Rows[0][0], CellValue(std::int32_t(0)));
}

TEST_F(Session, RequestCarriedOutButNeverAnsweredWhenDroppedAfterActing) {
    // The first request is answered. The second is carried out and the connection then closes
    // without a reply, so the client cannot tell whether its change was made.
    server->DropConnectionsAfter(1, DropPoint::AfterActing);
    auto client = Connect();
    client->Batch(QStringLiteral("SELECT 1"));
    client->SendBatchOnly(QStringLiteral("UPDATE [dbo].[Person] SET [Score] = 7;"));
    EXPECT_TRUE(client->ServerClosed());
    // Only the server's own table can settle it: the update took effect even though no answer was
    // sent.
    EXPECT_EQ(PersonRows()[1][2], CellValue(*Decimal::Parse(QStringLiteral("7.00"))));
}

// SignedIn chooses the state in which the bad message arrives. The two login cases send theirs in
// place of the sign-in, the others after a good one.
TEST_F(Session, MalformedMessagesCloseOnlyTheirConnection) {
    struct Case {
        const char* What;
        uint8_t Type;
        QByteArray Payload;
        bool SignedIn;
    } cases[] = {
        {"truncated login", 0x10, QByteArray::fromHex("5e000000"), false},
        {"login with offsets past its end", 0x10, QByteArray(94, '\xff'), false},
        {"batch headers longer than the batch", 0x01, QByteArray::fromHex("ffff0000120000000200"), true},
        {"rpc cut inside a parameter", 0x03, QByteArray::fromHex("16000000120000000200000000000000000001000000ffff0a000000") + QByteArray::fromHex("00 00 e7 40"), true},
        {"bulk load without metadata", 0x07, QByteArray::fromHex("d1"), true},
        {"unknown message type", 0x42, QByteArray("x"), true},
    };
    for (const auto& c : cases) {
        // Each case needs a connection of its own, because the server is expected to close it.
        auto client = std::make_unique<MiniClient>(server->Port());
        client->PreLogin(0x01);
        client->Handshake();
        if (c.SignedIn) client->SignIn({QString::fromLatin1(User), QString::fromLatin1(Password)});
        client->SendRaw(c.Type, c.Payload);
        EXPECT_TRUE(client->ServerClosed()) << c.What;
    }
    // A new client signing in and querying after all six cases shows that the damage stayed within
    // those connections.
    auto healthy = Connect();
    auto reply = healthy->Batch(QStringLiteral("SELECT DB_NAME()"));
    ASSERT_EQ(reply.Results.size(), 1u);
    EXPECT_EQ(reply.Results[0].Rows[0][0], CellValue(QStringLiteral("Shop")));
}

TEST_F(Session, AttentionDuringABulkLoadUnderXactAbortRollsBack) {
    auto client = Connect();
    client->Batch(QStringLiteral("SET XACT_ABORT ON; BEGIN TRAN; UPDATE dbo.Person SET Score = 3;"));
    client->Batch(QStringLiteral("INSERT BULK [dbo].[Person] ([Email] nvarchar(40)) WITH (KEEP_NULLS)"));
    // This packet is not marked as the last, so the server is still waiting for the rest of the
    // load when the attention arrives.
    client->SendPartialBulkLoad(QByteArray::fromHex("810100"));
    client->SendAttention();
    // Two messages come back, as for a cut batch: first the end of the load with the rollback
    // notice (ENVCHANGE 10), then the acknowledgement. Reading just one would leave the other to
    // be taken for the next reply.
    auto reply = client->ReadReply();
    ASSERT_FALSE(reply.Envs.empty());
    EXPECT_EQ(reply.Envs[0].Type, 10);
    reply = client->ReadReply();
    ASSERT_FALSE(reply.Dones.empty());
    EXPECT_TRUE(reply.Dones.back().Status & DoneStatus::Attention);
    EXPECT_TRUE(IsNull(PersonRows()[1][2]));
    // An attention with nothing running changes nothing.
    client->Batch(QStringLiteral("BEGIN TRAN; UPDATE dbo.Person SET Score = 4;"));
    // XACT_ABORT was turned on in the first batch and is not turned off, yet an idle attention
    // must not roll back: no ENVCHANGE comes, and the transaction count stays at 1.
    client->SendAttention();
    reply = client->ReadReply();
    EXPECT_TRUE(reply.Envs.empty());
    EXPECT_EQ(client->Batch(QStringLiteral("SELECT @@TRANCOUNT")).Results.at(0).Rows.at(0).at(0), CellValue(std::int32_t(1)));
}

TEST_F(Session, ResetConnectionGivesAFreshSession) {
    auto client = Connect();
    // Together with the next batch, this changes everything the reset has to undo: NOCOUNT, the
    // current database, an open transaction with a change in it, and a temporary table.
    client->Batch(QStringLiteral("SET NOCOUNT ON; USE master; BEGIN TRAN; UPDATE Shop.dbo.Person SET Score = 7;"));
    client->Batch(QStringLiteral("SELECT TOP (0) [Id] INTO #scramble FROM Shop.dbo.Person;"));
    // The reset bit rides on the batch's own first packet and takes effect before the SQL runs, so
    // this SELECT already sees the login's database and no transaction.
    auto reply = client->ResetAndBatch(QStringLiteral("SELECT DB_NAME(), @@TRANCOUNT"));
    ASSERT_FALSE(reply.Envs.empty());
    EXPECT_EQ(reply.Envs[0].Type, 18) << "the reset is acknowledged first";
    ASSERT_EQ(reply.Results.size(), 1u);
    EXPECT_EQ(reply.Results[0].Rows[0], (Row{QStringLiteral("Shop"), std::int32_t(0)}));
    ASSERT_FALSE(reply.Dones.empty());
    EXPECT_TRUE(reply.Dones[0].Status & DoneStatus::Count) << "NOCOUNT is back to off";
    EXPECT_TRUE(IsNull(PersonRows()[1][2])) << "the open transaction was rolled back";
    // The temporary table belonged to the session before the reset, so dropping it now fails with
    // 3701.
    auto staged = client->Batch(QStringLiteral("DROP TABLE #scramble;"));
    ASSERT_EQ(staged.Errors.size(), 1u);
    EXPECT_EQ(staged.Errors[0].Number, 3701);
}

TEST_F(Session, StopClosesOpenConnections) {
    auto client = Connect();
    // Leaves a temporary table behind, so that Stop has to end a session that still holds
    // something.
    client->Batch(QStringLiteral("SELECT TOP (0) [Id] INTO #scramble FROM [dbo].[Person];"));
    EXPECT_EQ(server->OpenConnections(), 1);
    // The server object outlives Stop, so its connection count can still be read and must have
    // fallen from 1 to 0.
    server->Stop();
    EXPECT_TRUE(client->ServerClosed());
    EXPECT_EQ(server->OpenConnections(), 0);
}

}  // namespace
}  // namespace Tarvelin::StandIn::Testing
